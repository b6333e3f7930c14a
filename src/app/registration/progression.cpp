/*
 * Registers the path from saved answers and results to the scores that the rest of the application
 * may use. The evidence service and the refresh signal report changes, the snapshot lifecycle
 * listens to both, and the snapshot repository and consumer policy are derived from the lifecycle.
 * The read model repository supplies the lifecycle with stored figures. A sync service exchanges
 * evidence with the server for the account signed in at the time of the call.
 */
#include "app/registration/service_registration.h"

#include "core/auth/user_profile_controller.h"
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_diagnostics.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "platform/http/zyv_api_config.h"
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
    c.addDerived<ProgressionReadModelRepository, LanguageSkillRepository, ContextProgressRepository,
                 ContextAchievementRepository, GameScoreRepository>(
        entries::kProgressionReadModelRepository, [](ServiceContainer& s) {
            // These four repositories match the type list above, so the read models are rebuilt
            // with the repositories they hold. Shared pointers keep the older set alive for a
            // reader that has not finished.
            return std::make_shared<ProgressionReadModelRepository>(
                s.getShared<LanguageSkillRepository>(), s.getShared<ContextProgressRepository>(),
                s.getShared<ContextAchievementRepository>(), s.getShared<GameScoreRepository>());
        });
    c.addNotifying<ScoreSnapshotLifecycle>(entries::kScoreSnapshotLifecycle, [](ServiceContainer& s) {
        auto& db = s.get<UserDatabase>();
        auto& profile = s.get<UserProfileController>();
        // Both sources: a committed result and every saved answer make earlier snapshots stale.
        std::vector<ChangeNotifier*> scoreSources{&s.get<ProgressionRefreshSignal>(), &s.get<ScoringEvidenceService>()};
        auto diagnostics = std::make_shared<SqliteScoreSnapshotDiagnostics>(db);
        // A stored checkpoint found not to match its attempts was rebuilt: figures read from it go stale.
        diagnostics->setCheckpointRebuilt([refresh = QPointer<ProgressionRefreshSignal>(&s.get<ProgressionRefreshSignal>())] {
            // The QPointer becomes null when the signal is destroyed, so a rebuild reported late
            // does nothing. A plain pointer would dangle here, because the diagnostics object can
            // outlive the signal.
            if (refresh)
                refresh->committed();
        });
        // The reader is handed over after the rebuild callback has been set, so a checkpoint
        // rebuilt during the lifecycle's first read is already reported.
        ScoreSnapshotLifecycle::SnapshotReads reads{s.getShared<ProgressionReadModelRepository>(), diagnostics->reader()};
        // The lifecycle gets the profile controller as well as the score sources, and the sources
        // are plain pointers to objects owned by the container, which must stay alive while it
        // listens.
        return std::make_shared<ScoreSnapshotLifecycle>(profile, std::move(scoreSources), db, std::move(reads));
    });
    c.addNotifying<ScoringEvidenceSyncService>(entries::kScoringEvidenceSyncService, [](ServiceContainer& s) {
        // The signed-in account and the lifecycle are read at each call.
        UserProfileController* profiles = &s.get<UserProfileController>();
        ServiceContainer* services = &s;
        // Credentials are worked out from the user id at the time of the call, so a changed
        // account is picked up without a new service. The lifecycle is looked up with find, whose
        // result may be null, so it need not exist when this service is built.
        return std::make_shared<ScoringEvidenceSyncService>(
            s.get<UserDatabase>(), HttpScoringTransport(s.get<ZYVApiConfig>()),
            [profiles] { return ScoringEvidenceSyncService::credentials(profiles->profile().userId); },
            [services] { return services->find<ScoreSnapshotLifecycle>(); });
    });
    // The last function compares by address: while the lifecycle hands out the same repository,
    // the derived service counts as unchanged. The policy below has no such comparison and is made
    // anew.
    c.addDerived<ScoreSnapshotRepository, ScoreSnapshotLifecycle>(
        entries::kScoreSnapshotRepository,
        [](ServiceContainer& s) { return s.get<ScoreSnapshotLifecycle>().snapshotsShared(); },
        [](const ScoreSnapshotRepository& a, const ScoreSnapshotRepository& b) { return &a == &b; });
    // A new policy at every change of the lifecycle: a consumer holding an older one must read again.
    c.addDerived<ScoreConsumerPolicy, ScoreSnapshotLifecycle>(entries::kScoreConsumerPolicy, [](ServiceContainer& s) {
        auto& lifecycle = s.get<ScoreSnapshotLifecycle>();
        // Snapshot repository and context are read from the lifecycle together, so a policy
        // describes one moment. A later context reaches consumers only through a new policy.
        return std::make_shared<ScoreConsumerPolicy>(lifecycle.snapshotsShared(), lifecycle.context());
    });
}

} // namespace zyv
