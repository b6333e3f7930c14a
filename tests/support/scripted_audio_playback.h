#pragma once

// A playback service whose answers a test scripts: every request is logged, a play can fail at
// once, start and end at once, start and stay playing, or never start; a stop can be held until
// the test releases it.
#include "core/audio/audio_playback_service.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <memory>

namespace zyv::test {

class ScriptedAudioPlayback final : public AudioPlaybackService {
public:
    enum class Play { fail, endAtOnce, keepPlaying, neverStart };

    Play play = Play::fail;
    QString failure = QStringLiteral("No audio output device is available.");
    QStringList requests;   // the ids asked to play, in order
    int stops = 0;
    bool holdStops = false;

    QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds = {}) override
    {
        requests << metadata.id;
        setState(AudioPlaybackState::loading);
        switch (play) {
        case Play::fail:
            setState(AudioPlaybackState::error);
            throw AudioPlaybackException(failure);
        case Play::endAtOnce:
            setState(AudioPlaybackState::playing);
            setState(AudioPlaybackState::stopped);
            co_return;
        case Play::keepPlaying:
            setState(AudioPlaybackState::playing);
            co_return;
        case Play::neverStart: {
            auto promise = std::make_shared<QPromise<void>>();
            m_neverStarted.push_back(promise);
            promise->start();
            co_await promise->future();
            co_return;
        }
        }
    }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> stop() override
    {
        ++stops;
        if (holdStops) {
            auto promise = std::make_shared<QPromise<void>>();
            m_heldStops.push_back(promise);
            promise->start();
            co_await promise->future();
        }
        setState(AudioPlaybackState::stopped);
    }
    QCoro::Task<void> setPlaybackSpeed(double) override { co_return; }
    double effectivePlaybackSpeed() const override { return 1.0; }
    void dispose() override {}

    // The clip playing now ends.
    void finishPlaying() { setState(AudioPlaybackState::stopped); }
    int heldStops() const { return int(m_heldStops.size()); }
    void releaseStops()
    {
        auto held = std::move(m_heldStops);
        m_heldStops.clear();
        for (auto& promise : held)
            promise->finish();
    }
    ~ScriptedAudioPlayback() override
    {
        releaseStops();
        for (auto& promise : m_neverStarted)
            promise->finish();
    }

private:
    std::vector<std::shared_ptr<QPromise<void>>> m_heldStops;
    std::vector<std::shared_ptr<QPromise<void>>> m_neverStarted;
};

} // namespace zyv::test
