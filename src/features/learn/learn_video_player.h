#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zyv {

// The lesson's video: the API's player page in a web view kept on that page and on the embed page
// of the same video, or a message saying why there is no video. It reports the position, the
// start and the end of playback, pauses when asked and pairs full screen with the orientation
// override.
class LearnVideoPlayer final : public QWidget {
    Q_OBJECT
public:
    // `apiBaseUrl` empty: no server is configured.
    LearnVideoPlayer(std::optional<QString> videoId, QString title, std::optional<int> startSeconds, QString apiBaseUrl,
                     QWidget* parent = nullptr);
    ~LearnVideoPlayer() override;

    // The fallback text shown, or empty while the web view is shown.
    QString fallbackMessage() const { return m_fallback; }
    QWidget* webView() const { return m_view; }
    bool isFullscreenOverrideActive() const { return m_fullscreen; }

    void pause();

    // The page's script handler calls this with the message's name and argument.
    void handleScriptMessage(const QString& name, const QVariant& argument);
    void setFullscreen(bool on);

signals:
    void positionChanged(double seconds);
    void playbackStarted();
    void playbackEnded();

private:
    void showFallback(const QString& message);
    void markLoadFailed();

    QString m_videoId;
    QString m_title;
    std::optional<int> m_startSeconds;
    QString m_apiBaseUrl;
    QString m_fallback;
    bool m_fullscreen = false;
    QWidget* m_view = nullptr;   // the web view, a child; none while a message is shown
    QWidget* m_frame = nullptr;
};

} // namespace zyv
