#pragma once

#include "features/play/services/play_feedback_cue.h"

#include <QCoroTask>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>

class QAudioOutput;


namespace zyv {

// Plays the short sounds of the games: a fixed clip per cue, a random spoken encouragement the
// caller can wait for, and a random end-of-game clip. One player serves every clip, so a new clip
// always cuts the one before. No failure of a clip reaches the caller: a missing file, a missing
// output device or a clip that will not start just plays nothing.
class PlayFeedbackService final : public QObject {
    Q_OBJECT
public:
    // Bounds of the player's steps; a step that runs longer is given up.
    static constexpr std::chrono::milliseconds kStopLimit{2000};
    static constexpr std::chrono::milliseconds kStartLimit{4000};
    static constexpr std::chrono::milliseconds kCompletionLimit{4000};

    PlayFeedbackService();                         // random clips seeded from the system's source
    explicit PlayFeedbackService(uint32_t seed);   // a fixed sequence of random clips
    ~PlayFeedbackService() override;

    // Completes once the cue's clip has started (or could not be played).
    QCoro::Task<> play(PlayFeedbackCue cue);
    // A random encouragement; completes when it has ended, was cut by another clip, or the wait's
    // limit has passed.
    QCoro::Task<> playEncourage();
    // The cheer when `cheer` is set, otherwise a random end-of-game clip; does not wait for its end.
    QCoro::Task<> playGameEnd(bool cheer);
    void dispose();

    // Replaces the check for a sound device (tests run both with and without one).
    void setOutputCheck(std::function<bool()> hasOutput) { m_hasOutput = std::move(hasOutput); }
    // The player, once a clip has been played (tests and benchmarks watch its state).
    QMediaPlayer* player() const { return m_player; }

signals:
    // A clip was asked for, before any check of the device or file.
    void clipRequested(const QString& assetKey);

private:
    QCoro::Task<> playAsset(QString assetKey, bool waitForCompletion);
    QString randomAsset(const QStringList& keys);
    QMediaPlayer* ensurePlayer();

    std::mt19937 m_random;
    std::function<bool()> m_hasOutput;
    QPointer<QMediaPlayer> m_player;
    QAudioOutput* m_output = nullptr;
    uint64_t m_clip = 0;   // counts clips started; a waiter whose clip is no longer current was cut
    bool m_disposed = false;
};

} // namespace zyv
