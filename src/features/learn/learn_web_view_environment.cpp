#include "features/learn/learn_web_view_environment.h"

#include "features/learn/learn_web_engine.h"
#include "platform/paths/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcLearnWebView, "zyv.learn")

namespace zyv {

namespace {

struct LearnEnvironment {
    std::optional<QString> folder;          // set by initialize once the engine and folder are usable
    QWebEngineProfile* profile = nullptr;   // made from `folder` on first use
};

LearnEnvironment& learnEnvironment()
{
    static LearnEnvironment environment;
    return environment;
}

// The web engine cannot start without its helper program and ends the process when it is
// missing; looked for where the engine itself looks, so that a missing one leaves lessons
// without video instead.
bool webEngineRuntimeInstalled()
{
    const QString name = QStringLiteral("QtWebEngineProcess");
    const QString fromEnv = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnv.isEmpty())
        return QFileInfo::exists(fromEnv);
    return QFileInfo::exists(QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(name))
        || QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(name));
}

} // namespace

QCoro::Task<> LearnWebViewEnvironment::initialize()
{
    LearnEnvironment& environment = learnEnvironment();
    if (environment.folder)
        co_return;
    try {
        if (!webEngineRuntimeInstalled()) {
            qCWarning(lcLearnWebView) << "no web engine runtime: lesson videos are not available";
            co_return;
        }
        const QString folder = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("webview2"));
        if (!QDir().mkpath(folder)) {
            qCWarning(lcLearnWebView) << "cannot create the lesson video folder" << folder;
            co_return;
        }
        environment.folder = folder;
    } catch (const std::exception& error) {
        qCWarning(lcLearnWebView) << "no lesson video environment:" << error.what();
    }
}

QWebEngineProfile* LearnWebViewEnvironment::environment()
{
    LearnEnvironment& environment = learnEnvironment();
    if (environment.profile || !environment.folder)
        return environment.profile;
    try {
        LearnWebEngine* engine = learnWebEngine();
        if (!engine) {
            // Said in the log by the loader; not tried again.
            environment.folder.reset();
            return nullptr;
        }
        // Owned by the application object: it must outlive every page that uses it.
        environment.profile = engine->makeProfile(QStringLiteral("zyv-learn"), *environment.folder,
                                                  QCoreApplication::instance());
    } catch (const std::exception& error) {
        // Not tried again: lessons show their fallback for the rest of the run.
        qCWarning(lcLearnWebView) << "no lesson video environment:" << error.what();
        environment.folder.reset();
    }
    return environment.profile;
}

void LearnWebViewEnvironment::resetForTests()
{
    LearnEnvironment& environment = learnEnvironment();
    if (environment.profile)
        learnWebEngine()->destroyProfile(environment.profile);
    environment = {};
}

} // namespace zyv
