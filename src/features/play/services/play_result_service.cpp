/*
 * Saves a finished game's result once, together with its progression and achievement awards, and
 * later finishes awards left pending. A save first checks that its collaborators share one policy
 * and one database, then looks for a commit already stored for the result. Without one it flushes
 * the session's evidence, captures award signals, prepares the progression and commits; with one
 * it reuses the stored progression. Awards come last in either case. Guards run again after the
 * awaited steps, because the account, context or operation may have changed while the coroutine
 * was suspended.
 */
#include "features/play/services/play_result_service.h"

#include "core/progression/progression_score_service.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/local_user_data_owner_storage.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "features/play/models/game_result.h"
#include "features/play/services/sqlite_play_result_store.h"

namespace zyv {

namespace {

std::optional<QString> ownerOf(const UserAccessProfile& profile)
{
    // An anonymous profile counts as having no owner, whatever its userId holds.
    if (profile.accountState() == AccountLifecycleState::anonymous)
        return std::nullopt;
    return profile.userId;
}

// The database behind a repository of the native SQLite kind; none for any other kind.
template <typename Sqlite, typename Repository>
const UserDatabase* databaseOf(const std::shared_ptr<Repository>& repository)
{
    // The cast also yields null for a null repository, so a missing one is treated like one of
    // another kind.
    const auto* native = dynamic_cast<const Sqlite*>(repository.get());
    return native ? &native->userDatabase() : nullptr;
}

// Runs `attempt` up to PlayResultService::kSignalAttempts times while it fails with
// StaleScoreSnapshot; before each retry `recheck` must still pass (its own failure ends the run).
template <typename T>
QCoro::Task<T> withStaleRetries(std::function<QCoro::Task<T>()> attempt, std::function<void()> afterAttempt,
                                std::function<void()> recheck)
{
    // An attempt that throws StaleScoreSnapshot leaves the value empty, so the loop goes on to the
    // recheck and the next round. The last permitted attempt rethrows, and other exceptions leave
    // at once.
    for (int n = 1;; ++n) {
        std::optional<T> value;
        try {
            value = co_await attempt();
            afterAttempt();
        } catch (const StaleScoreSnapshot&) {
            if (n >= PlayResultService::kSignalAttempts)
                throw;
        }
        if (value)
            co_return std::move(*value);
        // This runs outside the try block, so a StaleScoreSnapshot thrown here reaches the caller
        // instead of using up another attempt.
        recheck();
    }
}

} // namespace

// The collaborators are shared and const because the static coroutines hold their own reference,
// which keeps them alive even if the service is destroyed during a save.
PlayResultService::PlayResultService(Collaborators collaborators)
    : m_c(std::make_shared<const Collaborators>(std::move(collaborators)))
{
}

QCoro::Task<PlayResultSaveResult> PlayResultService::saveResult(std::shared_ptr<const GameResult> result) const
{
    // The key below dereferences the result, so a null one skips the map and saveFor reports the
    // error through its task.
    if (!result)
        return saveFor(m_c, std::move(result));
    // Joining operation id and fingerprint lets repeated calls for the same content share one
    // running save, while different content under the same operation id gets a run of its own.
    const QString key = SqlitePlayResultStore::operationId(*result) + QLatin1Char(' ')
                        + SqlitePlayResultStore::fingerprint(*result);
    auto running = m_running->constFind(key);
    if (running == m_running->constEnd() || running->isFinished()) {
        // Finished entries go when the next save starts: a failed save is simply started again.
        m_running->removeIf([](const auto& entry) { return entry.value().isFinished(); });
        // Removing entries may invalidate the iterator found above, so it is taken anew from the
        // insertion.
        running = m_running->insert(key, SharedTask<PlayResultSaveResult>(saveFor(m_c, std::move(result))));
    }
    return running->get();
}

QCoro::Task<std::vector<AchievementAwardResult>> PlayResultService::resumePendingAwards(ScoreSnapshotContext context,
                                                                                       Guard guard) const
{
    return resumeFor(m_c, std::move(context), std::move(guard));
}

QCoro::Task<PlayResultSaveResult> PlayResultService::saveFor(std::shared_ptr<const Collaborators> c,
                                                             std::shared_ptr<const GameResult> result)
{
    if (!result)
        throw ScoringStateError(QStringLiteral("Result saving requires its original shared score policy."));
    const std::optional<ScoreSnapshotContext> capturedContext = result->scoreContext;
    const std::optional<ScoreConsumerOperation> operation = result->scoreOperation;
    const UserAccessProfile profile = c->profile ? c->profile() : UserAccessProfile();

    // Addresses are compared, not contents: progression and awards must be built on this very
    // policy object, and an equal copy is refused.
    const ScoreConsumerPolicy* shared = c->policy.get();
    if (!capturedContext || !shared || !c->progression || !c->awards
        || sharedPolicyOf(c->progression->policySource()) != shared || sharedPolicyOf(c->awards->policySource()) != shared)
        throw ScoringStateError(QStringLiteral("Result saving requires its original shared score policy."));
    const ScoreSnapshotContext context = *capturedContext;
    const ScoreConsumerPolicy policy = *shared;
    const std::optional<QString> owner = ownerOf(profile);

    const Guard guard = [policy, context, owner] {
        policy.requireContext(context);
        if (owner != context.accountId)
            throw StaleScoreSnapshot();
        // The owner records on disk, not only this process's idea of them: another process that
        // switched owners must not receive this result in the new owner's tables.
        LocalUserDataOwnerStorage::requireRecordedOwner(owner);
    };
    // The stricter guard, used on the path that writes a new result. The plain guard serves work
    // on a result already stored, which may outlive its operation.
    const Guard operationGuard = [guard, policy, operation] {
        guard();
        if (operation)
            policy.requireOperation(*operation);
    };
    guard();

    // The repositories must sit on the same database object as the store, so that one transaction
    // can cover score, skills and context progress. A repository of another kind gives null here
    // and fails the comparison.
    const UserDatabase* database = c->store ? &c->store->userDatabase() : nullptr;
    if (!database || databaseOf<SqliteGameScoreRepository>(c->gameScores) != database
        || databaseOf<SqliteLanguageSkillRepository>(c->progression->languageSkills()) != database
        || databaseOf<SqliteContextProgressRepository>(c->progression->contextProgress()) != database)
        throw ScoringStateError(QStringLiteral("Result transaction requires one native user database."));

    // An outdated operation is only noted for now, because the result may already be stored and
    // can then still be returned. An operation from a different context is refused at once.
    bool operationCurrent = true;
    if (operation) {
        if (!(operation->context() == context))
            throw StaleScoreSnapshot();
        try {
            policy.requireOperation(*operation);
        } catch (const StaleScoreSnapshot&) {
            operationCurrent = false;
        }
    }

    const std::optional<PlayResultCommit> stored = co_await c->store->findCommitted(result, guard);
    guard();
    const ScoreVersion currentVersion = policy.operationIdentity().version();
    // A result stored under another scoring version, or whose operation has expired, is not scored
    // again. Its frozen awards are completed if it has them, and the stored progression is
    // returned without a live award evaluation or the resultSaved callback.
    if (stored && (!operationCurrent || stored->scoringVersion != currentVersion)) {
        if (stored->awards)
            co_await c->store->completeAwards(result, guard);
        guard();
        co_return PlayResultSaveResult{stored->progression};
    }
    // With nothing stored, an expired operation would have to write a new result, so the save
    // stops here.
    if (!stored && !operationCurrent)
        throw StaleScoreSnapshot();

    ProgressionApplicationResult progression;
    bool frozenAwards = false;
    if (stored) {
        // A repeated save skips the write and goes straight to the awards, which is how a save
        // that failed after its commit gets finished.
        progression = stored->progression;
        frozenAwards = stored->awards.has_value();
    } else {
        const std::shared_ptr<ScoringSessionBuffer> buffer = result->scoring;
        if (buffer)
            co_await buffer->flushLocalProgress();
        operationGuard();
        if (buffer) {
            if (!c->evidence || c->evidence->currentAccountId() != context.accountId)
                throw StaleScoreSnapshot();
            // Each captured piece of evidence needs a recorded owner equal to the context's
            // account. One missing or foreign owner refuses the whole save before any of this
            // evidence is handed on.
            const auto& owners = buffer->captureOwners();
            for (auto it = buffer->capturedEvidence().keyBegin(); it != buffer->capturedEvidence().keyEnd(); ++it) {
                const auto found = owners.constFind(*it);
                if (found == owners.constEnd() || *found != context.accountId)
                    throw StaleScoreSnapshot();
            }
            co_await c->evidence->flushGuarded(*buffer, operationGuard);
            operationGuard();
            // The result must not be committed ahead of its evidence, so anything still pending
            // ends the save with an error that invites a retry.
            if (buffer->hasPending())
                throw ScoringStateError(QStringLiteral("Progress is waiting for local storage. Please retry saving."));
        }

        const std::shared_ptr<const AchievementAwardService> awards = c->awards;
        // The signals are captured before the commit because the commit takes them as input.
        const AchievementSignalSnapshot captured = co_await withStaleRetries<AchievementSignalSnapshot>(
            [awards, profile, context] { return awards->captureSignals(profile, context); }, operationGuard,
            operationGuard);

        PreparedGameProgression prepared = co_await c->progression->prepareGameResult(
            result->activeContributionProfile(), context, result->toProgressionGameResult());
        operationGuard();

        const PlayResultCommit commit = co_await c->store->commit(result, prepared, operationGuard, awards, captured);
        operationGuard();
        progression = commit.progression;
        frozenAwards = commit.awards.has_value();
        // Listeners hear of the progression only from the run whose transaction wrote it, so a
        // commit found already in place is not announced twice.
        if (commit.committedNow)
            c->progression->notifyCommitted(progression);
    }

    operationGuard();
    // Without frozen awards they are evaluated live, with retries when the scores go stale;
    // otherwise the set stored with the commit is completed.
    if (!frozenAwards) {
        const std::shared_ptr<const AchievementAwardService> awards = c->awards;
        co_await withStaleRetries<AchievementAwardResult>(
            [awards, profile, context] { return awards->evaluateAndAward(profile, context); }, operationGuard,
            operationGuard);
    } else {
        co_await c->store->completeAwards(result, guard);
    }
    operationGuard();
    // Reached for a new result and also for a repeated save that is still current, so the callback
    // may run more than once for one result.
    if (c->resultSaved)
        c->resultSaved();
    co_return PlayResultSaveResult{progression};
}

QCoro::Task<std::vector<AchievementAwardResult>> PlayResultService::resumeFor(std::shared_ptr<const Collaborators> c,
                                                                             ScoreSnapshotContext context, Guard guard)
{
    if (!c->policy || !c->store)
        throw ScoringStateError(QStringLiteral("Result saving requires its original shared score policy."));
    const ScoreConsumerPolicy policy = *c->policy;
    const std::optional<QString> owner = ownerOf(c->profile ? c->profile() : UserAccessProfile());
    // The caller's guard is optional and goes first. No operation is checked, since recovery
    // belongs to an account and context rather than to one game's result.
    const Guard recovery = [guard, policy, context, owner] {
        if (guard)
            guard();
        policy.requireContext(context);
        if (owner != context.accountId)
            throw StaleScoreSnapshot();
    };
    recovery();
    co_return co_await c->store->resumePendingAwards(context.accountId, recovery);
}

} // namespace zyv
