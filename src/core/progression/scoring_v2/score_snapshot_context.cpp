#include "core/progression/scoring_v2/score_snapshot_context.h"

namespace zyv {

size_t qHash(const ScoreSnapshotContext& context, size_t seed)
{
    // A guest hashes apart from an account whose id is the empty text.
    const size_t account = context.accountId ? ::qHash(*context.accountId, 1) : 0;
    return qHashMulti(seed, account, context.lease, QLatin1String(ScoreSnapshotContext::kEpoch));
}

} // namespace zyv
