#pragma once

#include "core/user_data/local_user_data_owner_storage.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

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
// account's data and brings the guest's back, so the guest's storage is ready in the app.
class AuthenticatedSyncBootstrap : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        LocalUserDataOwnerStorage::Question confirmClaimAnonymousProgress;
        LocalUserDataOwnerStorage::Notice notifyGuestProgressPreserved;
        // After every completed preparation (reload what reads owned preferences, such as favourites).
        std::function<void()> storageChanged;
    };

    AuthenticatedSyncBootstrap(UserProfileController& profile, ScoreSnapshotLifecycle& lifecycle,
                               UserDatabase& database, UserDataBackupService& backup, Callbacks callbacks = {},
                               QObject* parent = nullptr);

    // The owner key of a loaded, signed-in profile: the trimmed user id, else username, else e-mail.
    static std::optional<QString> bootstrapKey(const UserAccessProfile& profile, bool loaded);

    // A fresh owner storage over this bootstrap's services (the questions fail once it is gone).
    LocalUserDataOwnerStorage ownerStorage();

    bool hideRunning() const { return m_hideRunning; }
    // Finishes when the last hide started has (tests and shutdown).
    QCoro::Task<> whenIdle();

signals:
    void hideFinished(bool ready);

private:
    void profileChanged();
    static QCoro::Task<> hideUserDataForSignedOutProfile(QPointer<AuthenticatedSyncBootstrap> self);

    QPointer<UserProfileController> m_profile;
    QPointer<ScoreSnapshotLifecycle> m_lifecycle;
    QPointer<UserDatabase> m_database;
    UserDataBackupService& m_backup;
    Callbacks m_callbacks;
    bool m_hideRunning = false;
};

} // namespace zyv
