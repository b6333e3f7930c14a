/*
 * Supplies the lesson-progress side of a sync whose sequence is run by the shared progresssync
 * code. The service bundles its collaborators into one shared settings object, and each run hands
 * over four steps: read the local rows, push them, pull the server's rows, merge these. The
 * transport does the HTTP part through free coroutines that own their arguments, with static
 * converters between rows and JSON. An exception from a request or a decoder is not caught here
 * and goes on to whoever awaits the task.
 */
#include "core/sync/lesson_progress_sync_service.h"

#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/sync/progress_sync.h"
#include "core/user_data/user_data_repositories.h"

namespace zyv {

namespace {

QCoro::Task<json> request(ZYVApiConfig config, std::chrono::milliseconds timeout, QString method, QString token,
                          std::optional<json> body)
{
    const ZYVHttpResponse response = co_await progresssync::send(
        config, timeout, method, QString::fromLatin1(HttpLessonProgressTransport::kPath), token, std::move(body));
    // A refused request ends here with the status in its text, before the body is looked at.
    if (!response.isSuccess())
        throw LessonProgressSyncException(
            QStringLiteral("Lesson progress sync failed with status %1.").arg(response.statusCode));
    co_return progresssync::answerObject(response);
}

QCoro::Task<int64_t> push(ZYVApiConfig config, std::chrono::milliseconds timeout,
                          std::vector<UserLessonProgress> progress, QString token)
{
    // The body is built from the rows before the request is sent, so an empty vector still makes a
    // request, with an empty list.
    const json answer = co_await request(config, timeout, QStringLiteral("POST"), token,
                                         HttpLessonProgressTransport::pushBody(progress));
    co_return progresssync::acceptedCount(answer);
}

QCoro::Task<std::vector<UserLessonProgress>> pull(ZYVApiConfig config, std::chrono::milliseconds timeout,
                                                  QString token)
{
    const json answer = co_await request(config, timeout, QStringLiteral("GET"), token, std::nullopt);
    std::vector<UserLessonProgress> rows;
    // There is no per-entry catch: one row that cannot be read throws out of the loop, the rows
    // collected so far are dropped, and the merge step gets nothing from this pull.
    for (const auto& entry : progresssync::entryList(answer, "progress"))
        rows.push_back(HttpLessonProgressTransport::progressFromJson(progresssync::entryObject(entry, "progress")));
    co_return rows;
}

using LessonSettings = RemoteLessonProgressSyncService::Settings;

// Takes shared ownership of settings and repository, and the step lambdas capture the same
// pointers, so both stay alive until the run is over even if the service is destroyed meanwhile.
QCoro::Task<LessonProgressSyncResult> sync(std::shared_ptr<const LessonSettings> settings,
                                           std::shared_ptr<LessonProgressRepository> repository)
{
    // The steps are matched by position, so their order here must follow the member order of
    // Steps.
    progresssync::Steps<UserLessonProgress> steps{
        [repository] { return repository->allLessonProgress(); },
        [settings](std::vector<UserLessonProgress> rows, QString token) {
            return settings->transport.pushProgress(std::move(rows), token);
        },
        [settings](QString token) { return settings->transport.pullProgress(token); },
        [repository](const std::vector<UserLessonProgress>& rows, const UserDataGuard& requireCurrent) {
            // The guard is passed through to the repository, which leaves the check that the user
            // data is still current to the merge itself.
            return repository->mergeLessonProgressGuarded(rows, requireCurrent);
        },
    };
    // The lifecycle is held weakly, so this gives null if the object has been destroyed since the
    // service was built.
    const auto outcome = co_await progresssync::run(settings->lifecycle.data(), settings->tokens, std::move(steps),
                                                    settings->onCommitted, settings->statusStore,
                                                    SyncContracts::lessonProgress());
    // No outcome means the run was not carried out, which is different from a run that moved
    // nothing: that one gives 0, 0 and skipped false.
    if (!outcome)
        co_return LessonProgressSyncResult::skippedResult();
    // The second number counts rows written, not rows received: if the server accepted 12 and only
    // 3 pulled rows were written, the result is 12, 3, false.
    co_return LessonProgressSyncResult{outcome->accepted, outcome->written, false};
}

} // namespace

HttpLessonProgressTransport::HttpLessonProgressTransport(ZYVApiConfig config, std::chrono::milliseconds timeout)
    : m_config(std::move(config)), m_timeout(timeout)
{
}

QCoro::Task<int64_t> HttpLessonProgressTransport::pushProgress(std::vector<UserLessonProgress> progress,
                                                               QString accessToken) const
{
    return push(m_config, m_timeout, std::move(progress), std::move(accessToken));
}

QCoro::Task<std::vector<UserLessonProgress>> HttpLessonProgressTransport::pullProgress(QString accessToken) const
{
    return pull(m_config, m_timeout, std::move(accessToken));
}

json HttpLessonProgressTransport::pushBody(const std::vector<UserLessonProgress>& progress)
{
    // Starting from an explicit array makes an empty input go out as an empty list; a
    // default-constructed json would be null.
    json list = json::array();
    for (const auto& row : progress) {
        json entry = json::object();
        entry["lessonId"] = row.lessonId.toStdString();
        entry["courseId"] = row.courseId.toStdString();
        entry["status"] = row.status.toStdString();
        entry["startedAt"] = progresssync::timeOrNull(row.startedAt);
        entry["completedAt"] = progresssync::timeOrNull(row.completedAt);
        entry["updatedAt"] = row.updatedAt.toIso().toStdString();
        list.push_back(std::move(entry));
    }
    json body = json::object();
    body["progress"] = std::move(list);
    return body;
}

UserLessonProgress HttpLessonProgressTransport::progressFromJson(const json& entry)
{
    UserLessonProgress row;
    row.lessonId = progresssync::requiredText(entry, "lessonId");
    row.courseId = progresssync::requiredText(entry, "courseId");
    row.status = progresssync::requiredText(entry, "status");
    // The update time is required, unlike the two below, because the merge decides by it which row
    // is newer.
    row.updatedAt = progresssync::requiredTime(entry, "updatedAt");
    row.startedAt = progresssync::optionalTime(entry, "startedAt");
    row.completedAt = progresssync::optionalTime(entry, "completedAt");
    return row;
}

RemoteLessonProgressSyncService::RemoteLessonProgressSyncService(HttpLessonProgressTransport transport,
                                                                 std::shared_ptr<SyncStatusStore> statusStore,
                                                                 ScoreSnapshotLifecycle* lifecycle,
                                                                 std::function<void()> onCommitted,
                                                                 AccessTokenStore* tokens)
    : m_settings(std::make_shared<const LessonSettings>(LessonSettings{std::move(transport), std::move(statusStore), lifecycle,
                                                            std::move(onCommitted), tokens}))
{
}

QCoro::Task<LessonProgressSyncResult> RemoteLessonProgressSyncService::syncLocalProgress(
    std::shared_ptr<LessonProgressRepository> repository)
{
    return sync(m_settings, std::move(repository));
}

} // namespace zyv
