#pragma once

#include "core/progression/scoring_v2/score_field_key.h"
#include "core/progression/scoring_v2/score_operation_identity.h"
#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>

namespace zyv {

class PracticeTargetVector;
class ScoreSnapshotRepository;
class ScoreConsumerOperation;
class ScoreConsumerView;
struct ScoreFieldProjection;

// Shown when a consumer needs provisional scores that cannot be read now.
class ScoreConsumerUnavailable : public UserFacingError {
public:
    ScoreConsumerUnavailable();
};

// The one gate through which consumers read scores and prove their work still current. A policy
// is bound to the context that was current when it was made: after a lease rotation it rejects
// every context, the new one included, and the consumer reads the policy again.
class ScoreConsumerPolicy {
public:
    ScoreConsumerPolicy(std::shared_ptr<ScoreSnapshotRepository> snapshots, ScoreSnapshotContext context);

    // A view of a fresh snapshot. StaleScoreSnapshot when the policy's context is not current.
    QCoro::Task<ScoreConsumerView> read() const;
    // StaleScoreSnapshot unless the snapshot is current under this policy.
    ScoreConsumerView resolve(const ScoreSnapshot& snapshot) const;
    // StaleScoreSnapshot unless the context is current and the policy's own.
    void requireContext(const ScoreSnapshotContext& context) const;

    ScoreOperationIdentity operationIdentity() const { return ScoreOperationIdentity::vocabularyFixture(); }
    ScoreConsumerOperation captureOperation() const;
    // StaleScoreSnapshot unless the operation is current, of the same repository and identity.
    void requireOperation(const ScoreConsumerOperation& operation) const;

    // True for Aramaic and Greek comprehension, which still read the stored legacy score.
    static bool usesLegacyField(LanguageSkill skill, BiblicalLanguage language);

    const ScoreSnapshotContext& context() const { return m_context; }
    const std::shared_ptr<ScoreSnapshotRepository>& snapshots() const { return m_snapshots; }

private:
    static QCoro::Task<ScoreConsumerView> readFor(ScoreConsumerPolicy policy);

    std::shared_ptr<ScoreSnapshotRepository> m_snapshots;
    ScoreSnapshotContext m_context;
};

// An operation captured under a policy, for work that spans awaits (a game route, a session).
class ScoreConsumerOperation {
public:
    ScoreConsumerOperation(ScoreConsumerPolicy policy, ScoreSnapshotContext context, ScoreOperationIdentity identity);

    const ScoreConsumerPolicy& policy() const { return m_policy; }
    const ScoreSnapshotContext& context() const { return m_context; }
    const ScoreOperationIdentity& identity() const { return m_identity; }

    // StaleScoreSnapshot once the operation's context is no longer current under its policy.
    void requireCurrent() const;

private:
    ScoreConsumerPolicy m_policy;
    ScoreSnapshotContext m_context;
    ScoreOperationIdentity m_identity;
};

// A snapshot read through a policy. Every operation checks first that the snapshot is still
// current, so a stale view fails with StaleScoreSnapshot.
class ScoreConsumerView {
public:
    ScoreConsumerView(ScoreConsumerPolicy policy, ScoreSnapshot snapshot);

    const ScoreConsumerPolicy& policy() const { return m_policy; }
    const ScoreSnapshot& snapshot() const { return m_snapshot; }

    const ScoreConsumerView& requireCurrent() const;
    ScoreFieldProjection field(BiblicalLanguage language, LanguageSkill skill) const;
    // ScoreConsumerUnavailable when the snapshot has no projection.
    PracticeTargetVector requirePracticeTargets() const;
    // The projection's targets, none when the snapshot has no projection (a failed read): play
    // then goes on at the scope's difficulty.
    std::optional<PracticeTargetVector> practiceTargets() const;
    // Each provisional field with a score, rounded onto 0..999.
    ScoreFieldMap<int> achievementScores() const;
    QSet<QString> proficiencyAwardIds() const;

private:
    ScoreConsumerPolicy m_policy;
    ScoreSnapshot m_snapshot;
};

} // namespace zyv
