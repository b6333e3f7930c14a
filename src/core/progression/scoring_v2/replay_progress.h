#pragma once

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/score_projection.h"
#include "platform/json/json.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

// Where a replay stands after a prefix of the history in replay order: everything the replay of
// the rest needs, so that a checkpoint plus the attempts after it gives what one replay of them all
// gives. Attempt and question ids are unique columns of the attempt table and later attempts must
// carry later device sequences, so the replay's per-attempt duplicate tables need not be kept.
struct ReplayProgress {
    int retainedAttempts = 0;
    int eligibleResponses = 0;
    int verifiedCeilingResponses = 0;
    std::optional<QString> deviceId;   // the one device of every record so far
    int64_t lastSequence = 0;          // its highest device sequence
    QSet<QString> seenUnits;
    ScoreFieldMap<FieldPracticeTarget> targets;   // every field met, empty windows too
    VocabularyProjectionAccumulator accumulator;

    // The targets a replay hands out: those with a non-empty window.
    ScoreFieldMap<FieldPracticeTarget> keptTargets() const;
    PracticeTargetReconstruction reconstruction() const
    {
        return {retainedAttempts, eligibleResponses, verifiedCeilingResponses};
    }
    VocabularyScoreProjection freeze(const ScoreSnapshotContext& context, int retainedAttempts, int64_t retainedBytes) const;

    // Deterministic JSON (sets sorted); fromJson throws ScoringFormatError for anything doubtful.
    json toJson() const;
    static ReplayProgress fromJson(const json& value);
};

} // namespace zyv
