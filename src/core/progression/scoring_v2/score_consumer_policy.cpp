/*
 * Guards score reads by tying each one to the context its policy was made with. A read fetches a
 * snapshot from the repository, resolve checks it and wraps it in a view, and the view repeats
 * that check through its own copy of the policy before handing out scores. Operations carry a
 * captured context and identity in the same way, for requireOperation to compare later. Work that
 * has gone stale ends in StaleScoreSnapshot.
 */
#include "core/progression/scoring_v2/score_consumer_policy.h"

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"

namespace zyv {

ScoreConsumerUnavailable::ScoreConsumerUnavailable()
    : UserFacingError(QStringLiteral("Your scores are temporarily unavailable. Retry after account data has loaded."))
{
}

ScoreConsumerPolicy::ScoreConsumerPolicy(std::shared_ptr<ScoreSnapshotRepository> snapshots,
                                         ScoreSnapshotContext context)
    : m_snapshots(std::move(snapshots)), m_context(std::move(context))
{
}

// Both checks are needed: after a rotation the old context fails in the repository, and the new
// one fails the comparison with the policy's own.
void ScoreConsumerPolicy::requireContext(const ScoreSnapshotContext& context) const
{
    m_snapshots->requireContext(context);
    if (!(context == m_context))
        throw StaleScoreSnapshot();
}

QCoro::Task<ScoreConsumerView> ScoreConsumerPolicy::read() const
{
    return readFor(*this);
}

// Static and by value on purpose: the coroutine frame holds its own policy, so the read survives
// the policy it was called on. A member coroutine would keep only a pointer to it across the
// await.
QCoro::Task<ScoreConsumerView> ScoreConsumerPolicy::readFor(ScoreConsumerPolicy policy)
{
    const ScoreSnapshotContext context = policy.m_snapshots->currentContext();
    policy.requireContext(context);
    const ScoreSnapshot snapshot = co_await policy.m_snapshots->read(0);
    // Checked again because the context may have changed while the read was suspended.
    policy.requireContext(context);
    co_return policy.resolve(snapshot);
}

ScoreConsumerView ScoreConsumerPolicy::resolve(const ScoreSnapshot& snapshot) const
{
    requireContext(snapshot.context());
    m_snapshots->requireCurrent(snapshot);
    return ScoreConsumerView(*this, snapshot);
}

ScoreConsumerOperation ScoreConsumerPolicy::captureOperation() const
{
    ScoreSnapshotContext context = m_snapshots->currentContext();
    requireContext(context);
    return ScoreConsumerOperation(*this, std::move(context), operationIdentity());
}

void ScoreConsumerPolicy::requireOperation(const ScoreConsumerOperation& operation) const
{
    requireContext(operation.context());
    operation.requireCurrent();
    // Repositories are compared by pointer, so an operation from another repository is refused
    // even when its context is equal.
    if (operation.policy().m_snapshots != m_snapshots || !(operation.identity() == operationIdentity()))
        throw StaleScoreSnapshot();
}

bool ScoreConsumerPolicy::usesLegacyField(LanguageSkill skill, BiblicalLanguage language)
{
    return skill == LanguageSkill::comprehension && language != BiblicalLanguage::hebrew;
}

ScoreConsumerOperation::ScoreConsumerOperation(ScoreConsumerPolicy policy, ScoreSnapshotContext context,
                                               ScoreOperationIdentity identity)
    : m_policy(std::move(policy)), m_context(std::move(context)), m_identity(std::move(identity))
{
}

void ScoreConsumerOperation::requireCurrent() const { m_policy.requireContext(m_context); }

ScoreConsumerView::ScoreConsumerView(ScoreConsumerPolicy policy, ScoreSnapshot snapshot)
    : m_policy(std::move(policy)), m_snapshot(std::move(snapshot))
{
}

const ScoreConsumerView& ScoreConsumerView::requireCurrent() const
{
    // Called for its checks alone; the view it returns is dropped.
    m_policy.resolve(m_snapshot);
    return *this;
}

ScoreFieldProjection ScoreConsumerView::field(BiblicalLanguage language, LanguageSkill skill) const
{
    requireCurrent();
    return m_snapshot.provisionalField(language, skill);
}

PracticeTargetVector ScoreConsumerView::requirePracticeTargets() const
{
    requireCurrent();
    const auto& projection = m_snapshot.diagnostics().projection;
    if (!projection)
        throw ScoreConsumerUnavailable();
    return projection->targets(m_snapshot);
}

std::optional<PracticeTargetVector> ScoreConsumerView::practiceTargets() const
{
    requireCurrent();
    // Differs from requirePracticeTargets only in giving none for a missing projection; a stale
    // view still throws.
    if (const auto& projection = m_snapshot.diagnostics().projection)
        return projection->targets(m_snapshot);
    return std::nullopt;
}

ScoreFieldMap<int> ScoreConsumerView::achievementScores() const
{
    requireCurrent();
    ScoreFieldMap<int> scores;
    if (const auto& projection = m_snapshot.diagnostics().projection) {
        for (const auto& [key, field] : projection->fieldProjections()) {
            // Tests whether a score is present, not its value: a score of 0 is kept, while a field
            // without one is left out instead of being reported as 0.
            if (const std::optional<double> score = field.score())
                scores.insert(key, ScoreConversionV2::round(*score));
        }
    }
    return scores;
}

QSet<QString> ScoreConsumerView::proficiencyAwardIds() const
{
    requireCurrent();
    return {};
}

} // namespace zyv
