#pragma once

#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/sync/sync_contracts.h"
#include "core/sync/user_data_sync_transport.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

namespace zyv {

class AccessTokenStore;
class ScoringEvidenceSyncService;
class SyncStatusStore;
class UserDataBackupService;

// What one user-data sync did.
struct UserDataSyncResult {
    int64_t pushed = 0;   // rows of every table of the sent document plus its preference entries
    int64_t pulled = 0;   // rows and preference entries the answer's import wrote
    // Nothing attempted (nobody signed in, a sync running), or the owner changed during the sync.
    bool skipped = false;
    SyncOperationResult result;
    // The owner context handed over once the import's storage preparation finished (also after a
    // rolled-back import); none when the sync ended before.
    std::optional<ScoreSnapshotContext> ownerContext;

    static UserDataSyncResult skippedResult();
    static UserDataSyncResult failedResult(bool skipped = false);
};

// Moves a signed-in learner's whole user data to the server and back in one exchange: the backup
// document without its scoring sections goes up, and the server's merged document is imported for
// the current owner with all the import's checks. Every owner or token change stops it.
class RemoteUserDataSyncService {
public:
    RemoteUserDataSyncService(std::shared_ptr<UserDataBackupService> backup, HttpUserDataSyncTransport transport,
                              std::shared_ptr<SyncStatusStore> statusStore, ScoreSnapshotLifecycle* lifecycle,
                              AccessTokenStore* tokens = nullptr, Clock clock = systemClock(),
                              ScoringEvidenceSyncService* evidenceSync = nullptr);

    // Never fails: every failure is a failed or skipped result.
    QCoro::Task<UserDataSyncResult> sync() const;
    // Fails with StaleScoreSnapshot once the owner context of this moment is no longer current.
    ScoreGuard captureOwnerGuard() const;

    struct Settings {
        std::shared_ptr<UserDataBackupService> backup;
        HttpUserDataSyncTransport transport;
        std::shared_ptr<SyncStatusStore> statusStore;
        QPointer<ScoreSnapshotLifecycle> lifecycle;
        AccessTokenStore* tokens;
        Clock clock;
        QPointer<ScoringEvidenceSyncService> evidenceSync;
    };

private:
    std::shared_ptr<const Settings> m_settings;
};

} // namespace zyv
