#include "core/user_data/local_user_data_owner_storage.h"

#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/owner_snapshot_store.h"
#include "core/user_data/user_data_backup_service.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "platform/records/unreadable_records.h"

#include <stdexcept>

namespace zyv {

struct LocalUserDataOwnerStorage::Shared {
    QPointer<ScoreSnapshotLifecycle> lifecycle;
    QPointer<UserDatabase> database;
    UserDataBackupService* backup = nullptr;
    Question confirmClaim;
    Notice notifyPreserved;
    Notice storageChanged;
    Preferences* preferencesOverride = nullptr;
    Preferences* ownerRecordsOverride = nullptr;
    OwnerSnapshotStore* snapshotsOverride = nullptr;
    // The owner and pending keys as this run last read or wrote them.
    mutable std::optional<QString> knownOwner;
    mutable std::optional<QString> knownPending;

    Preferences& preferences() const { return preferencesOverride ? *preferencesOverride : Preferences::shared(); }
    Preferences& records() const
    {
        return ownerRecordsOverride ? *ownerRecordsOverride : Preferences::sharedOwnerRecords();
    }
    OwnerSnapshotStore& snapshots() const
    {
        return snapshotsOverride ? *snapshotsOverride : OwnerSnapshotStore::shared();
    }
    UserDatabase& db() const
    {
        if (!database)
            throw StaleScoreSnapshot();
        return *database;
    }

    // Every write and removal either lands or stops the flow.
    template <typename Fn>
    void checked(Fn&& write) const
    {
        try {
            write();
        } catch (const StaleScoreSnapshot&) {
            throw;
        } catch (const std::exception&) {
            throw UserFacingError(QStringLiteral("Local account snapshot write failed"));
        }
    }

    std::optional<QString> text(const char* key) const { return records().getString(QString::fromLatin1(key)); }

    void remember() const
    {
        knownOwner = text(kOwnerKey);
        knownPending = text(kPendingClearKey);
    }

    // Reads the bookkeeping file again at the start of a run. Keys an older version kept in the
    // preferences file move into it once.
    void readRecords() const
    {
        Preferences& recs = records();
        recs.reload();
        Preferences& prefs = preferences();
        if (&prefs != &recs && !recs.contains(QString::fromLatin1(kOwnerKey)) &&
            !recs.contains(QString::fromLatin1(kPendingClearKey))) {
            std::vector<std::pair<QString, QString>> moved;
            for (const char* key : {kOwnerKey, kPendingClearKey}) {
                if (const auto value = prefs.getString(QString::fromLatin1(key)))
                    moved.emplace_back(QString::fromLatin1(key), *value);
            }
            if (!moved.empty()) {
                checked([&] { recs.setStrings(moved); });
                for (const auto& entry : moved)
                    checked([&] { prefs.remove(entry.first); });
            }
        }
        // A damaged file was read value by value (and kept aside beside it). What it lost must not
        // look like "nobody's data": noted in the file, no step parks or clears on its word.
        if (!recs.takeResetKeys().isEmpty()) {
            UnreadableRecords::note(QStringLiteral("owner storage"),
                                    std::runtime_error("the bookkeeping file was damaged; the data is kept as it is"));
            checked([&] { recs.setBool(QString::fromLatin1(kRecordsDamagedKey), true); });
        }
        remember();
    }

    bool recordsDamaged() const { return records().getBool(QString::fromLatin1(kRecordsDamagedKey)).value_or(false); }

    // Before a step acts: the file must still say what this run last saw. Another process (or a
    // restored file) that changed it owns the next move; this run stops.
    void requireRecordsUnchanged() const
    {
        records().reload();
        if (text(kOwnerKey) != knownOwner || text(kPendingClearKey) != knownPending)
            throw StaleScoreSnapshot();
    }

    template <typename Fn>
    void writeRecord(Fn&& write) const
    {
        requireRecordsUnchanged();
        checked(std::forward<Fn>(write));
        remember();
    }

    bool hasProgress() const
    {
        if (db().hasUserScopedData())
            return true;
        const auto favorites = preferences().getStringList(QString::fromLatin1(kFavoritesKey));
        return favorites && !favorites->isEmpty();
    }

    void snapshotAndClear(const QString& key, const UserDataGuard& check) const
    {
        Preferences& prefs = preferences();
        Preferences& recs = records();
        requireRecordsUnchanged();
        // A snapshot still parked under the key while the tables are empty means its restore was
        // cut off (a restore is one transaction): the parked text is the owner's data, and an export
        // of the empty tables (perhaps with favourites the restore had already written) would lose it.
        const bool restoreCutOff = snapshots().contains(snapshotKeyFor(key)) && !db().hasUserScopedData();
        if (text(kPendingClearKey) != key && !restoreCutOff && hasProgress()) {
            check();
            const QString snapshot = backup->exportToJsonString();
            check();
            snapshots().put(snapshotKeyFor(key), snapshot);
            check();
        }
        check();
        writeRecord([&] { recs.setString(QString::fromLatin1(kPendingClearKey), key); });
        check();
        requireRecordsUnchanged();
        db().clearUserScopedData(check);
        check();
        checked([&] { prefs.remove(QString::fromLatin1(kFavoritesKey)); });
        check();
        writeRecord([&] { recs.remove(QString::fromLatin1(kOwnerKey)); });
        check();
        writeRecord([&] { recs.remove(QString::fromLatin1(kPendingClearKey)); });
        check();
    }

    void restoreSnapshot(const QString& snapshotKey, const UserDataGuard& check) const
    {
        const auto snapshot = snapshots().get(snapshotKey);
        if (!snapshot || snapshot->isEmpty())
            return;
        requireRecordsUnchanged();
        Preferences& prefs = preferences();
        const QString favoritesKey = QString::fromLatin1(kFavoritesKey);
        const std::optional<json> favorites = prefs.getRaw(favoritesKey);
        try {
            backup->restoreOwnerSnapshot(*snapshot, check);
        } catch (...) {
            // A failed first-time import may have written the snapshot's favourites: put ours back.
            try {
                if (favorites)
                    prefs.setRaw(favoritesKey, *favorites);
                else
                    prefs.remove(favoritesKey);
            } catch (const std::exception&) {
            }
            throw;
        }
        check();
        snapshots().remove(snapshotKey);
        check();
    }
};

namespace {

QCoro::Task<> runPrepare(std::shared_ptr<LocalUserDataOwnerStorage::Shared> s, QString owner, UserDataGuard check)
{
    if (!s->lifecycle || s->lifecycle->actualAccountId() != std::optional<QString>(owner))
        throw StaleScoreSnapshot();
    check();
    s->readRecords();
    if (const auto pending = s->text(LocalUserDataOwnerStorage::kPendingClearKey))
        s->snapshotAndClear(*pending, check);
    check();
    const auto stored = s->text(LocalUserDataOwnerStorage::kOwnerKey);
    if (s->recordsDamaged()) {
        // The file lost whose data the tables hold. The signed-in account takes them: parking them
        // as anybody's would overwrite what that one has parked, and asking would park on a no. A
        // snapshot parked for the account comes back only into empty tables.
        const bool adopt = !stored;
        const bool empty = !s->db().hasUserScopedData();
        if (adopt)
            s->writeRecord([&] { s->records().setString(QString::fromLatin1(LocalUserDataOwnerStorage::kOwnerKey), owner); });
        check();
        s->writeRecord([&] { s->records().remove(QString::fromLatin1(LocalUserDataOwnerStorage::kRecordsDamagedKey)); });
        check();
        if (adopt) {
            if (empty)
                s->restoreSnapshot(LocalUserDataOwnerStorage::snapshotKeyFor(owner), check);
            if (s->storageChanged)
                co_await s->storageChanged();
            check();
            co_return;
        }
    }
    if (stored && *stored != owner) {
        s->snapshotAndClear(*stored, check);
    } else if (!stored && s->hasProgress()) {
        const QString guest = LocalUserDataOwnerStorage::guestKey();
        if (s->snapshots().contains(LocalUserDataOwnerStorage::snapshotKeyFor(owner))) {
            check();
            if (s->notifyPreserved)
                co_await s->notifyPreserved();
            check();
            s->snapshotAndClear(guest, check);
        } else {
            bool claim = false;
            if (s->confirmClaim)
                claim = co_await s->confirmClaim();
            check();
            // Exported only now: whatever the guest saved while the question was open goes with it.
            if (!claim)
                s->snapshotAndClear(guest, check);
        }
    }
    check();
    s->writeRecord([&] { s->records().setString(QString::fromLatin1(LocalUserDataOwnerStorage::kOwnerKey), owner); });
    check();
    s->restoreSnapshot(LocalUserDataOwnerStorage::snapshotKeyFor(owner), check);
    if (s->storageChanged)
        co_await s->storageChanged();
    check();
}

QCoro::Task<> runHide(std::shared_ptr<LocalUserDataOwnerStorage::Shared> s, UserDataGuard check)
{
    check();
    s->readRecords();
    auto key = s->text(LocalUserDataOwnerStorage::kPendingClearKey);
    if (!key)
        key = s->text(LocalUserDataOwnerStorage::kOwnerKey);
    // Whose the tables are is unknown until an account signs in again: they stay as they are.
    if (!key && s->recordsDamaged() && s->db().hasUserScopedData())
        co_return;
    if (key && !key->isEmpty())
        s->snapshotAndClear(*key, check);
    s->restoreSnapshot(LocalUserDataOwnerStorage::snapshotKeyFor(LocalUserDataOwnerStorage::guestKey()), check);
    if (s->storageChanged)
        co_await s->storageChanged();
    check();
}

} // namespace

QString LocalUserDataOwnerStorage::guestKey()
{
    static const QString key = QString(QChar(u'\0')) + QStringLiteral("guest");
    return key;
}

QString LocalUserDataOwnerStorage::snapshotKeyFor(const QString& ownerKey)
{
    if (ownerKey == guestKey())
        return QString::fromLatin1(OwnerSnapshotStore::kGuestSnapshotKey);
    return QString::fromLatin1(OwnerSnapshotStore::kSnapshotPrefix) + ownerKey;
}

void LocalUserDataOwnerStorage::requireRecordedOwner(const std::optional<QString>& accountId, Preferences* ownerRecords)
{
    Preferences& records = ownerRecords ? *ownerRecords : Preferences::sharedOwnerRecords();
    records.reload();
    if (records.contains(QString::fromLatin1(kPendingClearKey)))
        throw StaleScoreSnapshot();
    const auto owner = records.getString(QString::fromLatin1(kOwnerKey));
    if (owner && owner != accountId)
        throw StaleScoreSnapshot();
}

LocalUserDataOwnerStorage::LocalUserDataOwnerStorage(Dependencies d) : m_shared(std::make_shared<Shared>())
{
    m_shared->lifecycle = d.lifecycle;
    m_shared->database = d.database;
    m_shared->backup = d.backup;
    m_shared->confirmClaim = std::move(d.confirmClaimAnonymousProgress);
    m_shared->notifyPreserved = std::move(d.notifyGuestProgressPreserved);
    m_shared->storageChanged = std::move(d.storageChanged);
    m_shared->preferencesOverride = d.preferences;
    m_shared->ownerRecordsOverride = d.ownerRecords;
    m_shared->snapshotsOverride = d.snapshots;
}

QCoro::Task<bool> LocalUserDataOwnerStorage::prepare(QString ownerKey)
{
    std::shared_ptr<Shared> s = m_shared;
    if (!s->lifecycle)
        throw StaleScoreSnapshot();
    const auto account = s->lifecycle->actualAccountId();
    co_return co_await s->lifecycle->prepareOwnedStorage(
        account, [s, ownerKey](UserDataGuard check) { return runPrepare(s, ownerKey, std::move(check)); });
}

QCoro::Task<bool> LocalUserDataOwnerStorage::hideSignedOut()
{
    std::shared_ptr<Shared> s = m_shared;
    if (!s->lifecycle)
        throw StaleScoreSnapshot();
    co_return co_await s->lifecycle->prepareOwnedStorage(
        std::nullopt, [s](UserDataGuard check) { return runHide(s, std::move(check)); });
}

} // namespace zyv
