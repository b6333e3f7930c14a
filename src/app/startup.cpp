#include "app/startup.h"

#include "app/app_component.h"
#include "app/app_orientation_policy.h"
#include "app/screenshot_hook.h"
#include "app/zyv_app.h"
#include "core/sync/pending_resource_activation.h"
#include "features/learn/learn_web_view_environment.h"
#include "platform/async/spawn.h"
#include "platform/crypto/crypto.h"
#include "platform/audio/audio_output.h"
#include "platform/log/log_categories.h"
#include "platform/paths/single_instance_lock.h"
#include "platform/sqlite/database.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>

namespace zyv {

void bootstrapApp()
{
    // Every database of the process opens through this one engine; a library that cannot be
    // loaded fails here rather than at the first query.
    sql::initializeSqlite();
}

QCoro::Task<> runStartup(StartupSteps steps)
{
    steps.bootstrap();
    try {
        co_await steps.activatePendingResources();
    } catch (...) {
        // Activation keeps its own errors with the pending entries; nothing here may stop start-up.
        logDetachedFailure("resource activation", std::current_exception());
    }
    steps.installOrientationPolicy();
    try {
        co_await steps.prepareWebView();
    } catch (...) {
        logDetachedFailure("web view preparation", std::current_exception());
    }
    steps.runRoot();
}

void useApplicationLocale()
{
    // The application speaks English (United States) only: numbers and dates follow it, not the
    // machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

bool holdSingleInstance(QMainWindow* window)
{
    auto lock = SingleInstanceLock::acquire();
    if (!lock) {
        const bool raised = SingleInstanceLock::askHolderToRaise();
        qCWarning(lcApp).noquote() << kAlreadyOpenMessage
                                   << (raised ? "Its window was brought to the front." : "");
        return false;
    }
    SingleInstanceLock* held = lock.release();
    held->setParent(window);   // released when the window goes
    QObject::connect(held, &SingleInstanceLock::raiseRequested, window, [window] {
        // Before its root is in, the window stays hidden: the runner shows it with its content.
        if (!window->centralWidget())
            return;
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    });
    return true;
}

int runModule(QMainWindow* window)
{
    useApplicationLocale();
    crypto::prepareSha256();   // the shipped resources' records hash their manifests early on
    // Before anything opens the user database or reads the owner records.
    if (!holdSingleInstance(window))
        return kAlreadyOpenExitCode;
    selectMediaBackend();
    try {
        bootstrapApp();
    } catch (const std::exception& e) {
        qCCritical(lcApp).noquote() << "Morrowlark cannot start: the database engine failed to load:" << e.what();
        return 1;
    }
    QPointer<QMainWindow> target(window);
    StartupSteps steps;
    steps.bootstrap = [] {};   // done above, so that its failure reaches the runner
    steps.activatePendingResources = [] { return activatePendingResourceUpdates(); };
    steps.installOrientationPolicy = [target] {
        if (target)
            AppOrientationPolicy::install(target);
    };
    steps.prepareWebView = [] { return LearnWebViewEnvironment::initialize(); };
    steps.runRoot = [target] {
        if (!target)
            return;
        auto* app = new ZYVApp(target);
        AppComponent& root = app->build(target);
        target->setCentralWidget(&root);
        scheduleScreenshotIfRequested(target, root);
    };
    // The runner shows the window once the root is in it; a start-up that ends without a root
    // ends the program instead of leaving it running with no window.
    spawn([](StartupSteps steps, QPointer<QMainWindow> target) -> QCoro::Task<> {
        try {
            co_await runStartup(std::move(steps));
        } catch (...) {
            logDetachedFailure("start-up", std::current_exception());
        }
        if (!target || !target->centralWidget())
            QCoreApplication::exit(1);
    }(std::move(steps), target), "start-up");
    return 0;
}

} // namespace zyv
