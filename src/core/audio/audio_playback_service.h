#pragma once

#include "platform/errors/user_facing_error.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>

namespace zyv {

enum class AudioPlaybackState { idle, loading, playing, paused, stopped, error };

// The recording of one verse (or any clip played as one).
struct VerseAudioMetadata {
    // "verse:heb:GEN:001:001", "lexicon.hebrew.H430", "abagada.12": callers name the clip by it.
    QString id;
    int64_t durationMs = 0;   // 0: unknown
    QString remoteUrl;        // no producer fills it, and nothing plays a remote source
    QString localPath;        // a file path, or "asset:" + an asset key
};

// A clip that cannot be played; the message says why.
class AudioPlaybackException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The application's one audio player: verse audio, lexical audio and the games all play through
// it. Listeners hear every change of state, and only real changes.
class AudioPlaybackService : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr double kMinSpeed = 0.4;
    static constexpr double kMaxSpeed = 2.0;

    using ChangeNotifier::ChangeNotifier;

    AudioPlaybackState state() const { return m_state; }

    // Plays the clip from `position` (zero or less: from the start). The state passes through
    // `loading` to `playing`, and becomes `stopped` when the clip ends; a failure leaves `error`
    // and is passed on.
    virtual QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds position = {}) = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> resume() = 0;
    // Moves within the current clip; the state stays.
    virtual QCoro::Task<void> seek(std::chrono::milliseconds position) = 0;
    // Stops and forgets the clip.
    virtual QCoro::Task<void> stop() = 0;
    // Clamped to kMinSpeed..kMaxSpeed; for the current and later playback.
    virtual QCoro::Task<void> setPlaybackSpeed(double speed) = 0;
    // The speed in force, which a player may not honour for every format (1.0 then).
    virtual double effectivePlaybackSpeed() const = 0;
    // Where the current clip is and how long it lasts, in the clip's own time whatever the speed;
    // zero when nothing is open or the player cannot tell.
    virtual std::chrono::milliseconds position() const { return {}; }
    virtual std::chrono::milliseconds duration() const { return {}; }
    // Releases the players; the service plays nothing afterwards.
    virtual void dispose() = 0;

protected:
    void setState(AudioPlaybackState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        // At once, not coalesced: continuous play needs to see the step from playing to stopped.
        notifyListeners();
    }

private:
    AudioPlaybackState m_state = AudioPlaybackState::idle;
};

} // namespace zyv
