#include "features/learn/learn_video_player.h"

#include "features/learn/learn_player_rules.h"
#include "features/learn/learn_web_view_environment.h"
#include "platform/orientation/orientation_platform.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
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
    QFile channel(u":/qtwebchannel/qwebchannel.js"_s);
    QString script;
    if (channel.open(QIODevice::ReadOnly))
        script = QString::fromUtf8(channel.readAll());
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

} // namespace

// The one object the page may reach: it forwards "youtubePlayerState" and nothing else.
class LearnPlayerBridge final : public QObject {
    Q_OBJECT
public:
    explicit LearnPlayerBridge(LearnVideoPlayer* player) : QObject(player), m_player(player) {}
public slots:
    void post(const QString& name, const QVariant& argument)
    {
        if (m_player)
            m_player->handleScriptMessage(name, argument);
    }

private:
    QPointer<LearnVideoPlayer> m_player;
};

// Keeps the main frame on the player page and the embed page of its video; refuses new windows.
class LearnPlayerPage final : public QWebEnginePage {
public:
    LearnPlayerPage(QWebEngineProfile* profile, QString apiBaseUrl, QString videoId, QObject* parent)
        : QWebEnginePage(profile, parent), m_apiBaseUrl(std::move(apiBaseUrl)), m_videoId(std::move(videoId))
    {
    }
    bool allowed(const QUrl& url) const
    {
        return isAllowedLearnShellUrl(url, m_apiBaseUrl, m_videoId)
               || isAllowedLearnPlayerUrl(url, m_videoId, learnVideoEmbedHosts());
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame || allowed(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    QString m_apiBaseUrl;
    QString m_videoId;
};

LearnVideoPlayer::LearnVideoPlayer(std::optional<QString> videoId, QString title, std::optional<int> startSeconds,
                                   QString apiBaseUrl, QWidget* parent)
    : QWidget(parent), m_videoId(videoId.value_or(QString()).trimmed()), m_title(std::move(title)),
      m_startSeconds(startSeconds), m_apiBaseUrl(std::move(apiBaseUrl))
{
    setObjectName(u"learnVideoPlayer"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_videoId.isEmpty()) {
        showFallback(u"This lesson does not have an embedded video yet."_s);
        return;
    }
    if (m_apiBaseUrl.isEmpty()) {
        showFallback(u"No server is configured for this build."_s);
        return;
    }
    QWebEngineProfile* profile = LearnWebViewEnvironment::environment();
    if (!profile) {
        showFallback(u"The embedded web view is not available for video playback."_s);
        return;
    }
    m_view = new QWebEngineView(this);
    m_view->setObjectName(u"learnVideoWebView"_s);
    m_view->setMinimumHeight(200);
    auto* page = new LearnPlayerPage(profile, m_apiBaseUrl, m_videoId, m_view);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    auto* channel = new QWebChannel(page);
    channel->registerObject(u"zyvLearnBridge"_s, new LearnPlayerBridge(this));
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    QWebEngineScript bridge;
    bridge.setName(u"zyvLearnBridge"_s);
    bridge.setSourceCode(learnBridgeScript());
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    page->scripts().insert(bridge);
    const QUrl playerUrl = learnPlayerUrlFor(m_apiBaseUrl, m_videoId, m_startSeconds);
    connect(page, &QWebEnginePage::urlChanged, this, [page, playerUrl](const QUrl& url) {
        if (!page->allowed(url))
            page->load(playerUrl);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            markLoadFailed();
    });
    connect(page, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
        request.accept();
        setFullscreen(request.toggleOn());
    });
    m_view->setPage(page);
    layout->addWidget(m_view);
    page->load(playerUrl);
}

LearnVideoPlayer::~LearnVideoPlayer()
{
    setFullscreen(false);
    pause();
}

void LearnVideoPlayer::showFallback(const QString& message)
{
    m_fallback = message;
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
    }
    const auto& scheme = AppTheme::active().scheme;
    auto* frame = new QFrame(this);
    frame->setObjectName(u"learnVideoFallback"_s);
    frame->setMinimumHeight(180);
    frame->setStyleSheet(u"QFrame#learnVideoFallback { background: %1; border-radius: 12px; } QLabel { color: %2; }"_s
                             .arg(scheme.surfaceContainerHighest.name(), scheme.onSurfaceVariant.name()));
    auto* column = new QVBoxLayout(frame);
    column->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcon::icon(u"videocam_off"_s, scheme.onSurfaceVariant, 44).pixmap(44, 44));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    for (const auto& [text, name] : {std::pair{m_title, "learnVideoTitle"}, std::pair{message, "learnVideoMessage"}}) {
        auto* label = new QLabel(text);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addStretch(1);
    if (m_frame)
        m_frame->deleteLater();
    m_frame = frame;
    layout()->addWidget(frame);
}

void LearnVideoPlayer::markLoadFailed()
{
    if (m_fallback.isEmpty())
        showFallback(u"The embedded video could not be loaded."_s);
}

void LearnVideoPlayer::handleScriptMessage(const QString& name, const QVariant& argument)
{
    if (name != u"youtubePlayerState")
        return;
    const auto state = learnPlayerStateFrom(argument);
    if (state.position)
        emit positionChanged(*state.position);
    if (state.started)
        emit playbackStarted();
    if (state.ended)
        emit playbackEnded();
}

void LearnVideoPlayer::setFullscreen(bool on)
{
    if (on == m_fullscreen)
        return;
    m_fullscreen = on;
    if (on)
        OrientationPlatform::beginFullscreenOrientationOverride();
    else
        OrientationPlatform::endFullscreenOrientationOverride();
}

void LearnVideoPlayer::pause()
{
    if (!m_view || !m_view->page())
        return;
    m_view->page()->runJavaScript(uR"JS(
(function () {
  try { if (window.player && typeof window.player.pauseVideo === 'function') window.player.pauseVideo(); } catch (e) {}
  try {
    var frame = document.querySelector('iframe');
    if (frame && frame.contentWindow)
      frame.contentWindow.postMessage(JSON.stringify({event: 'command', func: 'pauseVideo', args: []}), '*');
  } catch (e) {}
  try { document.querySelectorAll('video').forEach(function (v) { v.pause(); }); } catch (e) {}
})();
)JS"_s);
}

} // namespace zyv

#include "learn_video_player.moc"

#include "moc_learn_video_player.cpp"
