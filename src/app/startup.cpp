#include "app/startup.h"

#include "app/app_component.h"
#include "app/app_orientation_policy.h"
#include "app/screenshot_hook.h"
#include "app/zyv_app.h"
#include "core/resources/pending_resource_activation.h"
#include "features/learn/learn_web_view_environment.h"
#include "platform/async/spawn.h"
#include "platform/sqlite/database.h"

#include <QDebug>
#include <QMainWindow>
#include <QPointer>

namespace zyv {

void bootstrapApp()
{
    // Every database of the process opens through this one engine; a library that cannot be
    // loaded fails here rather than at the first query.
    sql::initializeSqlite();
}

namespace {

QCoro::Task<> startApplication(QPointer<QMainWindow> window)
{
    co_await activatePendingResourceUpdates();
    if (!window)
        co_return;
    AppOrientationPolicy::install(window);
    co_await LearnWebViewEnvironment::initialize();
    if (!window)
        co_return;
    auto* app = new ZYVApp(window);
    AppComponent& root = app->build(window);
    window->setCentralWidget(&root);
    scheduleScreenshotIfRequested(window, root);
}

} // namespace

int runModule(QMainWindow* window)
{
    try {
        bootstrapApp();
    } catch (const std::exception& e) {
        qCritical().noquote() << "Morrowlark cannot start: the database engine failed to load:" << e.what();
        return 1;
    }
    spawn(startApplication(window), "start-up");
    return 0;
}

} // namespace zyv
