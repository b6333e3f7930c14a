/*
 * Embeds a lesson's video in a web view, or shows a message panel when the video id, the server
 * address or the web profile is missing. The constructor checks these in turn, then has the engine
 * build the view with a URL filter, a bridge and callbacks, and loads the page. Script messages
 * arrive through the bridge and become position, start and end signals, while pause() runs script
 * in the other direction. Fullscreen requests drive the orientation override.
 */
#include "features/learn/learn_video_player.h"

#include "features/learn/learn_player_rules.h"
#include "features/learn/learn_web_engine.h"
#include "features/learn/learn_web_view_environment.h"
#include "platform/orientation/orientation_platform.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

// The one object the page may reach: it forwards "youtubePlayerState" and nothing else.
class LearnPlayerBridge final : public QObject {
    Q_OBJECT
public:
    explicit LearnPlayerBridge(LearnVideoPlayer* player) : QObject(player), m_player(player) {}
public slots:
    // Passes on whatever name arrives; the filtering by name happens in handleScriptMessage().
    void post(const QString& name, const QVariant& argument)
    {
        if (m_player)
            m_player->handleScriptMessage(name, argument);
    }

private:
    QPointer<LearnVideoPlayer> m_player;
};

LearnVideoPlayer::LearnVideoPlayer(std::optional<QString> videoId, QString title, std::optional<int> startSeconds,
                                   QString apiBaseUrl, QWidget* parent)
    : QWidget(parent), m_videoId(videoId.value_or(QString()).trimmed()), m_title(std::move(title)),
      m_startSeconds(startSeconds), m_apiBaseUrl(std::move(apiBaseUrl))
{
    setObjectName(u"learnVideoPlayer"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A missing id and one of only spaces both end up empty after the trim above. Each early
    // return leaves m_view null, which pause() relies on.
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
    // A profile means the engine is loaded.
    LearnWebEngine* engine = learnWebEngine();
    const QUrl playerUrl = learnPlayerUrlFor(m_apiBaseUrl, m_videoId, m_startSeconds);
    LearnPlayerViewSetup setup;
    setup.playerUrl = playerUrl;
    // The filter captures copies of the address and the id, so it does not depend on the player's
    // members.
    setup.allowed = [apiBaseUrl = m_apiBaseUrl, videoId = m_videoId](const QUrl& url) {
        return isAllowedLearnShellUrl(url, apiBaseUrl, videoId)
               || isAllowedLearnPlayerUrl(url, videoId, learnVideoEmbedHosts());
    };
    setup.bridge = new LearnPlayerBridge(this);
    setup.context = this;
    // Both callbacks hold a bare this pointer, so they may run only while the player exists.
    setup.loadFailed = [this] { markLoadFailed(); };
    setup.fullscreenRequested = [this](bool on) { setFullscreen(on); };
    m_view = engine->makePlayerView(profile, std::move(setup), this);
    m_view->setObjectName(u"learnVideoWebView"_s);
    m_view->setMinimumHeight(200);
    layout->addWidget(m_view);
    engine->load(m_view, playerUrl);
}

LearnVideoPlayer::~LearnVideoPlayer()
{
    // The override is ended only if it is still on. The view is a child widget, deleted after this
    // body, so pause() can still reach it.
    setFullscreen(false);
    pause();
}

void LearnVideoPlayer::showFallback(const QString& message)
{
    // A non-empty m_fallback also marks that a message is showing, which markLoadFailed() tests.
    m_fallback = message;
    if (m_view) {
        m_view->hide();
        // Deferred deletion lets a load failure callback return before its view goes. Clearing the
        // pointer then stops pause() from using it.
        m_view->deleteLater();
        m_view = nullptr;
    }
    const auto& scheme = AppTheme::active().scheme;
    auto* frame = new QFrame(this);
    frame->setObjectName(u"learnVideoFallback"_s);
    frame->setMinimumHeight(180);
    // QLabel derives from QFrame, so the object name in the selector keeps the background and
    // rounded corners off the labels.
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
        // Plain text shows a title containing markup characters literally.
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
    // The first message stays: a failure reported twice, or after another fallback, does not
    // rebuild the panel.
    if (m_fallback.isEmpty())
        showFallback(u"The embedded video could not be loaded."_s);
}

void LearnVideoPlayer::handleScriptMessage(const QString& name, const QVariant& argument)
{
    if (name != u"youtubePlayerState")
        return;
    // The three checks are independent, so one message can emit several signals, with the position
    // ahead of start or end.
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
    // Repeated requests are dropped to keep begin and end paired: on, on, off gives one begin and
    // one end.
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
    if (!m_view)
        return;
    // A view exists only if the engine made it, so the engine is not checked again. The script
    // tries the page's player object, then a message to the first iframe, then the page's own
    // video elements; each has its own try block, so an error in one does not stop the next.
    learnWebEngine()->runScript(m_view, uR"JS(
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
