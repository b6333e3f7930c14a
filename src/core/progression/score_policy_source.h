#pragma once

#include "core/progression/scoring_v2/score_consumer_policy.h"

#include <functional>
#include <memory>
#include <optional>

namespace zyv {

// The shared score policy as it stands now: services read it at the start of each operation,
// since the policy is replaced whenever the owner or the lease moves. An empty function, or one
// that gives none, means no policy.
using ScoreConsumerPolicySource = std::function<std::optional<ScoreConsumerPolicy>()>;

// A source that always gives one shared policy object. Services built on the same object can be
// told apart from services that merely hold an equal policy (sharedPolicyOf).
struct SharedScorePolicy {
    std::shared_ptr<const ScoreConsumerPolicy> policy;

    std::optional<ScoreConsumerPolicy> operator()() const
    {
        return policy ? std::optional<ScoreConsumerPolicy>(*policy) : std::nullopt;
    }
};

// The object behind a SharedScorePolicy source; none for any other source.
inline const ScoreConsumerPolicy* sharedPolicyOf(const ScoreConsumerPolicySource& source)
{
    const auto* shared = source.target<SharedScorePolicy>();
    return shared ? shared->policy.get() : nullptr;
}

inline std::optional<ScoreConsumerPolicy> currentPolicy(const ScoreConsumerPolicySource& source)
{
    return source ? source() : std::nullopt;
}

} // namespace zyv
