#include "app/registration/service_registration.h"

#include "core/auth/user_profile_controller.h"
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerProgressionServices(ServiceContainer& c)
{
    addUserDatabaseRepository<ContextProgressRepository, SqliteContextProgressRepository>(
        c, entries::kContextProgressRepository);
    addUserDatabaseRepository<ContextAchievementRepository, SqliteContextAchievementRepository>(
        c, entries::kContextAchievementRepository);
    c.addNotifying<ProgressionRefreshSignal>(entries::kProgressionRefreshSignal, [](ServiceContainer&) {
        return std::make_shared<ProgressionRefreshSignal>();
    });
    c.addNotifying<ScoringEvidenceService>(entries::kScoringEvidenceService, [](ServiceContainer& s) {
        // The owner is read at every call: a sign-in or sign-out between capture and save is seen.
        UserProfileController* profiles = &s.get<UserProfileController>();
        return std::make_shared<ScoringEvidenceService>([profiles] { return profiles->profile().userId; },
                                                        s.get<UserDatabase>());
    });
    c.addNotifying<ScoreSnapshotLifecycle>(entries::kScoreSnapshotLifecycle, [](ServiceContainer& s) {
        auto& db = s.get<UserDatabase>();
        auto& profile = s.get<UserProfileController>();
        std::vector<ChangeNotifier*> scoreSources{&s.get<ProgressionRefreshSignal>()};
        return std::make_shared<ScoreSnapshotLifecycle>(profile, std::move(scoreSources), db);
    });
    c.addDerived<ScoreSnapshotRepository, ScoreSnapshotLifecycle>(
        entries::kScoreSnapshotRepository,
        [](ServiceContainer& s) { return s.get<ScoreSnapshotLifecycle>().snapshotsShared(); },
        [](const ScoreSnapshotRepository& a, const ScoreSnapshotRepository& b) { return &a == &b; });
}

} // namespace zyv
