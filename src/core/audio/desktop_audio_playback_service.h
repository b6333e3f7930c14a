#pragma once

#include "core/audio/audio_playback_service.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QAudioOutput;
class QMediaPlayer;

namespace zyv {

class StretchedClipPlayer;

// Plays every clip, files and application assets alike. At normal speed a clip plays through one
// media player and audio output, created on the first playback; at any other speed it is decoded
// and time-stretched at its own pitch (the media back end ignores the playback rate). Without an
// output device nothing is played and the request fails, so no caller believes a silent clip is
// playing. A clip keeps the player it started on: a change of speed while a normal-speed clip plays
// takes effect from the next clip, and effectivePlaybackSpeed says 1.0 meanwhile.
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
    std::chrono::milliseconds position() const override;
    std::chrono::milliseconds duration() const override;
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
    bool stretching() const;
    void onStretchedFinished();
    void onStretchedFailed(const QString& message);

    QMediaPlayer* m_player = nullptr;
    StretchedClipPlayer* m_stretched = nullptr;
    QAudioOutput* m_output = nullptr;
    QString m_sourcePath;
    bool m_open = false;          // a clip is loaded in the player
    bool m_disposed = false;
    double m_speed = 1.0;
    quint64 m_generation = 0;   // each play and stop; an older start that resumes late gives way
    std::optional<qint64> m_pendingSeekMs;
};

} // namespace zyv
