#pragma once

#include "core/progression/scoring_v2/score_snapshot_context.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/user_data/user_database.h"
#include "platform/async/shared_task.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class UserProfileController;

// Decides whether the current owner's scores may be read or written at all. It watches who is
// signed in, every user-scoped rewrite of the user database and the score sources; the owner-storage
// and sync flows prepare the database for an owner through `prepareOwnedStorage`, and until that has
// succeeded for the current owner every guarded score read or write fails with StaleScoreSnapshot.
class ScoreSnapshotLifecycle final : public ChangeNotifier {
    Q_OBJECT
public:
    // The body of a preparation: it rewrites owned storage and calls the check before, inside and
    // after each step (the check throws StaleScoreSnapshot once the preparation is overtaken). The
    // function object is kept until its task has finished, so what it captures lives that long.
    using StoragePreparation = std::function<QCoro::Task<>(UserDataGuard check)>;
    using PreparedCallback = std::function<void(const ScoreSnapshotContext&)>;

    static constexpr const char* kReaderPrefix = "score-reader-";

    // What the repository reads a snapshot from: the progression read models and the diagnostics
    // reader. Without them snapshots carry the empty profile and no projection.
    struct SnapshotReads {
        std::shared_ptr<const ProgressionReadModelRepository> readModels;
        ScoreDiagnosticsReader readDiagnostics;
    };

    // `scoreSources`: the signals that announce changed scores; each change makes earlier reads stale.
    ScoreSnapshotLifecycle(UserProfileController& profileController, std::vector<ChangeNotifier*> scoreSources,
                           UserDatabase& database, SnapshotReads reads = {}, QObject* parent = nullptr);
    ~ScoreSnapshotLifecycle() override;

    // A new value at each call, equal by value while nothing moved.
    ScoreSnapshotContext context() const;
    bool storageReady() const;
    // The signed-in profile's user id, none for a guest (or a signed-in profile without an id).
    std::optional<QString> actualAccountId() const;

    // Prepares owned storage for `accountId` (none: the guest). Preparations run one at a time in
    // call order; a newer one supersedes every older one at once. Answers whether storage ended ready
    // for that owner. Throws StaleScoreSnapshot at once after `dispose`; errors of the body reach the
    // caller, except a StaleScoreSnapshot of a preparation that was overtaken (then false).
    QCoro::Task<bool> prepareOwnedStorage(std::optional<QString> accountId, StoragePreparation prepare,
                                          PreparedCallback onPrepared = {});
    // The two halves of a preparation.
    int64_t beginStoragePreparation();
    void finishStoragePreparation(int64_t preparationGeneration, const std::optional<QString>& accountId);

    ScoreSnapshotRepository& snapshots() { return *m_snapshots; }
    std::shared_ptr<ScoreSnapshotRepository> snapshotsShared() const { return m_snapshots; }
    const QString& readerId() const { return m_readerId; }
    int64_t leaseGeneration() const { return m_leaseGeneration; }
    // Raised whenever the signed-in account or the profile's loaded state changes.
    int64_t profileGeneration() const { return m_profileGeneration; }
    bool isDisposed() const { return m_disposed; }

    void dispose();

private:
    bool isPreparationCurrent(int64_t preparationGeneration, const std::optional<QString>& accountId) const;
    static QCoro::Task<bool> runPreparation(SharedTask<bool> previous, QPointer<ScoreSnapshotLifecycle> self,
                                            int64_t preparationGeneration, std::optional<QString> accountId,
                                            StoragePreparation prepare, UserDataGuard check,
                                            PreparedCallback onPrepared);
    void profileChanged();
    void storageChanged();
    void scoresChanged();
    void rotateLease();

    QPointer<UserProfileController> m_profileController;
    QPointer<UserDatabase> m_database;
    std::shared_ptr<ScoreSnapshotRepository> m_snapshots;
    std::vector<QMetaObject::Connection> m_connections;
    std::optional<QString> m_observedAccountId;
    bool m_observedLoaded = false;
    bool m_prepared = false;
    bool m_disposed = false;
    int64_t m_leaseGeneration = 0;
    int64_t m_preparationGeneration = 0;
    int64_t m_profileGeneration = 0;
    SharedTask<bool> m_preparationChain;   // the last queued step; none at start
    QString m_readerId;
};

} // namespace zyv
