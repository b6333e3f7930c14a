/*
 * Chains asynchronous audio commands so that each starts after the one before it on the same audio
 * service has finished. A process-wide table maps each service to the tail of its queue, and both
 * run and close append to that tail. Whether a command still applies is decided when its turn
 * comes, not when it is requested. State is shared with the queued steps, so they can finish after
 * the session object is destroyed.
 */
#include "games/zuzedude/zuzedude_playback_session.h"

#include "core/audio/audio_playback_service.h"

#include <QHash>
#include <QObject>

namespace zyv {

struct ZuzedudePlaybackSession::State {
    QPointer<AudioPlaybackService> audio;
    ActivityTest isActive;
    bool closed = false;
    bool used = false;
    SharedTask<void> closing;
};

namespace {

// The tail of each audio service's queue; an entry goes with its service.
QHash<const QObject*, SharedTask<void>>& zuzedudeQueueTails()
{
    static QHash<const QObject*, SharedTask<void>> tails;
    return tails;
}

// Both parameters are taken by value so that the coroutine frame owns them across the suspension.
QCoro::Task<void> zuzedudeAfterTail(SharedTask<void> tail, std::function<QCoro::Task<void>()> step)
{
    if (tail.isValid())
        co_await tail.get();   // a tail never fails
    co_await step();
}

QCoro::Task<void> zuzedudeQuietly(SharedTask<void> next)
{
    try {
        co_await next.get();
    } catch (...) {
        // A failing step is its caller's; the queue goes on.
    }
}

QCoro::Task<void> zuzedudeEnqueue(AudioPlaybackService* audio, std::function<QCoro::Task<void>()> step)
{
    auto& tails = zuzedudeQueueTails();
    // Connected when the service has no entry yet. Removing the entry on destruction also keeps a
    // later service at the same address from inheriting an old tail.
    if (!tails.contains(audio)) {
        QObject::connect(audio, &QObject::destroyed, audio,
                         [key = static_cast<const QObject*>(audio)] { zuzedudeQueueTails().remove(key); });
    }
    SharedTask<void> next(zuzedudeAfterTail(tails.value(audio), std::move(step)));
    // The caller receives next with its failure, while the queue keeps the quiet wrapper, so one
    // failed command does not fail those behind it.
    tails.insert(audio, SharedTask<void>(zuzedudeQuietly(next)));
    return next.get();
}

} // namespace

ZuzedudePlaybackSession::ZuzedudePlaybackSession(AudioPlaybackService* audio, ActivityTest isActive)
    : m_state(std::make_shared<State>())
{
    m_state->audio = audio;
    m_state->isActive = std::move(isActive);
}

QCoro::Task<void> ZuzedudePlaybackSession::run(Command command)
{
    std::shared_ptr<State> state = m_state;
    if (!state->audio)
        return []() -> QCoro::Task<void> { co_return; }();
    return zuzedudeEnqueue(state->audio, [state, command = std::move(command)]() -> QCoro::Task<void> {
        if (state->closed || !state->audio || !state->isActive || !state->isActive())
            co_return;
        state->used = true;
        co_await command(*state->audio);
    });
}

QCoro::Task<void> ZuzedudePlaybackSession::close()
{
    std::shared_ptr<State> state = m_state;
    // Set before the stop is queued, so commands still waiting ahead of it are skipped when their
    // turn comes.
    state->closed = true;
    // The first close creates the task and later calls wait on the same one, so the stop is queued
    // once.
    if (!state->closing.isValid()) {
        if (!state->audio) {
            state->closing = SharedTask<void>([]() -> QCoro::Task<void> { co_return; }());
        } else {
            state->closing = SharedTask<void>(zuzedudeEnqueue(state->audio, [state]() -> QCoro::Task<void> {
                // Read at its turn: a command that was already running at close has set used by
                // then, and its audio is stopped.
                if (state->used && state->audio)
                    co_await state->audio->stop();
            }));
        }
    }
    return state->closing.get();
}

bool ZuzedudePlaybackSession::isClosed() const
{
    return m_state->closed;
}

} // namespace zyv
