/*
 * Puts time limits on the waits around a card's sound. Both waits follow one scheme: a promise is
 * settled once, by the awaited event or by a timer, while the coroutine awaits its future. The
 * one-shot state sits in a shared_ptr, so a callback that comes after the coroutine has resumed
 * still finds it alive. A start that runs out of time throws, whereas a playback wait that runs
 * out simply returns.
 */
#include "games/abagada/abagada_audio.h"

#include "games/abagada/abagada_card.h"
#include "games/abagada/abagada_card_pack_repository.h"

#include <QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QTimer>

namespace zyv {

namespace {

// A promise settled by whichever comes first; the losers find it finished and do nothing.
struct OneShot {
    QPromise<bool> promise;
    std::exception_ptr error;
    bool settled = false;

    void settle(bool result, std::exception_ptr failure = nullptr)
    {
        if (settled)
            return;
        settled = true;
        // Stored before the promise finishes, so the awaiting side finds it on waking.
        error = failure;
        promise.addResult(result);
        promise.finish();
    }
};

} // namespace

VerseAudioMetadata abagadaCardAudio(const AbagadaCardPackRepository& packs, const AbagadaCard& card)
{
    VerseAudioMetadata metadata;
    metadata.id = QStringLiteral("abagada.") + QString::number(card.id);
    metadata.durationMs = 0;
    metadata.localPath = packs.audioFilePath(card);
    return metadata;
}

QCoro::Task<> abagadaWithinLimit(QCoro::Task<> step, std::chrono::milliseconds limit)
{
    auto shot = std::make_shared<OneShot>();
    QFuture<bool> future = shot->promise.future();
    shot->promise.start();
    auto timer = std::make_unique<QObject>();
    QTimer::singleShot(limit, timer.get(), [shot] { shot->settle(false); });
    // The task and the state are parameters, not captures: the coroutine frame keeps them after
    // this temporary lambda is gone.
    [](QCoro::Task<> t, std::shared_ptr<OneShot> s) -> QCoro::Task<> {
        try {
            co_await std::move(t);
            s->settle(true);
        } catch (...) {
            // True says only that the step ended in time; its exception travels beside the result
            // and is rethrown after the wait.
            s->settle(true, std::current_exception());
        }
    }(std::move(step), shot);
    const bool finished = co_await future;
    if (!finished)
        throw AudioPlaybackException(QStringLiteral("The sound did not start in time."));
    if (shot->error)
        std::rethrow_exception(shot->error);
}

QCoro::Task<> abagadaWaitForPlayback(std::shared_ptr<AudioPlaybackService> service, std::function<bool()> done,
                                     std::chrono::milliseconds limit)
{
    if (done())
        co_return;
    auto shot = std::make_shared<OneShot>();
    QFuture<bool> future = shot->promise.future();
    shot->promise.start();
    auto listener = std::make_unique<QObject>();
    QObject::connect(service.get(), &ChangeNotifier::changed, listener.get(), [shot, done] {
        if (done())
            shot->settle(true);
    });
    QObject::connect(service.get(), &QObject::destroyed, listener.get(), [shot] { shot->settle(false); });
    QTimer::singleShot(limit, listener.get(), [shot] { shot->settle(false); });
    // The result is not looked at, so a caller that must tell completion from timeout has to check
    // for itself.
    co_await future;
    // The listener goes with this frame, in every case.
}

} // namespace zyv
