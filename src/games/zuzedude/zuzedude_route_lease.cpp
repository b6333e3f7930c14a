/*
 * Collects what a GameRouteLease needs from the service container: the notifiers, the score
 * repository with its current context, a captured score operation, and the learner as of now. Each
 * service may be absent, and its part of the lease is then left out, null or empty.
 */
#include "games/zuzedude/zuzedude_route_lease.h"

#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_route_lease.h"
#include "ui/service_container.h"

namespace zyv {

std::unique_ptr<GameRouteLease> makeZuzedudeRouteLease(ServiceContainer& services)
{
    auto* profiles = services.find<UserProfileController>();
    std::vector<ChangeNotifier*> listenables;
    if (profiles)
        listenables.push_back(profiles);
    if (services.isRegistered<ScoreSnapshotLifecycle>())
        if (auto* lifecycle = services.find<ScoreSnapshotLifecycle>())
            listenables.push_back(lifecycle);
    std::shared_ptr<ScoreSnapshotRepository> snapshots;
    std::optional<ScoreSnapshotContext> context;
    std::optional<ScoreConsumerOperation> operation;
    try {
        if (services.isRegistered<ScoreSnapshotRepository>()) {
            snapshots = services.getShared<ScoreSnapshotRepository>();
            // snapshots is already set if this throws, and the handler below tells that case by
            // the missing context. The policy step is then skipped too, so operation stays empty.
            context = snapshots->currentContext();
        }
        if (auto* policy = services.isRegistered<ScoreConsumerPolicy>() ? services.find<ScoreConsumerPolicy>() : nullptr)
            operation = policy->captureOperation();
    } catch (const StaleScoreSnapshot&) {
        // A repository already disposed: the lease finds itself stale at its first check.
        if (snapshots && !context)
            context = ScoreSnapshotContext{};
    }
    // Fixed once here, while the lambda below reads the learner afresh at each call through a raw
    // pointer, so the profile controller has to outlive the lease.
    const std::optional<QString> owner = profiles ? GameRouteLease::ownerOf(*profiles) : std::nullopt;
    return std::make_unique<GameRouteLease>(
        std::move(listenables),
        [profiles]() -> std::optional<QString> { return profiles ? GameRouteLease::ownerOf(*profiles) : std::nullopt; },
        [] {}, owner, std::move(snapshots), std::move(context), std::move(operation));
}

} // namespace zyv
