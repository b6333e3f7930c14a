#pragma once

#include "core/progression/scoring_v2/score_snapshot_context.h"

namespace zyv {

// One immutable read of a learner's scores, tied to the identity it was taken under. Readers of
// practice targets check that their results belong to the same context.
struct ScoreSnapshot {
    ScoreSnapshotContext context;
};

} // namespace zyv
