/*
 * Runs the sync steps one after another and, after each of them, checks a lease on the owner and
 * access token captured at the start. Errors of the sync steps are logged and swallowed by the
 * wrappers, while a failed lease check or an error of afterUserData leaves the coroutine and skips
 * the rest. The user-data step may itself move the owner context, in which case a second lease
 * takes over from the first.
 */
#include "core/sync/authenticated_bootstrap_sync.h"

#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/sync/sync_owner_lease.h"
#include "platform/errors/user_facing_error.h"
#include "platform/log/log_categories.h"

#include <QDebug>

namespace zyv {

namespace {

// The step's answer, or none when it fails with any error (each sync keeps its own record of it).
template <typename T>
QCoro::Task<std::optional<T>> ignoreError(std::function<QCoro::Task<T>()> step, const char* what)
{
    // The step is held by value, so the callable and its captures live in this coroutine's frame
    // until the awaited task ends.
    if (!step)
        co_return std::nullopt;
    try {
        co_return co_await step();
    } catch (...) {
        qCInfo(lcServices).noquote() << "bootstrap sync:" << what << "failed:" << currentExceptionText(std::current_exception());
    }
    co_return std::nullopt;
}

// The same for steps without an answer.
QCoro::Task<> ignoreVoidError(std::function<QCoro::Task<>()> step, const char* what)
{
    if (!step)
        co_return;
    try {
        co_await step();
    } catch (...) {
        qCInfo(lcServices).noquote() << "bootstrap sync:" << what << "failed:" << currentExceptionText(std::current_exception());
    }
}

ScoreSnapshotLifecycle* requireLifecycle(const QPointer<ScoreSnapshotLifecycle>& lifecycle)
{
    // The QPointer turns null when the lifecycle is destroyed during a suspension, which is
    // treated like a changed owner.
    if (!lifecycle)
        throw StaleScoreSnapshot();
    return lifecycle.data();
}

QCoro::Task<> runSteps(QPointer<ScoreSnapshotLifecycle> lifecycle, AccessTokenStore* tokens,
                       BootstrapSyncSteps steps)
{
    const std::optional<QString> accountId = requireLifecycle(lifecycle)->context().accountId;
    const SyncOwnerLease first = co_await SyncOwnerLease::capture(requireLifecycle(lifecycle), tokens);
    std::optional<SyncOwnerLease> current = first;

    const std::optional<UserDataSyncResult> userData = co_await ignoreError(steps.userData, "user data");
    if (userData && userData->ownerContext) {
        // The import moved the owner context on: go on only under the same account and token.
        const ScoreSnapshotContext& moved = *userData->ownerContext;
        requireLifecycle(lifecycle)->snapshots().requireContext(moved);
        SyncOwnerLease second = co_await SyncOwnerLease::capture(requireLifecycle(lifecycle), tokens);
        if (second.accessToken() != first.accessToken())
            throw StaleScoreSnapshot();
        if (moved.accountId != accountId)
            throw StaleScoreSnapshot();
        // From here the checks must use the new lease, since the first one was captured before the
        // context moved.
        current = std::move(second);
    }
    current->requireCurrent();
    if (userData && userData->result.status == SyncResultStatus::success && steps.afterUserData) {
        co_await steps.afterUserData();
        current->requireCurrent();
    }
    const std::pair<const std::function<QCoro::Task<>()>*, const char*> later[] = {
        {&steps.lessonProgress, "lesson progress"},
        {&steps.gameScores, "game scores"},
        {&steps.suggestions, "suggestions"},
        {&steps.forumPosts, "forum posts"},
    };
    for (const auto& [step, what] : later) {
        // The lease check stands outside the wrapper, so its exception is not swallowed with the
        // step's errors.
        co_await ignoreVoidError(*step, what);
        current->requireCurrent();
    }
}

} // namespace

AuthenticatedBootstrapSync::AuthenticatedBootstrapSync(ScoreSnapshotLifecycle& lifecycle, AccessTokenStore* tokens)
    : m_lifecycle(&lifecycle), m_tokens(tokens)
{
}

QCoro::Task<> AuthenticatedBootstrapSync::run(BootstrapSyncSteps steps)
{
    // The coroutine gets its own copies and does not need this object after the call, but a token
    // store that was passed in must outlive the run.
    return runSteps(m_lifecycle, m_tokens, std::move(steps));
}

} // namespace zyv
