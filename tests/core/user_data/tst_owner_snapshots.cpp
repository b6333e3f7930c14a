/*
 * Checks that an owner's exported data can be restored as a snapshot, either into an empty
 * database or over rows that already equal it, and that other restores are refused without leaving
 * anything behind. Most tests start from ownerSnapshot, which fills a fixture, exports it and
 * empties it again, so one fixture is both source and target. A finished restore leaves a mark in
 * scoring_checkpoints, which restoreMark reads to tell a completed restore from a failed one. The
 * last test covers the store that keeps snapshots as files.
 */
#include "backup_fixture.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/owner_snapshot_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {
// A guard that never objects. The service calls it during a restore, and a guard that throws
// aborts the work, as ownerChangeRollsTheRestoreBack shows.
const UserDataGuard always = [] {};

// An owner with a little of everything, exported as a snapshot.
QString ownerSnapshot(BackupFixture& f)
{
    // The bookmark gets id 5, not 1, so a restore that renumbered rows would be noticed. The
    // confidence of 1.0 is a real with a whole value, which is easily turned into an integer on
    // its way through JSON.
    f.addNote(1, QStringLiteral("n"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    f.addBookmark(5, 1, 1, 1, QStringLiteral("b"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    f.addGameScore(QStringLiteral("g"), 3, QStringLiteral("2024-01-01T00:00:00.000Z"));
    f.addOperation(QStringLiteral("op"));
    f.addAttempt(QStringLiteral("att"));
    f.exec(QStringLiteral("INSERT INTO language_skills (language, skill, score, confidence, sample_count, "
                          "last_session_id, updated_at) VALUES ('hebrew', 'reading', 3, 1.0, 2, NULL, '2024-01-01T00:00:00.000Z')"));
    f.prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("g")});
    // The export must come before the clearing. The favourites are then removed separately, so
    // that a later restore has to bring back both rows and preferences.
    const QString snapshot = f.service.exportToJsonString();
    f.database->clearUserScopedData(always);
    f.prefs.remove(QStringLiteral("play.favoriteGameIds"));
    return snapshot;
}

QString restoreMark(BackupFixture& f)
{
    // The mark is an ordinary row with a fixed id. No row yields a null string, which the error
    // tests take to mean that no restore was completed.
    auto row = f.db().queryOne(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"),
                               {QStringLiteral("local-owner-restore")});
    return row ? row->text(QStringLiteral("payload")) : QString();
}

// Returns the text of a user-facing error, or a null string when nothing was thrown. Other
// exception types pass through and fail the test.
QString message(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const UserFacingError& e) {
        return e.message();
    }
    return {};
}
} // namespace

class TestOwnerSnapshots : public QObject {
    Q_OBJECT
private slots:
    void restoreIntoEmptyDatabaseThenRepeat();
    void matchAcceptsOnlyExactlyTheSnapshotsRows();
    void matchRejectsShapes_data();
    void matchRejectsShapes();
    void snapshotModeErrors_data();
    void snapshotModeErrors();
    void ownerChangeRollsTheRestoreBack();
    void resourceRowsAloneAreNotUserData();
    void storeKeepsEntriesInFilesOfTheirOwn();
};

void TestOwnerSnapshots::restoreIntoEmptyDatabaseThenRepeat()
{
    BackupFixture f;
    const QString snapshot = ownerSnapshot(f);
    const auto first = f.service.restoreOwnerSnapshot(snapshot, always);
    QVERIFY(first.importedRows > 0);
    QCOMPARE(restoreMark(f).size(), 64);
    QCOMPARE(f.count(QStringLiteral("word_notes")), 1);
    QCOMPARE(f.count(QStringLiteral("scoring_attempts")), 1);
    // Ids must be kept as they were in the snapshot, not assigned afresh on insert.
    QCOMPARE(f.db().queryOne(QStringLiteral("SELECT bookmark_id FROM bookmarks"))->integer(QStringLiteral("bookmark_id")), 5);
    // A restored real stays real.
    QVERIFY(f.rows(QStringLiteral("language_skills"))[0]["confidence"].is_number_float());

    // Again, with the data still there: only the favourites are put right.
    f.prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("other")});
    const auto second = f.service.restoreOwnerSnapshot(snapshot, always);
    // Equal to a default result, so the repeated restore reports no imported and no skipped rows:
    // it recognised the data instead of importing it again.
    QCOMPARE(second, UserDataBackupImportResult{});
    // The list is replaced, not merged: "other" is gone and only the snapshot's "g" remains.
    QCOMPARE(f.prefs.getStringList(QStringLiteral("play.favoriteGameIds")),
             std::optional<QStringList>(QStringList{QStringLiteral("g")}));
    QCOMPARE(f.count(QStringLiteral("word_notes")), 1);
}

void TestOwnerSnapshots::matchAcceptsOnlyExactlyTheSnapshotsRows()
{
    BackupFixture f;
    const QString snapshot = ownerSnapshot(f);
    f.service.restoreOwnerSnapshot(snapshot, always);
    // The database as it is now, exported: its own mark row is inside, the mark differs from its digest.
    const QString current = f.service.exportToJsonString();
    // The mark alone cannot identify this document, so the restore has to compare the rows
    // themselves to accept it as already present.
    QCOMPARE(f.service.restoreOwnerSnapshot(current, always), UserDataBackupImportResult{});
    bool matches = false;
    f.db().transaction([&] { matches = f.service.matchesOwnerSnapshot(f.db(), current); });
    QVERIFY(matches);

    // One character more in a value, or one more local row, and it no longer matches.
    QString changed = current;
    changed.replace(QStringLiteral("\"note\": \"n\""), QStringLiteral("\"note\": \"m\""));
    // Guards the replacement above. Its pattern includes the space after the colon, so a change in
    // the export's layout would leave the document untouched and the next check would fail for a
    // misleading reason.
    QVERIFY(changed != current);
    QCOMPARE(message([&] { f.service.restoreOwnerSnapshot(changed, always); }),
             QStringLiteral("Account snapshot requires an empty native namespace"));
    f.addNote(2, QStringLiteral("extra"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    QCOMPARE(message([&] { f.service.restoreOwnerSnapshot(current, always); }),
             QStringLiteral("Account snapshot requires an empty native namespace"));
    // The refused restore left both local notes in place, the extra one included.
    QCOMPARE(f.count(QStringLiteral("word_notes")), 2);
}

void TestOwnerSnapshots::matchRejectsShapes_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("table missing") << "drop";
    QTest::newRow("extra table") << "extra";
    QTest::newRow("newer database") << "newer";
    QTest::newRow("no native section while games exist") << "native";
}

void TestOwnerSnapshots::matchRejectsShapes()
{
    QFETCH(QString, change);
    BackupFixture f;
    // A game score and an operation give the native section real content. Without them, leaving
    // that section out would not contradict the database.
    f.addGameScore(QStringLiteral("g"), 1, QStringLiteral("2024-01-01T00:00:00.000Z"));
    f.addOperation(QStringLiteral("op"));
    json doc = f.exported();
    if (change == QLatin1String("drop"))
        doc["tables"].erase("word_notes");
    else if (change == QLatin1String("extra"))
        doc["tables"]["mystery"] = json::array();
    else if (change == QLatin1String("newer"))
        doc["app"]["userDatabaseSchemaVersion"] = 28;
    else
        doc.erase("nativeResultCommits");
    // Starts as true, so the false expected below can only come from the call.
    bool matches = true;
    f.db().transaction([&] { matches = f.service.matchesOwnerSnapshot(f.db(), text(doc)); });
    QVERIFY(!matches);
    // Unchanged, the same export matches.
    f.db().transaction([&] { matches = f.service.matchesOwnerSnapshot(f.db(), f.service.exportToJsonString()); });
    // The variable was false after the check above, so this true is the second call's answer. It
    // shows that the change to the document caused the mismatch, not the fixture.
    QVERIFY(matches);
}

void TestOwnerSnapshots::snapshotModeErrors_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    json doc = backupDocument();
    json tables = doc;
    // The table is an array as required, but its entry is the number 1 where a row object belongs.
    // In the next case the table itself is a string.
    tables["tables"] = json{{"word_notes", json::array({1})}};
    QTest::newRow("tables") << text(tables) << "Malformed account snapshot tables";
    json section = doc;
    section["scoringV2"] = json{{"schemaVersion", 1}, {"tables", {{"scoring_attempts", "x"}}}};
    QTest::newRow("section tables") << text(section) << "Malformed account snapshot tables";
    json prefs = doc;
    prefs.erase("preferences");
    QTest::newRow("preferences") << text(prefs) << "Malformed account snapshot preferences";
    json newer = doc;
    newer["app"]["userDatabaseSchemaVersion"] = 28;
    QTest::newRow("newer") << text(newer) << "Account snapshot requires a newer database";
    json badPref = doc;
    // An array holding a number is not a kind of value that a preference can have.
    badPref["preferences"] = json{{"display.x", json::array({1})}};
    QTest::newRow("preference kind") << text(badPref) << "Account snapshot preference restore failed";
}

void TestOwnerSnapshots::snapshotModeErrors()
{
    QFETCH(QString, source);
    QFETCH(QString, message);
    BackupFixture f;
    // The fetched variable hides the helper of the same name, so the function has to be called as
    // ::message.
    QCOMPARE(::message([&] { f.service.restoreOwnerSnapshot(source, always); }), message);
    // A failed restore must not leave the mark, or a later attempt could take the snapshot for
    // already restored. This includes the preference case, where the tables are in order.
    QVERIFY(restoreMark(f).isEmpty());
}

void TestOwnerSnapshots::ownerChangeRollsTheRestoreBack()
{
    BackupFixture f;
    const QString snapshot = ownerSnapshot(f);
    // Round n throws at the guard's nth call, so the restore is interrupted at six different
    // points. It must call the guard at least six times, or a late round would finish without the
    // expected exception.
    for (int failAt = 1; failAt <= 6; ++failAt) {
        int calls = 0;
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, f.service.restoreOwnerSnapshot(snapshot, [&] {
            if (++calls == failAt)
                throw StaleScoreSnapshot();
        }));
        // Each interrupted round must leave the database empty, which is also what the next round
        // needs to start from.
        QVERIFY(!f.database->hasUserScopedData());
    }
}

void TestOwnerSnapshots::resourceRowsAloneAreNotUserData()
{
    BackupFixture f;
    const QString snapshot = ownerSnapshot(f);
    // Inserted after ownerSnapshot has cleared the database, so the row is there when the restore
    // checks for emptiness. If it counted as user data, the restore would be refused.
    f.exec(QStringLiteral("INSERT INTO grading_schedule_versions (schedule_id, payload, checksum) VALUES ('s', '{}', 'c')"));
    QVERIFY(f.service.restoreOwnerSnapshot(snapshot, always).importedRows > 0);
    QCOMPARE(f.count(QStringLiteral("word_notes")), 1);
}

void TestOwnerSnapshots::storeKeepsEntriesInFilesOfTheirOwn()
{
    TestHome home;
    OwnerSnapshotStore store;
    QSignalSpy changes(&store, &OwnerSnapshotStore::keyChanged);
    // Differs from the plain "guest" key only by a leading NUL character. A store that dropped it
    // when naming files would let one entry overwrite the other.
    const QString guest = QString(QChar(u'\0')) + QStringLiteral("guest");
    store.put(QStringLiteral("zyv.localUserData.snapshot.") + guest, QStringLiteral("g"));
    store.put(QStringLiteral("zyv.localUserData.snapshot.") + QStringLiteral("guest"), QStringLiteral("a"));
    QCOMPARE(store.get(QStringLiteral("zyv.localUserData.snapshot.") + guest), std::optional<QString>(QStringLiteral("g")));
    QCOMPARE(store.get(QStringLiteral("zyv.localUserData.snapshot.guest")), std::optional<QString>(QStringLiteral("a")));
    QVERIFY(store.folder().startsWith(home.path()));
    QCOMPARE(QDir(store.folder()).entryList(QDir::Files).size(), 2);
    store.remove(QStringLiteral("zyv.localUserData.snapshot.guest"));
    QVERIFY(!store.contains(QStringLiteral("zyv.localUserData.snapshot.guest")));
    // Two puts and one remove make three signals; the reads in between must not emit any.
    QCOMPARE(changes.count(), 3);
    // A folder that cannot be made fails loudly.
    QFile blocker(home.file(QStringLiteral("blocker")));
    // An ordinary file now occupies the path that the store needs as a parent folder, so
    // "blocker/snapshots" cannot be created.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Construction happens outside the helper, so it must not throw. The failure is expected from
    // the first put.
    OwnerSnapshotStore broken(home.file(QStringLiteral("blocker/snapshots")));
    QCOMPARE(message([&] { broken.put(QStringLiteral("k"), QStringLiteral("v")); }),
             QStringLiteral("Local account snapshot write failed"));
}

ZYV_TEST_MAIN(TestOwnerSnapshots)
#include "tst_owner_snapshots.moc"
