#pragma once

#include "core/audio/audio_playback_service.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QAudioOutput;
class QMediaPlayer;

namespace zyv {

// Plays every clip, files and application assets alike, through one media player and one audio
// output, created on the first playback. Without an output device nothing is played and the
// request fails, so no caller believes a silent clip is playing. Speeds other than 1.0 are applied
// to WAV files only (recordings); MP3 clips always play at normal speed, and
// effectivePlaybackSpeed says so while one is open.
class DesktopAudioPlaybackService final : public AudioPlaybackService {
    Q_OBJECT
public:
    explicit DesktopAudioPlaybackService(QObject* parent = nullptr);
    ~DesktopAudioPlaybackService() override;

    QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds position = {}) override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> seek(std::chrono::milliseconds position) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> setPlaybackSpeed(double speed) override;
    double effectivePlaybackSpeed() const override;
    void dispose() override;

    double playbackSpeed() const { return m_speed; }
    // The file of the clip last played (kept after it ended), or empty.
    QString sourcePath() const { return m_sourcePath; }
    // The file a source plays from: the trimmed path when a file is there, an "asset:" key's file
    // in the data folder; none otherwise.
    static std::optional<QString> resolveSource(const QString& localPath);

signals:
    // The player has started, or failed to (message non-empty).
    void startSettled(QString message);

private:
    void ensurePlayer();
    void applySpeed();
    void onPlayerStateChanged();
    void onMediaStatusChanged();
    void onPlayerError();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QString m_sourcePath;
    bool m_isWav = false;
    bool m_open = false;          // a clip is loaded in the player
    bool m_disposed = false;
    double m_speed = 1.0;
    std::optional<qint64> m_pendingSeekMs;
};

} // namespace zyv
