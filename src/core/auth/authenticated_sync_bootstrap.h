#pragma once

#include "core/sync/authenticated_bootstrap_sync.h"
#include "core/user_data/local_user_data_owner_storage.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zyv {

class ScoreSnapshotLifecycle;
class UserDataBackupService;
class UserDatabase;
class UserProfileController;
struct UserAccessProfile;

// Keeps owner storage in step with who is signed in, for the application's whole life. Whenever
// the loaded profile is anonymous (at start for the guest, later after a sign-out) it parks the
// account's data and brings the guest's back, so the guest's storage is ready in the app. Whenever
// a signed-in owner becomes current it prepares storage for that owner (which may ask to claim the
// guest's progress) and runs the first sync. One run at a time; a run that ended with storage not
// ready tries again after a delay that doubles from 1 s to 60 s, and at once when the profile moved.
class AuthenticatedSyncBootstrap : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        LocalUserDataOwnerStorage::Question confirmClaimAnonymousProgress;
        LocalUserDataOwnerStorage::Notice notifyGuestProgressPreserved;
        // After every completed preparation (reload what reads owned preferences, such as favourites).
        std::function<void()> storageChanged;
        // The first sync's steps, read when a run gets there; none: no sync.
        std::function<BootstrapSyncSteps()> syncSteps;
        // One recovery of pending achievement awards before the sync; none when not built.
        std::function<QCoro::Task<>()> recoverPendingAwards;
        // Runs `fn` after `delay` (0: after the current frame); tests drive it by hand.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)> schedule;
    };

    static constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
    static constexpr std::chrono::milliseconds kMaxRetryDelay{60000};

    AuthenticatedSyncBootstrap(UserProfileController& profile, ScoreSnapshotLifecycle& lifecycle,
                               UserDatabase& database, UserDataBackupService& backup, Callbacks callbacks = {},
                               QObject* parent = nullptr);

    // The owner key of a loaded, signed-in profile: the trimmed user id, else username, else e-mail.
    static std::optional<QString> bootstrapKey(const UserAccessProfile& profile, bool loaded);

    // A fresh owner storage over this bootstrap's services (the questions fail once it is gone).
    LocalUserDataOwnerStorage ownerStorage();

    bool hideRunning() const { return m_hideRunning; }
    bool running() const { return m_running; }
    const std::optional<QString>& lastOwnerKey() const { return m_lastOwnerKey; }
    // The delay before the next retry of a run that ended not ready.
    std::chrono::milliseconds retryDelay() const { return m_retryDelay; }
    // Finishes when the last hide started has (tests and shutdown).
    QCoro::Task<> whenIdle();

signals:
    void hideFinished(bool ready);
    void runFinished(bool ready);

private:
    void profileChanged();
    static QCoro::Task<> hideUserDataForSignedOutProfile(QPointer<AuthenticatedSyncBootstrap> self);
    std::optional<QString> currentOwnerKey() const;
    void later(std::chrono::milliseconds delay, std::function<void()> fn);
    void startRun(const QString& key);
    static QCoro::Task<> prepareAndRunBootstrapSync(QPointer<AuthenticatedSyncBootstrap> self, QString key);

    QPointer<UserProfileController> m_profile;
    QPointer<ScoreSnapshotLifecycle> m_lifecycle;
    QPointer<UserDatabase> m_database;
    UserDataBackupService& m_backup;
    Callbacks m_callbacks;
    bool m_hideRunning = false;
    bool m_running = false;
    std::optional<QString> m_lastOwnerKey;
    std::chrono::milliseconds m_retryDelay = kFirstRetryDelay;
};

} // namespace zyv
