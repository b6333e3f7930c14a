/*
 * Stores placement results as language skill rows and, when a consumer policy is set, ties them to
 * the recorded answers. Without a policy the rows are written directly. With one, buffered answers
 * are flushed first, only legacy fields get rows, focus practice is reset, and the policy's fresh
 * view is returned. The score context is fixed at the start and checked again around writes and
 * after waits, so that work begun for one state is not finished under another. Rows are saved one
 * by one, and a repeat for the same session skips those already stored.
 */
#include "features/play/placement/placement_score_application_service.h"

#include "core/progression/completed_focus_practice.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/time/utc_time.h"

namespace zyv {

// The database is held by reference and must outlive the service, and the service must outlive its
// running tasks, whose guards use it. The callback, the repository and the policy may each be
// empty.
PlacementScoreApplicationService::PlacementScoreApplicationService(UserDatabase& database,
                                                                   std::function<void()> onChanged,
                                                                   std::shared_ptr<ScoreSnapshotRepository> snapshots,
                                                                   std::shared_ptr<const ScoreConsumerPolicy> policy)
    : m_database(database), m_onChanged(std::move(onChanged)), m_snapshots(std::move(snapshots)), m_policy(std::move(policy))
{
}

// The policy's repository comes first, so that context checks and invalidation reach the one the
// policy works with.
std::shared_ptr<ScoreSnapshotRepository> PlacementScoreApplicationService::repository() const
{
    if (m_policy && m_policy->snapshots())
        return m_policy->snapshots();
    return m_snapshots;
}

// A context passed in wins, which lets a caller hold on to one taken earlier. With neither a
// context nor a repository the result is empty, and checkContext then has nothing to compare.
std::optional<ScoreSnapshotContext>
PlacementScoreApplicationService::fixContext(const std::optional<ScoreSnapshotContext>& given) const
{
    if (given)
        return given;
    if (const auto repo = repository())
        return repo->currentContext();
    return std::nullopt;
}

// Returns nothing, so a mismatch can stop the work only as an exception from the calls below.
void PlacementScoreApplicationService::checkContext(const std::optional<ScoreSnapshotContext>& context) const
{
    if (!context)
        return;
    if (const auto repo = repository())
        repo->requireContext(*context);
    if (m_policy)
        m_policy->requireContext(*context);
}

// Returns only rows actually written, each with its previous value; a repeated call for the same
// session gives an empty list and no notification.
std::vector<PlacementScoreChange>
PlacementScoreApplicationService::writeRows(const std::vector<PlacementScoreApplication>& applications,
                                            const std::function<void()>& guard)
{
    std::vector<PlacementScoreChange> changes;
    if (applications.empty())
        return changes;
    const auto repo = repository();
    SqliteLanguageSkillRepository skills(m_database);
    const UtcTime now = UtcTime::now();   // one time for every row of this call
    for (const auto& application : applications) {
        guard();
        const auto previous = skills.languageSkill(application.language, application.result.skill);
        // Already applied under this session: nothing to write again.
        if (previous && previous->lastSessionId == application.result.sessionId)
            continue;
        UserLanguageSkill row;
        row.language = application.language;
        row.skill = application.result.skill;
        row.score = application.result.score;
        row.confidence = application.result.confidence;
        row.sampleCount = application.result.sampleCount;
        row.lastSessionId = application.result.sessionId;
        row.updatedAt = now;
        guard();
        // invalidate must leave the fixed context acceptable, because the guard runs again right
        // after it.
        if (repo) {
            skills.saveLanguageSkillGuarded(row, guard);
            repo->invalidate();
        } else {
            skills.saveLanguageSkill(row);
        }
        guard();
        changes.push_back({application.language, previous, row, application.result.correctCount,
                           application.result.questionCount});
    }
    // One notification for the whole call, after the last row.
    if (!changes.empty() && m_onChanged)
        m_onChanged();
    return changes;
}

QCoro::Task<std::vector<PlacementScoreChange>>
PlacementScoreApplicationService::apply(std::vector<PlacementScoreApplication> applications,
                                        std::optional<ScoreSnapshotContext> context)
{
    // The whole list is checked before the first write, so one field that needs evidence stops the
    // others too.
    if (m_policy)
        for (const auto& application : applications)
            if (!ScoreConsumerPolicy::usesLegacyField(application.result.skill, application.language))
                throw ScoringStateError(QStringLiteral("Use applyCommitted with durable prompt evidence."));
    const auto fixed = fixContext(context);
    checkContext(fixed);
    co_return writeRows(applications, [this, fixed] { checkContext(fixed); });
}

// The order is the point here: answers are stored before the scores that rest on them, and the
// view is read last so that it can reflect both.
QCoro::Task<PlacementScoreApplicationOutcome>
PlacementScoreApplicationService::applyCommitted(std::vector<PlacementScoreApplication> applications,
                                                 ScoringSessionBuffer* buffer, ScoringEvidenceService* evidence,
                                                 std::optional<ScoreSnapshotContext> context,
                                                 std::optional<ScoreConsumerOperation> operation)
{
    const auto fixed = fixContext(context);
    const auto policy = m_policy;
    // Holds copies of the context, the operation and the policy, so each check compares with the
    // state at the start. An operation counts as stale when there is no policy or context, or when
    // its context differs.
    const std::function<void()> guard = [this, fixed, operation, policy] {
        checkContext(fixed);
        if (operation) {
            if (!policy || !fixed || !(operation->context() == *fixed))
                throw StaleScoreSnapshot();
            policy->requireOperation(*operation);
        }
    };
    guard();

    PlacementScoreApplicationOutcome outcome;
    outcome.applications = applications;

    if (!policy) {
        outcome.changes = co_await apply(applications, fixed);
        guard();
        if (const auto repo = repository()) {
            auto snapshot = co_await repo->read();
            guard();
            // Data may have changed while the read was waiting, so the snapshot is checked before
            // it is handed out.
            repo->requireCurrent(snapshot);
            outcome.snapshot = std::move(snapshot);
        }
        co_return outcome;
    }

    if (!evidence)
        throw ScoringStateError(QStringLiteral("Evidence storage is required for v2 placement."));
    // Without a context the expected account is none, and the evidence service must then have none
    // either.
    const std::optional<QString> account = fixed ? fixed->accountId : std::nullopt;
    if (evidence->currentAccountId() != account)
        throw StaleScoreSnapshot();
    // A single answer captured under another account stops the call before anything is flushed.
    if (buffer) {
        for (auto it = buffer->captureOwners().cbegin(); it != buffer->captureOwners().cend(); ++it)
            if (it.value() != account)
                throw StaleScoreSnapshot();
        co_await evidence->flushGuarded(*buffer, guard);
        guard();
        // A flush can return with answers still waiting; no score is applied until they are
        // stored.
        if (buffer->hasPending())
            throw ScoringStateError(QStringLiteral("Placement evidence is waiting for local storage."));
    }

    std::vector<PlacementScoreApplication> legacy;
    for (const auto& application : applications)
        if (ScoreConsumerPolicy::usesLegacyField(application.result.skill, application.language))
            legacy.push_back(application);
    outcome.changes = writeRows(legacy, guard);

    guard();
    bool reset = false;
    m_database.database().transaction([&] {
        guard();
        // Results without samples leave the focus practice of their field untouched.
        for (const auto& application : applications) {
            if (application.result.sampleCount <= 0)
                continue;
            CompletedFocusPractice::resetForPlacement(m_database.database(),
                                                      ScoreFieldKey{application.language, application.result.skill},
                                                      account, application.result.sessionId);
            reset = true;
        }
        // Checked before the callback returns, so that a change of context during the resets
        // raises its exception inside the transaction.
        guard();
    });
    if (const auto repo = repository())
        repo->invalidate();
    // The provisional scores moved through the evidence even when no legacy row was written.
    if (outcome.changes.empty() && reset && m_onChanged)
        m_onChanged();

    // Kept in a local until the guard has passed, so the outcome does not carry a view read under
    // a changed context.
    auto view = co_await policy->read();
    guard();
    outcome.view = std::move(view);
    co_return outcome;
}

} // namespace zyv
