#pragma once

#include "core/progression/scoring_v2/score_consumer_policy.h"

#include <functional>
#include <optional>

namespace zyv {

// The shared score policy as it stands now: services read it at the start of each operation,
// since the policy is replaced whenever the owner or the lease moves. An empty function, or one
// that gives none, means no policy.
using ScoreConsumerPolicySource = std::function<std::optional<ScoreConsumerPolicy>()>;

inline std::optional<ScoreConsumerPolicy> currentPolicy(const ScoreConsumerPolicySource& source)
{
    return source ? source() : std::nullopt;
}

} // namespace zyv
