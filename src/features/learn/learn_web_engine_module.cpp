// The web engine's side of lesson videos: everything here calls the engine, and nothing else of the
// application does. The application module loads this file's module on first use; the learn
// library's shared build links it in.
#include "features/learn/learn_web_engine.h"

#include <QDir>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// Defines zyvLearn.post(name, argument) in the page's own world over the web channel.
QString learnBridgeScript()
{
    // The channel's client library has to come first: the code appended below constructs a
    // QWebChannel as soon as it runs.
    QFile channel(u":/qtwebchannel/qwebchannel.js"_s);
    QString script;
    if (channel.open(QIODevice::ReadOnly))
        script = QString::fromUtf8(channel.readAll());
    // Messages posted before the channel has connected wait in a queue. Two early posts, say, are
    // held as two pairs, sent in that order once the bridge object arrives, and later posts go
    // straight to it. The check at the top keeps a second run from replacing a working post.
    script += uR"JS(
(function () {
  if (window.zyvLearn) return;
  var queue = [];
  var bridge = null;
  window.zyvLearn = { post: function (name, argument) {
    if (bridge) bridge.post(String(name), argument); else queue.push([String(name), argument]);
  } };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.zyvLearnBridge;
    queue.forEach(function (m) { bridge.post(m[0], m[1]); });
    queue = [];
  });
})();
)JS"_s;
    return script;
}

// Keeps the main frame on the pages the setup allows; refuses new windows.
class LearnPlayerPage final : public QWebEnginePage {
public:
    LearnPlayerPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> allowed, QObject* parent)
        : QWebEnginePage(profile, parent), m_allowed(std::move(allowed))
    {
    }
    bool allowed(const QUrl& url) const { return m_allowed(url); }

protected:
    // Subframes load whatever they ask for; just the main frame is held to the allowed pages.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame || allowed(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    std::function<bool(const QUrl&)> m_allowed;
};

// Keeps no state of its own. The views it hands out travel as plain QWidget pointers and are cast
// back unchecked, so load and runScript must be given views from makePlayerView.
class QtLearnWebEngine final : public LearnWebEngine {
public:
    QWebEngineProfile* makeProfile(const QString& name, const QString& folder, QObject* parent) override
    {
        auto* profile = new QWebEngineProfile(name, parent);
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(QDir(folder).filePath(u"cache"_s));
        return profile;
    }

    // Pages that use the profile must be gone before this, since a page may not outlive its
    // profile.
    void destroyProfile(QWebEngineProfile* profile) override { delete profile; }

    // Everything is attached before the first load, so the first document already has the bridge.
    // The view owns the page and the page owns the channel, so deleting the view removes all
    // three.
    QWidget* makePlayerView(QWebEngineProfile* profile, LearnPlayerViewSetup setup, QWidget* parent) override
    {
        auto* view = new QWebEngineView(parent);
        auto* page = new LearnPlayerPage(profile, std::move(setup.allowed), view);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        // Lets a script start playback without a click inside the page.
        page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
        auto* channel = new QWebChannel(page);
        // The name must match the one the injected script looks up in channel.objects. The channel
        // does not own the object.
        channel->registerObject(u"zyvLearnBridge"_s, setup.bridge);
        page->setWebChannel(channel, QWebEngineScript::MainWorld);
        QWebEngineScript bridge;
        bridge.setName(u"zyvLearnBridge"_s);
        bridge.setSourceCode(learnBridgeScript());
        // Runs before the page's own scripts, so they find zyvLearn already defined. It shares the
        // channel's world because the transport object exists just there.
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setRunsOnSubFrames(false);
        page->scripts().insert(bridge);
        const QUrl playerUrl = setup.playerUrl;
        // A second check, on the address the page really ended up with. The player URL must itself
        // pass allowed, or each load of it would start another.
        QObject::connect(page, &QWebEnginePage::urlChanged, setup.context, [page, playerUrl](const QUrl& url) {
            if (!page->allowed(url))
                page->load(playerUrl);
        });
        // The signal also reports starts, successes and stopped loads; just a failure is passed
        // on.
        QObject::connect(page, &QWebEnginePage::loadingChanged, setup.context,
                         [loadFailed = std::move(setup.loadFailed)](const QWebEngineLoadingInfo& info) {
                             if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                                 loadFailed();
                         });
        QObject::connect(page, &QWebEnginePage::fullScreenRequested, setup.context,
                         [fullscreen = std::move(setup.fullscreenRequested)](QWebEngineFullScreenRequest request) {
                             // Accepted before the callback, which can then adjust the window to a
                             // state already granted: true on entering full screen, false on
                             // leaving.
                             request.accept();
                             fullscreen(request.toggleOn());
                         });
        view->setPage(page);
        return view;
    }

    void load(QWidget* view, const QUrl& url) override { static_cast<QWebEngineView*>(view)->page()->load(url); }

    void runScript(QWidget* view, const QString& script) override
    {
        if (auto* page = static_cast<QWebEngineView*>(view)->page())
            page->runJavaScript(script);
    }
};

} // namespace

} // namespace zyv

// C linkage keeps the symbol's name plain, so the loader can resolve it by that exact string;
// default visibility exports it from the module.
extern "C" __attribute__((visibility("default"))) zyv::LearnWebEngine* zyv_learn_web_engine()
{
    static zyv::QtLearnWebEngine engine;
    return &engine;
}
