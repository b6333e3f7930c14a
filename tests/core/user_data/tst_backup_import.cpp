/*
 * Checks how an import merges a document into a device that may already hold data. A test usually
 * stores local rows, builds a document from JSON helpers or a second fixture's export, imports it,
 * and compares both the returned counts and the stored rows. importFromJsonString() skips single
 * bad rows and preferences and reports them, while importForCurrentOwner() undoes everything when
 * one step fails. The last test leaves the service aside and checks that Preferences itself keeps
 * its old value when a save fails, which such an undo relies on.
 */
#include "backup_fixture.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "platform/paths/resource_paths.h"

#include <QFile>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_backup_import {

namespace {
// Returns a whole "tables" object with a single note, ready for backupDocument(). The times are
// plain strings, so a test may pass one that is not a date.
json notesTable(int64_t id, const char* note, const char* updatedAt)
{
    return json{{"word_notes", json::array({json{{"word_id", id}, {"corpus_id", 1}, {"book_id", 1}, {"chapter", 1},
                                                 {"verse", 1}, {"word_num", 1}, {"note", note},
                                                 {"updated_at", updatedAt}}})}};
}

json lesson(const char* status, const char* updatedAt)
{
    return json{{"lesson_id", "l1"}, {"course_id", "c"}, {"status", status}, {"updated_at", updatedAt}};
}

// The id is a parameter so that tests can show it plays no part in matching: two calls that differ
// only in id describe the same score.
json gameScore(int score, const char* playedAt, int id = 99)
{
    return json{{"score_id", id},       {"game_id", "g"},           {"score", score}, {"correct_count", 1},
                {"total_count", 2},     {"elapsed_seconds", 30},    {"played_at", playedAt}};
}

// Fills each scoring table the caller did not give with an empty list, because the importer
// rejects a namespace with missing tables as incomplete.
json scoringSection(json tables = json::object())
{
    for (const auto& t : UserDataBackupService::scoringBackupTableColumns())
        if (!tables.contains(t.name.toStdString()))
            tables[t.name.toStdString()] = json::array();
    return json{{"schemaVersion", 1}, {"tables", std::move(tables)}};
}
} // namespace

class TestBackupImport : public QObject {
    Q_OBJECT
private slots:
    void roundTripIntoAnEmptyDatabaseAndAgain();
    void formatErrors_data();
    void formatErrors();
    void rowValueThatIsNotScalarNamesTableAndColumn();
    void lessonCompletionWins_data();
    void lessonCompletionWins();
    void gameScoresByTheirSixColumns();
    void bookmarksByVerseNeverReplaceAnotherBookmark();
    void unknownTableCountsOnce();
    void sectionsAreDroppedOntoADeviceWithSuchRows();
    void preferencesMergeOrOverwrite();
    void resourceRowsOnlyInsideTheResourcesFolder();
    void deckProgressWithoutSkillIsLegacy();
    void currentOwnerImportPutsPreferencesBackOnFailure();
    void failedPreferenceSaveKeepsOldValue();
};

void TestBackupImport::roundTripIntoAnEmptyDatabaseAndAgain()
{
    // One row or preference of several kinds: three ordinary rows, a score with its operation, a
    // scoring attempt and a preference. The export of this device is then imported twice into
    // another one.
    BackupFixture a;
    a.addNote(7, QStringLiteral("note"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    a.addBookmark(1, 1, 1, 1, QStringLiteral("b"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    a.addGameScore(QStringLiteral("g"), 5, QStringLiteral("2024-01-01T00:00:00.000Z"));
    a.exec(QStringLiteral("INSERT INTO achievements (achievement_id, title, description, unlocked_at, updated_at) "
                          "VALUES ('first', 't', 'd', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')"));
    a.addAttempt(QStringLiteral("att"));
    a.addOperation(QStringLiteral("op"));
    a.prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("g")});
    const QString doc = a.service.exportToJsonString();

    BackupFixture b;
    const auto first = b.service.importFromJsonString(doc, false);
    // note, bookmark, achievement; the game score comes through the native section with its operation.
    QCOMPARE(first.importedRows, 5);
    QCOMPARE(first.importedPreferences, 1);
    // The attempt arrives through scoringV2 and is not among the five rows counted above, which
    // are 3 ordinary ones plus the score and its operation.
    QCOMPARE(b.count(QStringLiteral("scoring_attempts")), 1);
    QCOMPARE(b.count(QStringLiteral("game_scores")), 1);
    // Compares whole rows, so a column lost or changed in kind on the way would show up here.
    QVERIFY(b.rows(QStringLiteral("word_notes")) == a.rows(QStringLiteral("word_notes")));

    const auto again = b.service.importFromJsonString(doc, false);
    // The achievement always answers yes; the native section is dropped because the device has it.
    QCOMPARE(again.importedRows, 1);
    // The first 2 are the note and the bookmark, whose times are equal to the stored ones. The
    // second 2 are the score and the operation of the dropped native section. The attempt of the
    // dropped scoring section is not counted here.
    QCOMPARE(again.skippedRows, 2 + 2);
    QCOMPARE(again.droppedSections.size(), size_t(2));
    QCOMPARE(b.count(QStringLiteral("game_scores")), 1);
}

void TestBackupImport::formatErrors_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    // A valid document is the base, and each later case spoils one thing in a copy of it, so the
    // message can only come from that change.
    json doc = backupDocument();
    QTest::newRow("array") << "[]" << "Backup document must be a JSON object.";
    json kind = doc;
    kind["kind"] = "other";
    QTest::newRow("kind") << text(kind) << "Unsupported user data backup kind.";
    json schema = doc;
    // The message repeats the value it found, so a number and a null give different endings.
    schema["schemaVersion"] = 2;
    QTest::newRow("schema") << text(schema) << "Unsupported user data backup schema: 2";
    schema["schemaVersion"] = nullptr;
    QTest::newRow("schema null") << text(schema) << "Unsupported user data backup schema: null";
    json native = doc;
    // The version is checked before the tables: both are wrong here, yet the message is about the
    // version. The next case has the right version and one table only, and gets the other message.
    native["nativeResultCommits"] = json{{"schemaVersion", 2}, {"tables", json::object()}};
    QTest::newRow("native version") << text(native) << "Unsupported native result backup namespace";
    native["nativeResultCommits"] = json{{"schemaVersion", 1}, {"tables", {{"game_scores", json::array()}}}};
    QTest::newRow("native incomplete") << text(native) << "Incomplete native result backup namespace";
    // A namespace sent as null is there, and of the wrong shape.
    native["nativeResultCommits"] = nullptr;
    QTest::newRow("native null") << text(native) << "Unsupported native result backup namespace";
    json scoring = doc;
    // The version must be a number; the text "1" is refused as unsupported.
    scoring["scoringV2"] = json{{"schemaVersion", "1"}, {"tables", json::object()}};
    QTest::newRow("scoring version") << text(scoring) << "Unsupported scoring backup namespace";
    scoring["scoringV2"] = json{{"schemaVersion", 1}, {"tables", json::object()}};
    QTest::newRow("scoring incomplete") << text(scoring) << "Incomplete scoring backup namespace";
    scoring["scoringV2"] = nullptr;
    QTest::newRow("scoring null") << text(scoring) << "Unsupported scoring backup namespace";
}

void TestBackupImport::formatErrors()
{
    QFETCH(QString, source);
    QFETCH(QString, message);
    BackupFixture f;
    // A local preference is set and the import below runs with overwrite on, so a rejected
    // document has the best chance of disturbing it. Afterwards the preference must be unchanged
    // and the database still without user data.
    f.prefs.setString(QStringLiteral("display.x"), QStringLiteral("local"));
    try {
        f.service.importFromJsonString(source, true);
        // Reached only when the import does not throw; without it, an accepted document would pass
        // the test unnoticed.
        QFAIL("no error");
    } catch (const UserFacingError& e) {
        QCOMPARE(e.message(), message);
    }
    QCOMPARE(f.prefs.getString(QStringLiteral("display.x")), std::optional<QString>(QStringLiteral("local")));
    QVERIFY(!f.database->hasUserScopedData());
}

void TestBackupImport::rowValueThatIsNotScalarNamesTableAndColumn()
{
    BackupFixture f;
    // The second row copies the first, then gets its own word id and an object as its note. Only
    // that row may be refused, so the good one shows that a bad neighbour does not stop the table.
    json tables = notesTable(1, "n", "2024-01-01T00:00:00.000Z");
    json second = tables["word_notes"][0];
    second["word_id"] = 2;
    second["note"] = json::object();
    tables["word_notes"].push_back(second);
    const auto r = f.service.importFromJsonString(text(backupDocument(tables)), false);
    QCOMPARE(r.importedRows, 1);
    QCOMPARE(r.skippedInvalid.size(), size_t(1));
    // The report names the table and the column, so a user can find the value that was left out.
    QCOMPARE(r.skippedInvalid[0].table, QStringLiteral("word_notes"));
    QCOMPARE(r.skippedInvalid[0].reason, QStringLiteral("column note holds an object or a list"));
    QCOMPARE(f.count(QStringLiteral("word_notes")), 1);
}

void TestBackupImport::lessonCompletionWins_data()
{
    QTest::addColumn<QString>("storedStatus");
    QTest::addColumn<QString>("storedAt");
    QTest::addColumn<QString>("incomingStatus");
    QTest::addColumn<QString>("incomingAt");
    QTest::addColumn<QString>("result");
    const QString old = QStringLiteral("2020-01-01T00:00:00.000Z");
    const QString now = QStringLiteral("2024-01-01T00:00:00.000Z");
    // Completion outranks time in both directions: a stored completed lesson from 2020 survives a
    // started one from 2024, and in the next case an incoming completed lesson from 2020 replaces
    // a started one from 2024.
    QTest::newRow("completed stays against newer") << "completed" << old << "started" << now << "completed";
    QTest::newRow("older completed replaces") << "started" << now << "completed" << old << "completed";
    // When neither side is completed, the later time decides, so "reviewing" from 2024 replaces
    // "started" from 2020. The incoming time must be strictly later: with equal times the stored
    // row stays.
    QTest::newRow("newer same state replaces") << "started" << old << "reviewing" << now << "reviewing";
    QTest::newRow("equal time stays") << "started" << now << "reviewing" << now << "started";
}

void TestBackupImport::lessonCompletionWins()
{
    QFETCH(QString, storedStatus);
    QFETCH(QString, storedAt);
    QFETCH(QString, incomingStatus);
    QFETCH(QString, incomingAt);
    QFETCH(QString, result);
    BackupFixture f;
    f.exec(QStringLiteral("INSERT INTO lesson_progress (lesson_id, course_id, status, updated_at) VALUES ('l1', 'c', ?, ?)"),
           {storedStatus, storedAt});
    // The byte arrays behind constData() live until the end of this statement, and lesson() copies
    // the text into JSON strings before that. Keeping the pointers for a later statement would
    // leave them dangling.
    const json tables{{"lesson_progress", json::array({lesson(incomingStatus.toUtf8().constData(),
                                                              incomingAt.toUtf8().constData())})}};
    f.service.importFromJsonString(text(backupDocument(tables)), false);
    QCOMPARE(f.db().queryOne(QStringLiteral("SELECT status FROM lesson_progress"))->text(QStringLiteral("status")), result);
}

void TestBackupImport::gameScoresByTheirSixColumns()
{
    BackupFixture f;
    f.addGameScore(QStringLiteral("g"), 5, QStringLiteral("2024-01-01T00:00:00.000Z"));
    // The first two rows equal the stored score in all six columns other than the id, so they are
    // skipped whatever their ids are. The third has id 1 but another time, so it is a new score
    // and must be added without replacing anything: 1 imported, 2 skipped, 2 stored.
    const json tables{{"game_scores", json::array({gameScore(5, "2024-01-01T00:00:00.000Z", 1),
                                                   gameScore(5, "2024-01-01T00:00:00.000Z", 42),
                                                   gameScore(5, "2024-02-01T00:00:00.000Z", 1)})}};
    const auto r = f.service.importFromJsonString(text(backupDocument(tables)), false);
    QCOMPARE(r.importedRows, 1);
    QCOMPARE(r.skippedRows, 2);
    QCOMPARE(f.count(QStringLiteral("game_scores")), 2);
}

void TestBackupImport::bookmarksByVerseNeverReplaceAnotherBookmark()
{
    BackupFixture f;
    // The stored ids 1 and 2 are set on purpose: the document uses id 1 for a different verse, and
    // a different id for the verse of bookmark 2.
    f.addBookmark(1, 1, 1, 1, QStringLiteral("Genesis"), QStringLiteral("2024-01-01T00:00:00.000Z"));
    f.addBookmark(2, 1, 1, 2, QStringLiteral("old label"), QStringLiteral("2020-01-01T00:00:00.000Z"));
    // The time is later than that of both stored bookmarks, so a match by verse leads to an
    // update.
    auto bookmark = [](int id, int book, int chapter, int verse, const char* label) {
        return json{{"bookmark_id", id},  {"book_id", book},  {"chapter", chapter},
                    {"verse", verse},     {"label", label},   {"note", nullptr},
                    {"created_at", "2024-03-01T00:00:00.000Z"}, {"updated_at", "2024-03-01T00:00:00.000Z"}};
    };
    // The first bookmark has a taken id but a new verse, so it is added under another id. The
    // second matches the stored bookmark 2 by book, chapter and verse, so that row gets the new
    // label. Both count as imported, and 2 stored rows become 3.
    const json tables{{"bookmarks", json::array({bookmark(1, 43, 3, 16, "John"), bookmark(9, 1, 1, 2, "new label")})}};
    const auto r = f.service.importFromJsonString(text(backupDocument(tables)), false);
    QCOMPARE(r.importedRows, 2);
    // The order fixes the positions checked below: book 1 verse 1, book 1 verse 2, then book 43.
    const auto rows = f.db().query(QStringLiteral("SELECT bookmark_id, book_id, label FROM bookmarks ORDER BY book_id, verse"));
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].integer(QStringLiteral("bookmark_id")), 1);
    QCOMPARE(rows[0].text(QStringLiteral("label")), QStringLiteral("Genesis"));
    // Updated in place: the local id stays.
    QCOMPARE(rows[1].integer(QStringLiteral("bookmark_id")), 2);
    QCOMPARE(rows[1].text(QStringLiteral("label")), QStringLiteral("new label"));
    QCOMPARE(rows[2].text(QStringLiteral("label")), QStringLiteral("John"));
    QVERIFY(rows[2].integer(QStringLiteral("bookmark_id")) != 1);
}

void TestBackupImport::unknownTableCountsOnce()
{
    BackupFixture f;
    // The unknown table has three rows but adds 1 to the skipped count. The note has no column the
    // importer knows and adds another 1, which makes 2.
    json tables{{"mystery", json::array({json{{"a", 1}}, json{{"a", 2}}, json{{"a", 3}}})},
                {"word_notes", json::array({json{{"unknown_column", 1}}})}};
    const auto r = f.service.importFromJsonString(text(backupDocument(tables)), false);
    QCOMPARE(r.skippedRows, 2);
    QCOMPARE(r.importedRows, 0);
}

void TestBackupImport::sectionsAreDroppedOntoADeviceWithSuchRows()
{
    BackupFixture f;
    // One local score, with no operation beside it, is enough to have the whole native section
    // dropped. One local attempt does the same for scoringV2. Neither section is merged row by
    // row.
    f.addGameScore(QStringLiteral("local"), 1, QStringLiteral("2024-01-01T00:00:00.000Z"));
    f.addAttempt(QStringLiteral("local"));
    json doc = backupDocument(json{{"game_scores", json::array({gameScore(9, "2024-05-01T00:00:00.000Z")})}});
    // The same score is also in the ordinary tables, as in a real export. The two empty lists keep
    // the namespace complete, since a section with game_scores alone is rejected.
    doc["nativeResultCommits"] = json{{"schemaVersion", 1},
                                      {"tables",
                                       {{"game_scores", json::array({gameScore(9, "2024-05-01T00:00:00.000Z")})},
                                        {"language_skills", json::array()},
                                        {"context_progress", json::array()},
                                        {"play_result_operations",
                                         json::array({resultOperationRow(QStringLiteral("o"))})}}}};
    // Neither the attempt id nor the question id exists on this device, so the section is dropped
    // because local attempts exist and not because of a clash.
    doc["scoringV2"] = scoringSection(json{{"scoring_attempts",
                                            json::array({json{{"attempt_id", "in"}, {"question_id", "qin"},
                                                              {"session_id", "s"}, {"payload", "{}"},
                                                              {"source_payload", "{}"}, {"created_at", 1},
                                                              {"evaluated", 0}}})}});
    const auto r = f.service.importFromJsonString(text(doc), false);
    QCOMPARE(r.importedRows, 0);
    QCOMPARE(r.skippedRows, 2);   // the native section's rows; "tables" game scores neither merged nor counted
    QCOMPARE(r.droppedSections.size(), size_t(2));
    // Each entry holds the section's name and the number of rows lost with it, in this order: the
    // score and the operation make 2, the attempt makes 1.
    QCOMPARE(r.droppedSections[0], std::make_pair(QStringLiteral("nativeResultCommits"), 2));
    QCOMPARE(r.droppedSections[1], std::make_pair(QStringLiteral("scoringV2"), 1));
    QCOMPARE(f.count(QStringLiteral("game_scores")), 1);
    QCOMPARE(f.count(QStringLiteral("scoring_attempts")), 1);
}

void TestBackupImport::preferencesMergeOrOverwrite()
{
    // Three entries can be stored. Two have keys that are not exportable, so they are refused even
    // though the document offers them, and the last two have allowed keys but values of a shape
    // that cannot be stored.
    const json prefs{{"display.theme", "dark"},
                     {"play.favoriteGameIds", json::array({"a"})},
                     {"studyScope.active", "{}"},
                     {"parental.enabled", true},
                     {"zyv.localUserData.ownerKey", "intruder"},
                     {"display.bad", json::object()},
                     {"display.badList", json::array({1})}};
    // Each round builds a new fixture, so what the merge stored cannot influence the overwrite.
    for (const bool overwrite : {false, true}) {
        BackupFixture f;
        f.prefs.setString(QStringLiteral("display.theme"), QStringLiteral("light"));
        f.prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("local")});
        const auto r = f.service.importFromJsonString(text(backupDocument(json::object(), prefs)), overwrite);
        // An ordinary preference that already exists locally is replaced only when overwrite is
        // on.
        QCOMPARE(f.prefs.getString(QStringLiteral("display.theme")),
                 std::optional<QString>(overwrite ? QStringLiteral("dark") : QStringLiteral("light")));
        // The favourites differ from the theme: the incoming list replaces the local one in both
        // modes, and the local entry is not joined to it.
        QCOMPARE(f.prefs.getStringList(QStringLiteral("play.favoriteGameIds")),
                 std::optional<QStringList>(QStringList{QStringLiteral("a")}));
        QVERIFY(f.prefs.contains(QStringLiteral("studyScope.active")));
        QVERIFY(!f.prefs.contains(QStringLiteral("parental.enabled")));
        QVERIFY(!f.prefs.contains(QStringLiteral("zyv.localUserData.ownerKey")));
        // Merging stores the favourites and the study scope, which makes 2, and skips the local
        // theme besides the 4 refused entries, which makes 5. Overwriting moves the theme to the
        // other side: 3 and 4. Both sum to the seven entries.
        QCOMPARE(r.importedPreferences, overwrite ? 3 : 2);
        QCOMPARE(r.skippedPreferences, overwrite ? 4 : 5);
    }
}

void TestBackupImport::resourceRowsOnlyInsideTheResourcesFolder()
{
    BackupFixture f;
    // Asked for after the fixture exists, and the folder is created here because the link below
    // has to be placed in it.
    const QString root = resourcesRootDir();
    QDir().mkpath(root);
    // The link needs a real target, so an empty file is created outside the resources folder
    // first.
    QFile outside(f.home.file(QStringLiteral("outside.txt")));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    QVERIFY(QFile::link(outside.fileName(), root + QStringLiteral("/link.txt")));
    auto resource = [](const char* id, const QString& path) {
        return json{{"resource_id", id},   {"resource_type", "audio"}, {"version", "1"}, {"checksum", "c"},
                    {"local_path", path.toStdString()}, {"updated_at", "2024-01-01T00:00:00.000Z"}};
    };
    // Only "inside" may pass. "climbs" begins with the right folder but leaves it through "..",
    // and "link" lies in the folder while its target does not, so comparing the start of the path
    // is not enough. A relative path is refused as well. The accepted file was never created, so a
    // row may name a file that is not there yet.
    const json tables{{"resource_versions",
                       json::array({resource("inside", root + QStringLiteral("/a/b.mp3")),
                                    resource("climbs", root + QStringLiteral("/../outside.txt")),
                                    resource("elsewhere", QStringLiteral("/etc/passwd")),
                                    resource("relative", QStringLiteral("zyv_resources/a.mp3")),
                                    resource("link", root + QStringLiteral("/link.txt"))})}};
    const auto r = f.service.importFromJsonString(text(backupDocument(tables)), false);
    QCOMPARE(r.importedRows, 1);
    QCOMPARE(r.skippedRows, 4);
    QCOMPARE(f.db().queryOne(QStringLiteral("SELECT resource_id FROM resource_versions"))->text(QStringLiteral("resource_id")),
             QStringLiteral("inside"));
}

void TestBackupImport::deckProgressWithoutSkillIsLegacy()
{
    BackupFixture f;
    // The row has neither skill nor qualifying_successes. The import must fill them in as 'legacy'
    // and 0 instead of refusing the row.
    const json row{{"progress_id", "p"}, {"deck_id", "d"}, {"strongs_key", "G1"}, {"prompt_mode", "m"},
                   {"status", "new"},    {"exposure_count", 2}, {"correct_count", 1}, {"miss_count", 0},
                   {"current_streak", 1}, {"best_streak", 1}, {"confidence", 0.5}, {"mastered", 0},
                   {"updated_at", "2024-01-01T00:00:00.000Z"}};
    const QString doc = text(backupDocument(json{{"vocab_deck_item_progress", json::array({row})}}));
    QCOMPARE(f.service.importFromJsonString(doc, false).importedRows, 1);
    const auto stored = f.db().queryOne(QStringLiteral("SELECT skill, qualifying_successes FROM vocab_deck_item_progress"));
    QCOMPARE(stored->text(QStringLiteral("skill")), QStringLiteral("legacy"));
    // The second import has to find the stored row under its filled-in skill. If it looked for a
    // row without one, it could add the same progress twice.
    QCOMPARE(stored->integer(QStringLiteral("qualifying_successes")), 0);
    // The same row again changes nothing and counts as skipped.
    const auto again = f.service.importFromJsonString(doc, false);
    QCOMPARE(again.importedRows, 0);
    QCOMPARE(again.skippedRows, 1);
}

void TestBackupImport::currentOwnerImportPutsPreferencesBackOnFailure()
{
    BackupFixture f;
    f.prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("mine")});
    // Three cases for the undo: a preference that replaces a local one, one that is new, and one
    // that cannot be stored. importFromJsonString() would merely skip the last, but here it makes
    // the whole import fail.
    const json prefs{{"play.favoriteGameIds", json::array({"theirs"})}, {"display.new", 1}, {"display.bad", json::object()}};
    const QString doc = text(backupDocument(notesTable(1, "n", "2024-01-01T00:00:00.000Z"), prefs));
    try {
        // The second argument is a check that the import calls along the way and that stops it by
        // throwing. An empty one means the owner never changes, so this failure comes from the
        // preference alone.
        f.service.importForCurrentOwner(doc, [] {});
        QFAIL("no error");
    } catch (const UserDataBackupImportRolledBack& e) {
        QCOMPARE(e.message(), QStringLiteral("Account snapshot preference restore failed"));
    }
    // The undo has to restore the replaced value, remove the key that did not exist before and
    // take back the note. Restoring old values alone would leave display.new behind.
    QCOMPARE(f.prefs.getStringList(QStringLiteral("play.favoriteGameIds")),
             std::optional<QStringList>(QStringList{QStringLiteral("mine")}));
    QVERIFY(!f.prefs.contains(QStringLiteral("display.new")));
    QCOMPARE(f.count(QStringLiteral("word_notes")), 0);

    // An owner change in the middle stops it the same way.
    int calls = 0;
    QVERIFY_THROWS_EXCEPTION(UserDataBackupImportRolledBack,
                             f.service.importForCurrentOwner(text(backupDocument(notesTable(1, "n", "x"))), [&] {
                                 // Three checks pass and the fourth throws. The test therefore
                                 // needs the import to call the check at least four times for this
                                 // document; with fewer calls it would finish and no exception
                                 // would come.
                                 if (++calls == 4)
                                     throw StaleScoreSnapshot();
                             }));
    QCOMPARE(f.count(QStringLiteral("word_notes")), 0);
    // The same document then succeeds on the same database, so the failed attempts left nothing in
    // its way. The time "x" is no date, yet the new row is accepted.
    const auto ok = f.service.importForCurrentOwner(text(backupDocument(notesTable(1, "n", "x"))), [] {});
    QCOMPARE(ok.importedRows, 1);
}

void TestBackupImport::failedPreferenceSaveKeepsOldValue()
{
    TestHome home;
    const QString dir = home.file(QStringLiteral("prefs"));
    QDir().mkpath(dir);
    // Works on Preferences directly, in a folder of its own, so that the place of the file can be
    // blocked.
    Preferences prefs(dir + QStringLiteral("/p.json"));
    prefs.setString(QStringLiteral("k"), QStringLiteral("old"));
    // A folder where the file must go makes every save fail.
    QFile::remove(dir + QStringLiteral("/p.json"));
    QDir().mkpath(dir + QStringLiteral("/p.json"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, prefs.setString(QStringLiteral("k"), QStringLiteral("new")));
    // The file no longer exists, so "old" can only come from memory: the failed save must have put
    // it back there. The same holds below for a key that was never stored, which must stay absent,
    // and for a failed removal, which must leave the key in place.
    QCOMPARE(prefs.getString(QStringLiteral("k")), std::optional<QString>(QStringLiteral("old")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, prefs.setString(QStringLiteral("fresh"), QStringLiteral("v")));
    QVERIFY(!prefs.contains(QStringLiteral("fresh")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, prefs.remove(QStringLiteral("k")));
    QCOMPARE(prefs.getString(QStringLiteral("k")), std::optional<QString>(QStringLiteral("old")));
    // This helper reports the failed save by returning false instead of throwing, so its callers
    // have to look at the result.
    QVERIFY(!setPreferenceByKind(prefs, QStringLiteral("k"), json("new")));
}

ZYV_TEST_MAIN(TestBackupImport)
} // namespace tst_backup_import
#include "tst_backup_import.moc"
