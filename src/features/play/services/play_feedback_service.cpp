#include "features/play/services/play_feedback_service.h"

#include "platform/assets/asset_bundle.h"
#include "platform/audio/audio_output.h"

#include <QAudioOutput>
#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPromise>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace zyv {

namespace {

// Resumes once: when `done` holds after the player or the service announced a change, or with
// false when the limit passes or the player goes away. A one-shot promise rather than an awaited
// signal, because the player may emit several changes before the waiting coroutine resumes.
QCoro::Task<bool> waitForPlayer(QMediaPlayer* player, PlayFeedbackService* service, std::function<bool()> done,
                                std::chrono::milliseconds limit)
{
    if (done())
        co_return true;
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    auto guard = std::make_unique<QObject>();
    auto settle = [promise](bool result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(result);
        promise->finish();
    };
    auto check = [settle, done] {
        if (done())
            settle(true);
    };
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, guard.get(), check);
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, guard.get(), check);
    QObject::connect(player, &QMediaPlayer::errorOccurred, guard.get(), check);
    QObject::connect(player, &QObject::destroyed, guard.get(), [settle] { settle(false); });
    QObject::connect(service, &PlayFeedbackService::clipRequested, guard.get(), check);
    QTimer::singleShot(limit, guard.get(), [settle] { settle(false); });
    const bool result = co_await future;
    co_return result;
}

} // namespace

PlayFeedbackService::PlayFeedbackService() : PlayFeedbackService(QRandomGenerator::global()->generate()) {}

PlayFeedbackService::PlayFeedbackService(uint32_t seed) : m_random(seed), m_hasOutput(&hasAudioOutput) {}

PlayFeedbackService::~PlayFeedbackService()
{
    dispose();
}

QCoro::Task<> PlayFeedbackService::play(PlayFeedbackCue cue)
{
    co_await playAsset(feedbackCueAsset(cue), false);
}

QCoro::Task<> PlayFeedbackService::playEncourage()
{
    co_await playAsset(randomAsset(encouragementAssets()), true);
}

QCoro::Task<> PlayFeedbackService::playGameEnd(bool cheer)
{
    if (cheer)
        co_await play(PlayFeedbackCue::cheer);
    else
        co_await playAsset(randomAsset(gameEndAssets()), false);
}

void PlayFeedbackService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_clip;
    if (m_player) {
        m_player->stop();
        delete m_player.data();
    }
    delete m_output;
    m_output = nullptr;
}

QString PlayFeedbackService::randomAsset(const QStringList& keys)
{
    std::uniform_int_distribution<qsizetype> pick(0, keys.size() - 1);
    return keys.at(pick(m_random));
}

QMediaPlayer* PlayFeedbackService::ensurePlayer()
{
    if (!m_player) {
        selectMediaBackend();
        m_output = new QAudioOutput(this);
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(m_output);
    }
    return m_player;
}

QCoro::Task<> PlayFeedbackService::playAsset(QString assetKey, bool waitForCompletion)
{
    // Every failure ends here: a feedback sound must never break the game that asked for it.
    try {
        QPointer<PlayFeedbackService> self(this);
        // The completion wait is bounded from the call, not from the start of the clip.
        const QDeadlineTimer completionDeadline(kCompletionLimit);
        const uint64_t clip = ++m_clip;
        emit clipRequested(assetKey);
        if (m_disposed || !m_hasOutput || !m_hasOutput())
            co_return;
        const QString path = AssetBundle::pathOf(assetKey);
        if (!AssetBundle::exists(assetKey))
            co_return;
        QMediaPlayer* player = ensurePlayer();
        QPointer<QMediaPlayer> guard(player);

        player->stop();
        co_await waitForPlayer(player, this, [guard] {
            return !guard || guard->playbackState() == QMediaPlayer::StoppedState;
        }, kStopLimit);
        if (!self || !guard || m_clip != clip)
            co_return;   // cut by a newer clip while the old one stopped

        player->setSource(QUrl::fromLocalFile(path));
        player->play();
        const bool started = co_await waitForPlayer(player, this, [guard, self, clip] {
            return !guard || !self || self->m_clip != clip || guard->playbackState() == QMediaPlayer::PlayingState
                   || guard->error() != QMediaPlayer::NoError;
        }, kStartLimit);
        if (!started || !self || !guard || m_clip != clip || player->playbackState() != QMediaPlayer::PlayingState)
            co_return;

        if (waitForCompletion) {
            // The clip ends at its end of media, when a newer clip cuts it, or when it stops.
            co_await waitForPlayer(player, this, [guard, self, clip] {
                return !guard || !self || self->m_clip != clip
                       || guard->mediaStatus() == QMediaPlayer::EndOfMedia
                       || guard->playbackState() == QMediaPlayer::StoppedState;
            }, std::chrono::duration_cast<std::chrono::milliseconds>(completionDeadline.remainingTimeAsDuration()));
        }
    } catch (...) {
    }
}

} // namespace zyv

#include "moc_play_feedback_service.cpp"
