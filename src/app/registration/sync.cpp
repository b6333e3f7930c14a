/*
 * Registers the practice-target reader, the user data backup, and the services and coordinators
 * that sync scores, lesson progress, suggestions and user data. The three remote sync services
 * read the server's configuration, share one status store and are given the snapshot lifecycle.
 * News of changed progress goes back to the application through the callback made by
 * progressionCommitted, which fires the refresh signal.
 */
#include "app/registration/service_registration.h"

#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/sqlite_practice_targets.h"
#include "core/sync/scoring_evidence_sync_service.h"
#include "core/sync/game_score_sync_service.h"
#include "core/sync/lesson_progress_sync_coordinator.h"
#include "core/sync/lesson_progress_sync_service.h"
#include "core/sync/remote_user_data_sync_service.h"
#include "core/sync/suggestion_sync_coordinator.h"
#include "core/sync/sync_status_store.h"
#include "core/sync/user_data_sync_coordinator.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <QPointer>

#include <chrono>

namespace zyv {

namespace {
// What the syncs call after they changed local progress: the progression refresh signal.
std::function<void()> progressionCommitted(ServiceContainer& s)
{
    // The signal is looked up once, when a service's factory asks for the callback. The QPointer
    // turns null when the signal object is destroyed, so a sync that ends later than the signal
    // calls nothing, and the callback does not keep the signal alive.
    QPointer<ProgressionRefreshSignal> signal(&s.get<ProgressionRefreshSignal>());
    return [signal] {
        if (signal)
            signal->committed();
    };
}
} // namespace

void registerPracticeTargets(ServiceContainer& c)
{
    c.addDerived<SqlitePracticeTargets, ScoreSnapshotRepository>(entries::kSqlitePracticeTargets, [](ServiceContainer& s) {
        // The reader shares ownership of the snapshot repository, but the database is handed over
        // without ownership and must stay alive as long as the reader uses it.
        return std::make_shared<SqlitePracticeTargets>(s.get<UserDatabase>(), s.getShared<ScoreSnapshotRepository>());
    });
}

void registerSyncServices(ServiceContainer& c)
{
    c.addCreated<UserDataBackupService>(entries::kUserDataBackupService, [](ServiceContainer& s) {
        return std::make_shared<UserDataBackupService>(s.get<UserDatabase>(), 100);
    });
    // The admin entries are added here, between the backup and the syncs, to keep their place in
    // the run of entry numbers.
    registerAdminServices(c);
    c.addCreated<RemoteGameScoreSyncService>(entries::kRemoteGameScoreSyncService, [](ServiceContainer& s) {
        return std::make_shared<RemoteGameScoreSyncService>(s.get<ZYVApiConfig>(), std::chrono::seconds(8),
                                                            s.getShared<SyncStatusStore>(),
                                                            &s.get<ScoreSnapshotLifecycle>(), progressionCommitted(s));
    });
    c.addCreated<RemoteLessonProgressSyncService>(entries::kRemoteLessonProgressSyncService, [](ServiceContainer& s) {
        return std::make_shared<RemoteLessonProgressSyncService>(
            HttpLessonProgressTransport(s.get<ZYVApiConfig>(), std::chrono::seconds(8)), s.getShared<SyncStatusStore>(),
            &s.get<ScoreSnapshotLifecycle>(), progressionCommitted(s));
    });
    c.addCreated<RemoteUserDataSyncService>(entries::kRemoteUserDataSyncService, [](ServiceContainer& s) {
        // Unlike the two syncs above, this service gets no progressionCommitted callback; the user
        // data coordinator below is given one. It works through the registered backup service and
        // does not make its own.
        return std::make_shared<RemoteUserDataSyncService>(
            s.getShared<UserDataBackupService>(),
            HttpUserDataSyncTransport(s.get<ZYVApiConfig>(), std::chrono::seconds(12)), s.getShared<SyncStatusStore>(),
            &s.get<ScoreSnapshotLifecycle>(), nullptr, systemClock(), &s.get<ScoringEvidenceSyncService>());
    });
    c.addNotifying<LessonProgressSyncCoordinator>(entries::kLessonProgressSyncCoordinator, [](ServiceContainer&) {
        return std::make_shared<LessonProgressSyncCoordinator>();
    });
    c.addNotifying<SuggestionSyncCoordinator>(entries::kSuggestionSyncCoordinator, [](ServiceContainer&) {
        return std::make_shared<SuggestionSyncCoordinator>();
    });
    c.addNotifying<UserDataSyncCoordinator>(entries::kUserDataSyncCoordinator, [](ServiceContainer& s) {
        return std::make_shared<UserDataSyncCoordinator>(progressionCommitted(s));
    });
}

} // namespace zyv
