/*
 * Pushes the local game scores, pulls the server's list and merges it into the repository, leaving
 * the sequence and the owner checks to progresssync::run. The public sync, push and pull methods
 * only hand the shared settings to free coroutines, which hold their own reference and so do not
 * need the service object after the call. Push and pull go through the same request, where an
 * unsuccessful status becomes an exception before the answer is parsed. pushBody and scoreFromJson
 * translate between records and JSON in the two directions.
 */
#include "core/sync/game_score_sync_service.h"

#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/sync/progress_sync.h"
#include "core/user_data/user_data_repositories.h"

namespace zyv {

namespace {

using ScoreSyncSettings = RemoteGameScoreSyncService::Settings;

// Builds an id that comes out the same each time an unchanged record is sent. A score with local
// id 42 gives "local-42". One without is named by its fields, so 80 points with 8 of 10 correct in
// 95 seconds in a game "memory" gives "local-memory-80-8-10-95-" followed by the play time. Two
// scores without a local id that agree in all six fields therefore share one id.
QString clientRecordId(const UserGameScore& score)
{
    if (score.scoreId)
        return QStringLiteral("local-") + QString::number(*score.scoreId);
    const QStringList parts{score.gameId,
                            QString::number(score.score),
                            QString::number(score.correctCount),
                            QString::number(score.totalCount),
                            QString::number(score.elapsedSeconds),
                            score.playedAt.toIso()};
    return QStringLiteral("local-") + parts.join(QLatin1Char('-'));
}

QCoro::Task<json> request(std::shared_ptr<const ScoreSyncSettings> settings, QString method, QString token,
                          std::optional<json> body)
{
    const ZYVHttpResponse response = co_await progresssync::send(
        settings->config, settings->timeout, method, QString::fromLatin1(RemoteGameScoreSyncService::kPath), token,
        std::move(body));
    if (!response.isSuccess())
        throw GameScoreSyncException(QStringLiteral("Game score sync failed with status %1.").arg(response.statusCode));
    co_return progresssync::answerObject(response);
}

QCoro::Task<int64_t> push(std::shared_ptr<const ScoreSyncSettings> settings, std::vector<UserGameScore> scores, QString token)
{
    const json answer =
        co_await request(settings, QStringLiteral("POST"), token, RemoteGameScoreSyncService::pushBody(scores));
    co_return progresssync::acceptedCount(answer);
}

QCoro::Task<std::vector<UserGameScore>> pull(std::shared_ptr<const ScoreSyncSettings> settings, QString token)
{
    const json answer = co_await request(settings, QStringLiteral("GET"), token, std::nullopt);
    std::vector<UserGameScore> scores;
    // The list is returned only once each entry has been converted. An exception from one entry
    // drops the whole pull, so no partial list reaches the merge.
    for (const auto& entry : progresssync::entryList(answer, "scores"))
        scores.push_back(RemoteGameScoreSyncService::scoreFromJson(progresssync::entryObject(entry, "scores")));
    co_return scores;
}

QCoro::Task<GameScoreSyncResult> sync(std::shared_ptr<const ScoreSyncSettings> settings,
                                      std::shared_ptr<GameScoreRepository> repository)
{
    // The four callables are matched to the fields by position: read, push, pull, merge. They
    // capture shared pointers, which keeps the settings and the repository alive for as long as
    // the callables exist.
    progresssync::Steps<UserGameScore> steps{
        [repository] { return repository->allGameScores(); },
        [settings](std::vector<UserGameScore> scores, QString token) { return push(settings, std::move(scores), token); },
        [settings](QString token) { return pull(settings, token); },
        [repository](const std::vector<UserGameScore>& scores, const UserDataGuard& requireCurrent) {
            return repository->mergeGameScoresGuarded(scores, requireCurrent);
        },
    };
    co_await progresssync::run(settings->lifecycle.data(), settings->tokens, std::move(steps), settings->onCommitted,
                               settings->statusStore, SyncContracts::gameScores());
    // Reached only when the run did not throw, so getting the empty result at all is the sign that
    // nothing failed.
    co_return GameScoreSyncResult{};
}

} // namespace

RemoteGameScoreSyncService::RemoteGameScoreSyncService(ZYVApiConfig config, std::chrono::milliseconds timeout,
                                                       std::shared_ptr<SyncStatusStore> statusStore,
                                                       ScoreSnapshotLifecycle* lifecycle,
                                                       std::function<void()> onCommitted, AccessTokenStore* tokens)
    : m_settings(std::make_shared<const ScoreSyncSettings>(ScoreSyncSettings{std::move(config), timeout, std::move(statusStore),
                                                            lifecycle, std::move(onCommitted), tokens}))
{
}

QCoro::Task<GameScoreSyncResult> RemoteGameScoreSyncService::syncLocalScores(
    std::shared_ptr<GameScoreRepository> repository)
{
    return sync(m_settings, std::move(repository));
}

QCoro::Task<int64_t> RemoteGameScoreSyncService::pushScores(std::vector<UserGameScore> scores, QString accessToken)
{
    return push(m_settings, std::move(scores), std::move(accessToken));
}

QCoro::Task<std::vector<UserGameScore>> RemoteGameScoreSyncService::pullScores(QString accessToken)
{
    return pull(m_settings, std::move(accessToken));
}

json RemoteGameScoreSyncService::pushBody(const std::vector<UserGameScore>& scores)
{
    // With no scores the body still carries an empty list under "scores".
    json list = json::array();
    for (const auto& score : scores) {
        // Converted once, so both time fields of the entry carry the same text.
        const std::string playedAt = score.playedAt.toIso().toStdString();
        json entry = json::object();
        entry["clientRecordId"] = clientRecordId(score).toStdString();
        entry["gameId"] = score.gameId.toStdString();
        entry["score"] = score.score;
        entry["correctCount"] = score.correctCount;
        entry["totalCount"] = score.totalCount;
        entry["elapsedSeconds"] = score.elapsedSeconds;
        entry["playedAt"] = playedAt;
        entry["updatedAt"] = playedAt;   // a score is never updated
        list.push_back(std::move(entry));
    }
    json body = json::object();
    body["scores"] = std::move(list);
    return body;
}

UserGameScore RemoteGameScoreSyncService::scoreFromJson(const json& entry)
{
    // The local id stays unset, and fields that pushBody also writes, such as "clientRecordId" and
    // "updatedAt", are not read back.
    UserGameScore score;
    score.gameId = progresssync::requiredText(entry, "gameId");
    score.score = progresssync::requiredInteger(entry, "score");
    score.correctCount = progresssync::requiredInteger(entry, "correctCount");
    score.totalCount = progresssync::requiredInteger(entry, "totalCount");
    score.elapsedSeconds = progresssync::requiredInteger(entry, "elapsedSeconds");
    score.playedAt = progresssync::requiredTime(entry, "playedAt");
    return score;
}

} // namespace zyv
