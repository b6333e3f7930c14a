#pragma once

#include "core/user_data/user_database.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zyv {

class OwnerSnapshotStore;
class Preferences;
class ScoreSnapshotLifecycle;
class UserDataBackupService;

// Keeps the user-scoped tables holding one owner's data at a time. When the owner changes, the
// outgoing owner's data is parked as a snapshot, the tables are emptied and the incoming owner's
// snapshot comes back; a guest with progress who signs in is asked whether it becomes the account's.
// Every step records what it is doing in a bookkeeping file of its own (not the preferences file,
// which any display setting rewrites), so a run cut off anywhere is finished by the next one. The
// file is read again before every step acts: a step stops when it changed underneath it. An
// instance keeps no state of its own and may be made anew for each call.
class LocalUserDataOwnerStorage {
public:
    static constexpr const char* kOwnerKey = "zyv.localUserData.ownerKey";
    static constexpr const char* kPendingClearKey = "zyv.localUserData.pendingClear";
    // Set when the bookkeeping file was found damaged and its owner could not be read: the next
    // sign-in takes the tables as its own instead of parking them, and nothing is cleared meanwhile.
    static constexpr const char* kRecordsDamagedKey = "zyv.localUserData.recordsDamaged";
    static constexpr const char* kFavoritesKey = "play.favoriteGameIds";
    // U+0000 then "guest": never a user id, so it cannot collide with an account's key.
    static QString guestKey();
    // Where the snapshot of `ownerKey` (an account's key or the guest key) is parked.
    static QString snapshotKeyFor(const QString& ownerKey);

    using Question = std::function<QCoro::Task<bool>()>;
    using Notice = std::function<QCoro::Task<>()>;

    struct Dependencies {
        ScoreSnapshotLifecycle* lifecycle = nullptr;
        UserDatabase* database = nullptr;
        UserDataBackupService* backup = nullptr;
        Question confirmClaimAnonymousProgress;   // none: the answer is no
        Notice notifyGuestProgressPreserved;
        Notice storageChanged;
        Preferences* preferences = nullptr;       // none: the process-wide stores
        Preferences* ownerRecords = nullptr;      // the owner and pending keys; none: the process-wide file
        OwnerSnapshotStore* snapshots = nullptr;
    };

    explicit LocalUserDataOwnerStorage(Dependencies dependencies);

    // For writers of owned data (result saves): reads the owner records again and throws
    // StaleScoreSnapshot when they name another owner than `accountId` (none: the guest) or a
    // switch is under way. Records that name no owner pass: they say nothing against it.
    static void requireRecordedOwner(const std::optional<QString>& accountId, Preferences* ownerRecords = nullptr);

    // Prepares owned storage for the signed-in account `ownerKey`; true when it is ready afterwards.
    QCoro::Task<bool> prepare(QString ownerKey);
    // Prepares storage for the signed-out state and brings back the guest's data.
    QCoro::Task<bool> hideSignedOut();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace zyv
