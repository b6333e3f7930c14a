/*
 * Registers the chain that turns a finished game into saved scores and awards. The award and
 * progression services are built first, and the result service holds both along with the same
 * score policy object. A commit raises the refresh signal, which the score snapshot lifecycle
 * listens to, so saving a result leads on to a new policy and a new set of these services. A
 * separate recovery object resumes awards left pending, through whichever result service is
 * current when it runs.
 */
#include "app/pending_award_recovery.h"
#include "app/registration/service_registration.h"

#include "core/achievements/achievement_award_service.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/progression_score_service.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/suggestions/suggestion_repository.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/services/play_result_service.h"
#include "features/play/services/sqlite_play_result_store.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerPlayResultServices(ServiceContainer& c)
{
    // All three are rebuilt with every new policy and hold that one object, which the result
    // service checks before it saves.
    c.addDerived<AchievementAwardService, AchievementRepository, LanguageSkillRepository, GameScoreRepository,
                 LessonProgressRepository, ContextProgressRepository, SuggestionRepository, ScoreConsumerPolicy>(
        entries::kAchievementAwardService, [](ServiceContainer& s) {
            // The six repositories are shared pointers, so an award service that is still in use
            // after being replaced keeps them alive. They are grouped by position, and their order
            // must match the fields of Repositories.
            return std::make_shared<AchievementAwardService>(
                AchievementAwardService::Repositories{
                    s.getShared<AchievementRepository>(), s.getShared<LanguageSkillRepository>(),
                    s.getShared<GameScoreRepository>(), s.getShared<LessonProgressRepository>(),
                    s.getShared<ContextProgressRepository>(), s.getShared<SuggestionRepository>()},
                SharedScorePolicy{s.getShared<ScoreConsumerPolicy>()});
        });
    c.addDerived<ProgressionScoreService, LanguageSkillRepository, ContextProgressRepository, ScoreConsumerPolicy>(
        entries::kProgressionScoreService, [](ServiceContainer& s) {
            ProgressionScoreOptions options;
            options.rates = {0.12, 0.28, 500};
            ProgressionRefreshSignal* refresh = &s.get<ProgressionRefreshSignal>();
            // The signal is held by plain pointer and belongs to the container, so it must outlive
            // this service. It is one of the lifecycle's score sources, which is how a commit
            // makes earlier snapshots stale.
            options.onCommitted = [refresh] { refresh->committed(); };
            options.policy = SharedScorePolicy{s.getShared<ScoreConsumerPolicy>()};
            return std::make_shared<ProgressionScoreService>(s.getShared<LanguageSkillRepository>(),
                                                             s.getShared<ContextProgressRepository>(), options);
        });
    // The access profile is in the type list although the factory does not fetch it: a changed
    // profile is meant to replace the result service too.
    c.addDerived<PlayResultService, GameScoreRepository, ProgressionScoreService, AchievementAwardService,
                 UserAccessProfile, ScoreConsumerPolicy>(entries::kPlayResultService, [](ServiceContainer& s) {
        UserProfileController* profiles = &s.get<UserProfileController>();
        PlayResultService::Collaborators collaborators;
        collaborators.gameScores = s.getShared<GameScoreRepository>();
        collaborators.progression = s.getShared<ProgressionScoreService>();
        collaborators.awards = s.getShared<AchievementAwardService>();
        // The profile is asked for at each call, so the service sees the profile of that moment,
        // not the one from when it was built.
        collaborators.profile = [profiles] { return profiles->profile(); };
        collaborators.evidence = &s.get<ScoringEvidenceService>();
        collaborators.policy = s.getShared<ScoreConsumerPolicy>();
        // The store is made here and is not registered, so each rebuilt result service gets its
        // own over the same user database.
        collaborators.store = std::make_shared<SqlitePlayResultStore>(s.get<UserDatabase>());
        return std::make_shared<PlayResultService>(std::move(collaborators));
    });
    c.addEager<PendingAwardRecovery>(
        entries::kPendingAwardRecovery,
        [](ServiceContainer& s) {
            ServiceContainer* services = &s;
            // The result service is read at each run: it is rebuilt with every new policy.
            return std::make_shared<PendingAwardRecovery>(
                s.get<ScoreSnapshotLifecycle>(),
                [services](ScoreSnapshotContext context, std::function<void()> requireCurrent) -> QCoro::Task<> {
                    // The captured pointer is read before the coroutine first suspends; after that
                    // it needs only its own frame. The local shared pointer keeps this result
                    // service alive until its awards are finished, even if a new policy replaces
                    // it in the container meanwhile.
                    std::shared_ptr<PlayResultService> results = services->getShared<PlayResultService>();
                    co_await results->resumePendingAwards(std::move(context), std::move(requireCurrent));
                });
        },
        [](PendingAwardRecovery& recovery) { recovery.dispose(); });
}

} // namespace zyv
