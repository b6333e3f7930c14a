#pragma once

#include "core/progression/scoring_v2/score_field_key.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace zyv {

class VocabularyScoreProjection;
struct LanguageSkillReadModel;
struct ProgressionProfileReadModel;
struct ScoreFieldProjection;

// The retained-evidence part of a snapshot: the projection, or none when the evidence was over
// budget or could not be read.
struct ScoreDiagnostics {
    std::shared_ptr<const VocabularyScoreProjection> projection;

    static ScoreDiagnostics empty() { return {}; }
};

// One immutable read of a learner's scores, tied to the identity it was taken under: the legacy
// skill scores, the context progress and the provisional projection. Copies share one read.
class ScoreSnapshot {
public:
    // A snapshot of the identity alone: an empty profile and no projection.
    explicit ScoreSnapshot(ScoreSnapshotContext context);
    // Throws StaleScoreSnapshot when the diagnostics carry a projection of another context.
    ScoreSnapshot(ScoreSnapshotContext context, ProgressionProfileReadModel profile, ScoreDiagnostics diagnostics);

    const ScoreSnapshotContext& context() const { return m_context; }
    const ProgressionProfileReadModel& progressionProfile() const { return *m_profile; }
    const ScoreDiagnostics& diagnostics() const { return m_diagnostics; }

    // The stored legacy score of the field; a ScoringStateError when the profile lacks the entry
    // or holds it twice.
    const LanguageSkillReadModel& legacyField(BiblicalLanguage language, LanguageSkill skill) const;
    // The projected field; unassessed when the projection lacks it, unavailable without projection.
    const ScoreFieldProjection& provisionalField(BiblicalLanguage language, LanguageSkill skill) const;
    // The field to practise next: the lowest score (unscored first), ties to the lower language.
    std::optional<ScoreFieldKey> provisionalRecommendation() const;

private:
    friend class ScoreSnapshotRepository;

    // Which repository produced the snapshot and at which generation its read began.
    struct Stamp {
        uint64_t repository = 0;
        int64_t generation = 0;
    };

    ScoreSnapshotContext m_context;
    std::shared_ptr<const ProgressionProfileReadModel> m_profile;
    ScoreDiagnostics m_diagnostics;
    std::optional<Stamp> m_stamp;
};

} // namespace zyv
