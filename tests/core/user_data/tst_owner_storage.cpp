/*
 * Signs accounts in and out on a simulated device and checks where notes, favourites and parked
 * snapshots end up after each change of owner. A test marks the data with `progress`, moves the
 * profile and runs the storage step through `signIn` or `signOut`, then looks into the tables, the
 * preferences, the owner records and the snapshot store. The step's callbacks count into the
 * fixture, so a test can tell whether a question, a notice or a storage change was reported. The
 * profile has to change before the storage step runs, and both helpers keep that order.
 */
#include "backup_fixture.h"

#include "core/auth/authenticated_sync_bootstrap.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/local_user_data_owner_storage.h"
#include "core/user_data/owner_snapshot_store.h"
#include "platform/records/unreadable_records.h"
#include "support/fake_account_server.h"
#include "support/task_runner.h"
#include "platform/credentials/credential_store.h"
#include "core/auth/access_token_store.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>

using namespace zyv;
using namespace zyv::test;

namespace {

// The owner and pending keys belong in the owner records, the guest key in the snapshot store and
// the favourites in the preferences. A check for absence means something only when it asks the
// right store.
const QString kOwner = QStringLiteral("zyv.localUserData.ownerKey");
const QString kPending = QStringLiteral("zyv.localUserData.pendingClear");
const QString kGuestSnapshot = QStringLiteral("zyv.localUserData.guestSnapshot");
const QString kFavorites = QStringLiteral("play.favoriteGameIds");
QString snapshotOf(const QString& owner) { return QStringLiteral("zyv.localUserData.snapshot.") + owner; }

// Only the status and the id are set; the other fields keep their defaults.
UserAccessProfile signedIn(const QString& userId)
{
    UserAccessProfile p;
    p.status = AccountStatus::signedIn;
    p.userId = userId;
    return p;
}

// The learner's answer, given after a turn of the event loop; `meanwhile` runs while the question is open.
QCoro::Task<bool> answer(bool value, std::function<void()> meanwhile, int* asked)
{
    // Counted before the first suspension, so a question that is still open has already been
    // counted.
    ++*asked;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    // `value` and `meanwhile` are taken by value and live in the coroutine frame, so they last
    // across this suspension. Only `asked` points outside and has to outlive the task.
    co_await timer;
    if (meanwhile)
        meanwhile();
    co_return value;
}

// Finishes without suspending, so no other work of the event loop can slip in here, unlike in
// `answer`.
QCoro::Task<> notice(int* told)
{
    ++*told;
    co_return;
}

QCoro::Task<> changed(int* count)
{
    ++*count;
    co_return;
}

// A whole device for one test. The order of the members matters: `tokens` points to `credentials`,
// `profile` is built from `accounts` and `tokens`, and `lifecycle` refers to `profile`, so each
// has to be declared after what it uses.
struct Device : BackupFixture {
    test::FakeAccountServer accounts;
    InMemoryCredentialStore credentials;
    AccessTokenStore tokens{&credentials};
    UserProfileController profile{accounts.service(*database, &tokens, &prefs)};
    ScoreSnapshotLifecycle lifecycle{profile, {}, *database};
    OwnerSnapshotStore snapshots{home.file(QStringLiteral("snapshots"))};
    Preferences records{home.file(QStringLiteral("owner_storage.json"))};
    // False by default, so a test that leaves it alone has the guest decline the claim.
    bool claim = false;
    std::function<void()> meanwhile;
    int asked = 0;
    int told = 0;
    int storageChanged = 0;

    Device() { runTask(profile.load()); }

    // Builds a new storage for each step, which therefore carries nothing over in memory and has
    // to find the owner through the stores it is given. The dependencies are pointers into this
    // fixture, so a task made from it must end before the device does.
    LocalUserDataOwnerStorage storage()
    {
        LocalUserDataOwnerStorage::Dependencies d;
        d.lifecycle = &lifecycle;
        d.database = database.get();
        d.backup = &service;
        // Captures `this` and not the values, so `claim` and `meanwhile` are read when the
        // question comes up and a test may set them after building the device.
        d.confirmClaimAnonymousProgress = [this]() { return answer(claim, meanwhile, &asked); };
        d.notifyGuestProgressPreserved = [this]() { return notice(&told); };
        d.storageChanged = [this]() { return changed(&storageChanged); };
        d.preferences = &prefs;
        d.ownerRecords = &records;
        d.snapshots = &snapshots;
        return LocalUserDataOwnerStorage(std::move(d));
    }

    bool signIn(const QString& id)
    {
        accounts.signIn(profile, signedIn(id));
        // The temporary storage lives until the end of this full expression, so the task has to be
        // run to its end here and not handed back. An exception from the step reaches the caller.
        return runTask(storage().prepare(id));
    }
    bool signOut()
    {
        test::signOut(profile);
        return runTask(storage().hideSignedOut());
    }
    // Puts one text into both the note row and the favourites list, so a test can tell whose data
    // the database and the preferences hold. The list is replaced, not extended.
    void progress(const QString& note, int64_t wordId = 1)
    {
        addNote(wordId, note, QStringLiteral("2024-01-01T00:00:00.000Z"));
        prefs.setStringList(kFavorites, {note});
    }
    QStringList notes()
    {
        QStringList out;
        // Sorted by word id, so tests can compare lists without depending on the order of
        // insertion.
        for (const auto& row : db().query(QStringLiteral("SELECT note FROM word_notes ORDER BY word_id")))
            out << row.text(QStringLiteral("note"));
        return out;
    }
};

} // namespace

class TestOwnerStorage : public QObject {
    Q_OBJECT
private slots:
    void sameOwnerAgainChangesNothing();
    void guestAcceptsClaim();
    void guestDeclinesClaimKeepsWhatWasSavedMeanwhile();
    void accountsSwitchAndSignOutBringsGuestBack();
    void guestProgressIsKeptWhenAccountHasASnapshot();
    void interruptedClearIsFinishedWithoutANewSnapshot();
    void failedRestoreKeepsFavouritesAndSnapshot();
    void restoreCutOffKeepsTheParkedSnapshot();
    void guestKeyIsKeptWhole();
    void bootstrapHidesDataWhenSignedOut();
    void ownerKeyLeavesThePreferencesFile();
    void ownerStepStopsWhenItsRecordsChangeUnderIt();
    void writersCheckTheRecordedOwner();
    // Qt Test runs the function with the `_data` suffix first and then calls the test of the same
    // name once for each of its rows.
    void damagedRecordsNeverParkOrClear_data();
    void damagedRecordsNeverParkOrClear();
};

// The second sign-in finds A already recorded as the owner, so it must leave the tables alone and
// park nothing. The change callback still runs once for it, which is why the count is compared
// with the one taken just before.
void TestOwnerStorage::sameOwnerAgainChangesNothing()
{
    Device d;
    QVERIFY(d.signIn(QStringLiteral("A")));
    d.progress(QStringLiteral("a"));
    const int before = d.storageChanged;
    QVERIFY(d.signIn(QStringLiteral("A")));
    QCOMPARE(d.notes(), QStringList{QStringLiteral("a")});
    QVERIFY(!d.snapshots.contains(snapshotOf(QStringLiteral("A"))));
    QCOMPARE(d.storageChanged, before + 1);
    QCOMPARE(d.asked, 0);
}

// Accepting a claim leaves the guest's rows where they are and records A as their owner. Nothing
// is parked, so a guest snapshot here would be a second copy of data that A now owns.
void TestOwnerStorage::guestAcceptsClaim()
{
    Device d;
    d.progress(QStringLiteral("guest"));
    d.claim = true;
    QVERIFY(d.signIn(QStringLiteral("A")));
    QCOMPARE(d.asked, 1);
    QCOMPARE(d.notes(), QStringList{QStringLiteral("guest")});
    QCOMPARE(d.records.getString(kOwner), std::optional<QString>(QStringLiteral("A")));
    QVERIFY(!d.snapshots.contains(kGuestSnapshot));
    QVERIFY(d.lifecycle.storageReady());
}

void TestOwnerStorage::guestDeclinesClaimKeepsWhatWasSavedMeanwhile()
{
    Device d;
    d.progress(QStringLiteral("guest"));
    d.claim = false;
    // An unguarded write while the question is open belongs to the guest.
    d.meanwhile = [&d] { d.database->saveWordNote(UserDatabase::WordNoteKey{2, 1, 1, 1, 1, 2}, QStringLiteral("meanwhile")); };
    // The extra note is saved after the question is asked and before the answer arrives. The step
    // has to export the tables after the answer, or that note would be cleared without being in
    // the snapshot.
    QVERIFY(d.signIn(QStringLiteral("A")));
    QVERIFY(d.notes().isEmpty());
    QVERIFY(!d.prefs.contains(kFavorites));
    QCOMPARE(d.records.getString(kOwner), std::optional<QString>(QStringLiteral("A")));
    QVERIFY(d.snapshots.contains(kGuestSnapshot));
    QVERIFY(!d.prefs.contains(kGuestSnapshot));   // snapshots stay out of the preferences file

    QVERIFY(d.signOut());
    QCOMPARE(d.notes(), (QStringList{QStringLiteral("guest"), QStringLiteral("meanwhile")}));
    QCOMPARE(d.prefs.getStringList(kFavorites), std::optional<QStringList>(QStringList{QStringLiteral("guest")}));
    // The snapshot is dropped once its contents are back in the tables; a leftover would later
    // pass for parked data that is older than the live rows.
    QVERIFY(!d.snapshots.contains(kGuestSnapshot));
}

// Follows three owners through the same tables. The guest is parked for A, A for B and B for A
// again, and signing out parks A and brings the guest back. After each finished step an owner's
// data is either in the tables or in a snapshot, not in both.
void TestOwnerStorage::accountsSwitchAndSignOutBringsGuestBack()
{
    Device d;
    d.progress(QStringLiteral("guest"));
    QVERIFY(d.signIn(QStringLiteral("A")));   // declined: guest parked
    d.progress(QStringLiteral("a"));
    QVERIFY(d.signIn(QStringLiteral("B")));
    QVERIFY(d.snapshots.contains(snapshotOf(QStringLiteral("A"))));
    QVERIFY(d.notes().isEmpty());
    QCOMPARE(d.asked, 1);   // B is not asked: the tables held A's data, not a guest's
    d.progress(QStringLiteral("b"));
    QVERIFY(d.signIn(QStringLiteral("A")));
    QCOMPARE(d.notes(), QStringList{QStringLiteral("a")});
    QCOMPARE(d.prefs.getStringList(kFavorites), std::optional<QStringList>(QStringList{QStringLiteral("a")}));
    QVERIFY(!d.snapshots.contains(snapshotOf(QStringLiteral("A"))));
    QVERIFY(d.snapshots.contains(snapshotOf(QStringLiteral("B"))));

    QVERIFY(d.signOut());
    QVERIFY(d.snapshots.contains(snapshotOf(QStringLiteral("A"))));
    QCOMPARE(d.notes(), QStringList{QStringLiteral("guest")});
    // With the guest's data in the tables, the owner key is absent rather than set to a guest
    // value.
    QVERIFY(!d.records.contains(kOwner));
    QVERIFY(!d.snapshots.contains(kGuestSnapshot));
    QVERIFY(d.lifecycle.storageReady());
}

// A has a parked snapshot, so the guest's progress cannot simply be claimed. The step skips the
// question, gives the notice once, parks the guest and restores A.
void TestOwnerStorage::guestProgressIsKeptWhenAccountHasASnapshot()
{
    Device d;
    QVERIFY(d.signIn(QStringLiteral("A")));
    d.progress(QStringLiteral("a"));
    QVERIFY(d.signOut());
    d.progress(QStringLiteral("guest"));
    QVERIFY(d.signIn(QStringLiteral("A")));
    QCOMPARE(d.told, 1);
    QCOMPARE(d.asked, 0);
    QCOMPARE(d.notes(), QStringList{QStringLiteral("a")});
    QVERIFY(d.snapshots.contains(kGuestSnapshot));
}

void TestOwnerStorage::interruptedClearIsFinishedWithoutANewSnapshot()
{
    Device d;
    QVERIFY(d.signIn(QStringLiteral("A")));
    d.progress(QStringLiteral("parked"));
    d.snapshots.put(snapshotOf(QStringLiteral("A")), d.service.exportToJsonString());
    // Added after the export, so this row is in the tables but not in A's snapshot. If the step
    // exported again while finishing the clear, the snapshot would hold two notes instead of one.
    d.addNote(2, QStringLiteral("half cleared"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    d.records.setString(kPending, QStringLiteral("A"));
    QVERIFY(d.signIn(QStringLiteral("B")));
    QVERIFY(!d.records.contains(kPending));
    QVERIFY(d.notes().isEmpty());
    const json parked = jsonutil::parse(*d.snapshots.get(snapshotOf(QStringLiteral("A"))));
    QCOMPARE(parked["tables"]["word_notes"].size(), size_t(1));
}

void TestOwnerStorage::failedRestoreKeepsFavouritesAndSnapshot()
{
    Device d;
    QVERIFY(d.signIn(QStringLiteral("A")));
    // Valid favourites stand beside an entry whose value is an object, and the restore is expected
    // to fail on this document. Afterwards the favourites must not be left in the preferences, and
    // B's snapshot must still be there for another try.
    json broken = backupDocument(json::object(), json{{"play.favoriteGameIds", json::array({"theirs"})},
                                                      {"display.bad", json::object()}});
    d.snapshots.put(snapshotOf(QStringLiteral("B")), text(broken));
    d.accounts.signIn(d.profile, signedIn(QStringLiteral("B")));
    QVERIFY_THROWS_EXCEPTION(UserFacingError, runTask(d.storage().prepare(QStringLiteral("B"))));
    QVERIFY(!d.prefs.contains(kFavorites));
    QVERIFY(d.snapshots.contains(snapshotOf(QStringLiteral("B"))));
}

void TestOwnerStorage::restoreCutOffKeepsTheParkedSnapshot()
{
    // As after a kill inside B's restore: owner key B, B still parked, empty tables, but the
    // favourites the restore had written before its transaction was lost.
    Device d;
    QVERIFY(d.signIn(QStringLiteral("B")));
    d.progress(QStringLiteral("b"));
    d.snapshots.put(snapshotOf(QStringLiteral("B")), d.service.exportToJsonString());
    // Empties the tables while the owner key stays at B and B's snapshot stays in its store, which
    // is the state described above.
    d.database->clearUserScopedData([] {});
    d.prefs.setStringList(kFavorites, {QStringLiteral("b")});
    // Signing out would normally park the tables. They are empty here, and an export of them over
    // B's snapshot would lose the one note that the next check counts.
    QVERIFY(d.signOut());
    const json parked = jsonutil::parse(*d.snapshots.get(snapshotOf(QStringLiteral("B"))));
    QCOMPARE(parked["tables"]["word_notes"].size(), size_t(1));
    QVERIFY(d.signIn(QStringLiteral("B")));
    QCOMPARE(d.notes(), QStringList{QStringLiteral("b")});
}

// The guest key begins with a null character, so an account whose id is the plain word `guest`
// gets a snapshot key of its own and does not share the guest's. The second half checks that the
// null character survives being saved and read back from the file.
void TestOwnerStorage::guestKeyIsKeptWhole()
{
    const QString key = LocalUserDataOwnerStorage::guestKey();
    QCOMPARE(key.size(), 6);
    QCOMPARE(key.at(0), QChar(u'\0'));
    QCOMPARE(LocalUserDataOwnerStorage::snapshotKeyFor(key), kGuestSnapshot);
    QCOMPARE(LocalUserDataOwnerStorage::snapshotKeyFor(QStringLiteral("guest")), snapshotOf(QStringLiteral("guest")));
    Device d;
    d.records.setString(kPending, key);
    d.records.reload();
    QCOMPARE(d.records.getString(kPending), std::optional<QString>(key));
}

void TestOwnerStorage::bootstrapHidesDataWhenSignedOut()
{
    Device d;
    // The device's own storage step writes the owner to `d.records`, which the bootstrap is not
    // given, so the owner is entered in the shared records separately below.
    d.accounts.signIn(d.profile, signedIn(QStringLiteral("A")));
    QVERIFY(runTask(d.storage().prepare(QStringLiteral("A"))));
    d.progress(QStringLiteral("a"));
    // The bootstrap reads the shared stores, as the application does.
    Preferences::sharedOwnerRecords().setString(kOwner, QStringLiteral("A"));
    OwnerSnapshotStore::shared().put(kGuestSnapshot, QString());
    int reloads = 0;
    AuthenticatedSyncBootstrap::Callbacks callbacks;
    callbacks.storageChanged = [&] { ++reloads; };
    AuthenticatedSyncBootstrap bootstrap(d.profile, d.lifecycle, *d.database, d.service, std::move(callbacks));
    runTask(bootstrap.whenIdle());   // nothing to do while A is signed in
    QCOMPARE(d.notes(), QStringList{QStringLiteral("a")});
    test::signOut(d.profile);
    runTask(bootstrap.whenIdle());
    QVERIFY(d.notes().isEmpty());
    QVERIFY(!Preferences::sharedOwnerRecords().contains(kOwner));
    QVERIFY(OwnerSnapshotStore::shared().contains(snapshotOf(QStringLiteral("A"))));
    // One reload over both waits: none while A was signed in and one for the sign-out.
    QCOMPARE(reloads, 1);
    QVERIFY(d.lifecycle.storageReady());
    // The key is the trimmed user id, so " A " gives "A". With false as the second argument there
    // is no key, even for a signed-in profile.
    QCOMPARE(AuthenticatedSyncBootstrap::bootstrapKey(signedIn(QStringLiteral(" A ")), true),
             std::optional<QString>(QStringLiteral("A")));
    QCOMPARE(AuthenticatedSyncBootstrap::bootstrapKey(signedIn(QStringLiteral("A")), false), std::nullopt);
}


// An owner key an older version kept among the preferences moves to the owner records, where a
// preferences file damaged later cannot take it down: the owner is not asked about their own data.
void TestOwnerStorage::ownerKeyLeavesThePreferencesFile()
{
    Device d;
    d.progress(QStringLiteral("a"));
    // The key is only in the preferences at this point. If the step missed it, the note would look
    // like a guest's, and the default answer would park it instead of leaving it to A.
    d.prefs.setString(kOwner, QStringLiteral("A"));
    QVERIFY(d.signIn(QStringLiteral("A")));
    QCOMPARE(d.asked, 0);
    QCOMPARE(d.records.getString(kOwner), std::optional<QString>(QStringLiteral("A")));
    QVERIFY(!d.prefs.contains(kOwner));

    QFile damaged(d.prefs.filePath());
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // A trailing comma, a bare NaN and a missing closing brace keep this from being valid JSON.
    // The owner must now come from the records alone.
    damaged.write("{\"play.favoriteGameIds\": [\"a\",], \"display.theme\": NaN");
    damaged.close();
    d.prefs.reload();
    QVERIFY(d.signIn(QStringLiteral("A")));
    QCOMPARE(d.asked, 0);
    QCOMPARE(d.notes(), QStringList{QStringLiteral("a")});
}

// Another copy of the app that changes the records while this one waits for an answer owns the
// next move: this run stops before it parks or clears anything.
void TestOwnerStorage::ownerStepStopsWhenItsRecordsChangeUnderIt()
{
    Device d;
    d.progress(QStringLiteral("guest"));
    d.claim = false;
    // A second `Preferences` object on the same path stands for the other process: it changes the
    // file while `d.records` still holds what it read earlier.
    d.meanwhile = [&d] { Preferences(d.records.filePath()).setString(kOwner, QStringLiteral("B")); };
    QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, d.signIn(QStringLiteral("A")));
    QCOMPARE(d.asked, 1);
    QCOMPARE(d.notes(), QStringList{QStringLiteral("guest")});
    QVERIFY(!d.snapshots.contains(kGuestSnapshot));
    // Reads the file afresh, so the check sees what the other process wrote and that this run did
    // not overwrite it.
    d.records.reload();
    QCOMPARE(d.records.getString(kOwner), std::optional<QString>(QStringLiteral("B")));
}

// A result save reads the records again: another process that recorded another owner, or a switch
// under way, stops it; records that name nobody do not.
void TestOwnerStorage::writersCheckTheRecordedOwner()
{
    Device d;
    const auto check = [&d](const std::optional<QString>& account) {
        LocalUserDataOwnerStorage::requireRecordedOwner(account, &d.records);
    };
    // With empty records, both an account and no account may write.
    check(QStringLiteral("A"));
    check(std::nullopt);
    Preferences other(d.records.filePath());
    other.setString(kOwner, QStringLiteral("A"));
    check(QStringLiteral("A"));
    QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, check(QStringLiteral("B")));
    // A writer without an account is refused as well once an owner is recorded.
    QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, check(std::nullopt));
    other.setString(kPending, QStringLiteral("A"));
    // A pending clear stops even the recorded owner, because the tables may be half emptied.
    QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, check(QStringLiteral("A")));
}

// The first row keeps the structure and has an invalid UTF-8 byte in the value, the second loses
// the closing quote of its key, and the third has no JSON structure.
void TestOwnerStorage::damagedRecordsNeverParkOrClear_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::newRow("bad byte in the owner") << QByteArray("{\n  \"zyv.localUserData.ownerKey\": \"\xff\"\n}\n");
    QTest::newRow("bad quote") << QByteArray("{\n  \"zyv.localUserData.ownerKey\xff: \"A\"\n}\n");
    QTest::newRow("not JSON at all") << QByteArray("\xff\xfe\x00garbage");
}

// An account's data in the tables and the guest's parked, then one bad byte in the bookkeeping
// file: the next start must not take the tables for a guest's (parking them over the guest's own).
void TestOwnerStorage::damagedRecordsNeverParkOrClear()
{
    QFETCH(QByteArray, damaged);
    Device d;
    d.progress(QStringLiteral("guest"));
    QVERIFY(d.signIn(QStringLiteral("A")));   // declined: the guest's data is parked
    d.progress(QStringLiteral("a"));
    const QString path = d.records.filePath();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    // The count is shared by the whole process and earlier rows add to it, so the checks compare
    // with this starting value.
    const int unreadable = UnreadableRecords::shared().count();
    QVERIFY(d.signIn(QStringLiteral("A")));
    QCOMPARE(d.asked, 1);   // the first sign-in's question only
    QCOMPARE(d.notes(), QStringList{QStringLiteral("a")});
    QCOMPARE(d.records.getString(kOwner), std::optional<QString>(QStringLiteral("A")));
    QVERIFY(d.snapshots.contains(kGuestSnapshot));
    // The unreadable file is kept beside the new one under this suffix, so its contents are not
    // lost when the records are written again.
    QVERIFY(QFile::exists(path + QStringLiteral(".damaged")));
    QCOMPARE(UnreadableRecords::shared().count(), unreadable + 1);   // the learner hears of it

    // Both learners' data is where it was.
    QVERIFY(d.signOut());
    QCOMPARE(d.notes(), QStringList{QStringLiteral("guest")});
    QVERIFY(d.signIn(QStringLiteral("A")));
    QCOMPARE(d.notes(), QStringList{QStringLiteral("a")});
    QCOMPARE(d.asked, 1);
    // Still one more than at the start: the later steps read the rewritten records and report
    // nothing new.
    QCOMPARE(UnreadableRecords::shared().count(), unreadable + 1);
}

// The moc output is included below because the class with `Q_OBJECT` is defined in this source
// file and not in a header.
ZYV_TEST_MAIN(TestOwnerStorage)
#include "tst_owner_storage.moc"
