#include "features/learn/learn_web_view_environment.h"

#include "platform/paths/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QWebEngineProfile>

Q_LOGGING_CATEGORY(lcLearnWebView, "zyv.learn")

namespace zyv {

namespace {
QWebEngineProfile*& learnProfileSlot()
{
    static QWebEngineProfile* profile = nullptr;
    return profile;
}
} // namespace

QCoro::Task<> LearnWebViewEnvironment::initialize()
{
    if (learnProfileSlot())
        co_return;
    try {
        const QString folder = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("webview2"));
        if (!QDir().mkpath(folder)) {
            qCWarning(lcLearnWebView) << "cannot create the lesson video folder" << folder;
            co_return;
        }
        // Owned by the application object: it must outlive every page that uses it.
        auto* profile = new QWebEngineProfile(QStringLiteral("zyv-learn"), QCoreApplication::instance());
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(QDir(folder).filePath(QStringLiteral("cache")));
        learnProfileSlot() = profile;
    } catch (const std::exception& error) {
        qCWarning(lcLearnWebView) << "no lesson video environment:" << error.what();
    }
}

QWebEngineProfile* LearnWebViewEnvironment::environment() { return learnProfileSlot(); }

void LearnWebViewEnvironment::resetForTests()
{
    delete learnProfileSlot();
    learnProfileSlot() = nullptr;
}

} // namespace zyv
