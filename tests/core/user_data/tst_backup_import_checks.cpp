// What an import refuses before it writes: rows the app could not read back, documents whose
// later sections are malformed, values no column or preference should hold.
#include "backup_fixture.h"

#include "core/forum/forum_topic_draft_store.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_data_backup_files.h"

#include <QFile>
#include <QTest>

#include <limits>

using namespace zyv;
using namespace zyv::test;

namespace {

// One well-formed timestamp shared by the rows below. Where a test wants a bad time it overrides
// this value in that one row, so in the other rows the time is not the fault under test.
const char* const kAt = "2024-01-01T00:00:00.000Z";

// The learner's own row of each table, as the app writes it.
void addOwnRow(BackupFixture& f, const QString& table)
{
    // A table without a branch here gets no row and no error. The road test then misses its
    // expected single row, so a new table in the poisoned data needs its own branch here and in
    // readBack.
    if (table == QLatin1String("bookmarks"))
        f.addBookmark(1, 1, 1, 1, QStringLiteral("mine"), QString::fromLatin1(kAt));
    else if (table == QLatin1String("game_scores"))
        f.addGameScore(QStringLiteral("mine"), 5, QString::fromLatin1(kAt));
    else if (table == QLatin1String("achievements"))
        f.exec(QStringLiteral("INSERT INTO achievements (achievement_id, title, updated_at) VALUES ('mine', 't', ?)"),
               {QString::fromLatin1(kAt)});
    else if (table == QLatin1String("context_progress"))
        f.exec(QStringLiteral("INSERT INTO context_progress VALUES ('default', 10, 1, 1, 2, 0, 0, 0, 0, 0, ?)"),
               {QString::fromLatin1(kAt)});
    else if (table == QLatin1String("forum_topic_saved_drafts"))
        f.exec(QStringLiteral("INSERT INTO forum_topic_saved_drafts (draft_id, category_id, title, body, topic_type, "
                              "link_targets, updated_at, saved_at) VALUES ('saved-1', 'c', 't', 'b', 'discussion', "
                              "'[]', ?, ?)"),
               {QString::fromLatin1(kAt), QString::fromLatin1(kAt)});
    else if (table == QLatin1String("language_skills"))
        f.exec(QStringLiteral("INSERT INTO language_skills VALUES ('hebrew', 'reading', 3, 0.5, 4, NULL, ?)"),
               {QString::fromLatin1(kAt)});
}

// Reads the table the way the screens do; throws when any row cannot become a record.
size_t readBack(BackupFixture& f, const QString& table)
{
    // Going through the repository instead of COUNT(*) matters: a row that was stored but cannot
    // be turned into a record makes the call throw, where a plain count would still look right.
    if (table == QLatin1String("bookmarks"))
        return SqliteBookmarkRepository(*f.database).bookmarks().size();
    if (table == QLatin1String("game_scores"))
        return SqliteGameScoreRepository(*f.database).allGameScores().size();
    if (table == QLatin1String("achievements"))
        return SqliteAchievementRepository(*f.database).achievements().size();
    // This repository hands back one optional record instead of a list, so presence is mapped to 1
    // to fit the same size check as the other tables.
    if (table == QLatin1String("context_progress"))
        return SqliteContextProgressRepository(*f.database).contextProgress() ? 1 : 0;
    if (table == QLatin1String("forum_topic_saved_drafts"))
        return ForumTopicDraftStore(*f.database).savedDrafts().size();
    // language_skills is the fallthrough, so an unrecognised table name would also end here and
    // read skills.
    return SqliteLanguageSkillRepository(*f.database).languageSkills().size();
}

QString integrity(BackupFixture& f)
{
    return f.db().queryOne(QStringLiteral("PRAGMA integrity_check"))->text(QStringLiteral("integrity_check"));
}

// Builds a native section with one readable operation, "o", already in it. Tests that expect a
// count of 1 in play_result_operations are counting this row, so adding another here would break
// them.
json nativeSection(json gameScores)
{
    return json{{"schemaVersion", 1},
                {"tables",
                 {{"game_scores", std::move(gameScores)},
                  {"language_skills", json::array()},
                  {"context_progress", json::array()},
                  {"play_result_operations", json::array({resultOperationRow(QStringLiteral("o"))})}}}};
}

// A valid note that differs from its siblings only by word_id. The text "n" is also what
// invalidUtf8File searches for in the serialized document, so the two must change together.
json note(int64_t id)
{
    return json{{"word_id", id}, {"corpus_id", 1}, {"book_id", 1}, {"chapter", 1}, {"verse", 1},
                {"word_num", 1}, {"note", "n"},    {"updated_at", kAt}};
}

} // namespace

// Each test builds its own BackupFixture, and the road test a new one for each road, so rows
// written by one import cannot satisfy the checks of another.
class TestBackupImportChecks : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its data by the _data suffix, so both names must be changed
    // together.
    void poisonedRowsAreSkippedOnEveryRoad_data();
    void poisonedRowsAreSkippedOnEveryRoad();
    void malformedScoringSectionWritesNothing();
    void failedBatchNamesWhatWasApplied();
    void integerBeyond64Bits();
    void oversizedPreferenceIsRefused();
    void invalidUtf8File();
    void resultOperationsRecoveryCannotReadAreRefused_data();
    void resultOperationsRecoveryCannotReadAreRefused();
    void refusedValuesAreQuotedShort_data();
    void refusedValuesAreQuotedShort();
};

// Each row is wrong in one column only, so the reason expected beside it can come from no other
// fault. Rows derived from an earlier one first repair the fault they inherit.
void TestBackupImportChecks::poisonedRowsAreSkippedOnEveryRoad_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("reason");
    const json bookmark{{"bookmark_id", 5}, {"book_id", 2}, {"chapter", "abc"}, {"verse", 1},
                        {"created_at", kAt}, {"updated_at", kAt}};
    json score{{"game_id", "g"}, {"score", "lots"}, {"correct_count", 1}, {"total_count", 2},
               {"elapsed_seconds", 30}, {"played_at", kAt}};
    const json achievement{{"achievement_id", "a"}, {"title", "t"}, {"updated_at", 5}};
    // 1e30 is held as a floating-point number far beyond 64 bits, so it has to be reported as not
    // an integer instead of being cast. The loop gives the remaining counters a valid 1.
    json progress{{"profile_id", "default"}, {"xp_total", 1e30}};
    for (const char* c : {"level", "current_streak", "best_streak", "explored_map_elements", "explored_timeline_events",
                          "completed_context_games", "approved_suggestions", "approved_resources"})
        progress[c] = 1;
    // Dated a year after the learner's own row, so being older cannot be the reason this row is
    // passed over.
    progress["updated_at"] = "2025-01-01T00:00:00.000Z";
    // The fault is "heb": the learner's own row, which must read back, spells the language
    // "hebrew".
    const json skill{{"language", "heb"}, {"skill", "reading"}, {"score", 1}, {"confidence", 1},
                     {"sample_count", 1}, {"updated_at", kAt}};
    json badTime = achievement;
    badTime["achievement_id"] = "b";
    badTime["updated_at"] = "yesterday";
    QTest::newRow("bookmark chapter text") << "bookmarks" << text(bookmark) << "column chapter is not an integer";
    QTest::newRow("score text") << "game_scores" << text(score) << "column score is not an integer";
    QTest::newRow("achievement time number") << "achievements" << text(achievement) << "column updated_at is not text";
    QTest::newRow("achievement time text") << "achievements" << text(badTime) << "updated_at";
    QTest::newRow("xp beyond integers") << "context_progress" << text(progress) << "column xp_total is not an integer";
    QTest::newRow("unknown language") << "language_skills" << text(skill) << "names no known value";
    // Integers that fit but no learner earns: the next game's sum would wrap.
    json widest = progress;
    widest["xp_total"] = std::numeric_limits<int64_t>::max();
    QTest::newRow("xp at the integer limit") << "context_progress" << text(widest) << "column xp_total is out of range";
    json negative = progress;
    negative["xp_total"] = -500;
    QTest::newRow("negative xp") << "context_progress" << text(negative) << "column xp_total is out of range";
    json levelLimit = progress;
    // Replaces the inherited 1e30 with a valid total. Otherwise xp_total would be at fault as
    // well, and the reason might name it instead of level.
    levelLimit["xp_total"] = 5;
    levelLimit["level"] = std::numeric_limits<int64_t>::max();
    QTest::newRow("level at the integer limit") << "context_progress" << text(levelLimit) << "column level is out of range";
    // A draft "Load Draft" could not read.
    const json draft{{"draft_id", "saved-2"}, {"category_id", "c"}, {"title", "t"}, {"body", "b"},
                     {"topic_type", "discussion"}, {"link_targets", "[]"}, {"updated_at", "last week"},
                     {"saved_at", kAt}};
    QTest::newRow("draft time text") << "forum_topic_saved_drafts" << text(draft) << "updated_at";
    json badLinks = draft;
    // Repairs the time inherited from the draft above, leaving the links as the only fault.
    badLinks["updated_at"] = kAt;
    badLinks["link_targets"] = "[not json";
    QTest::newRow("draft links not JSON") << "forum_topic_saved_drafts" << text(badLinks) << "";
}

void TestBackupImportChecks::poisonedRowsAreSkippedOnEveryRoad()
{
    QFETCH(QString, table);
    QFETCH(QString, row);
    QFETCH(QString, reason);
    // One document carrying the learner's own row and the poisoned one.
    BackupFixture source;
    // The own row is exported by the service itself, so the document has the real export shape and
    // the pushed row is its only defect. For context_progress both rows carry the profile
    // "default", so there the poisoned row also competes for the same key.
    addOwnRow(source, table);
    json doc = source.exported();
    doc["tables"][table.toStdString()].push_back(jsonutil::parse(row));
    const QString document = text(doc);

    // The three entry points that take a document: a plain file import, an import for the current
    // owner and a snapshot restore. Each must skip the bad row and carry on, not fail as a whole.
    enum Road { file, currentOwner, snapshot };
    for (const Road road : {file, currentOwner, snapshot}) {
        BackupFixture f;
        if (road != snapshot)
            addOwnRow(f, table);   // a restore goes into an empty database
        // The empty lambdas are guards that never throw, so a change of owner plays no part in the
        // result.
        UserDataBackupImportResult r;
        if (road == file)
            r = f.service.importFromJsonString(document, false);
        else if (road == currentOwner)
            r = f.service.importForCurrentOwner(document, [] {});
        else
            r = f.service.restoreOwnerSnapshot(document, [] {});
        // Exactly one entry with one row: the learner's own row must not be reported as invalid on
        // any of the roads.
        QCOMPARE(r.skippedInvalid.size(), size_t(1));
        QCOMPARE(r.skippedInvalid[0].table, table);
        QCOMPARE(r.skippedInvalid[0].rows, 1);
        QVERIFY2(r.skippedInvalid[0].reason.contains(reason), qPrintable(r.skippedInvalid[0].reason));
        // Only a lower bound, because on two roads the document's copy of the own row meets the
        // same row already in the database, which may be counted as skipped too.
        QVERIFY(r.skippedRows >= 1);
        QCOMPARE(readBack(f, table), size_t(1));   // the learner's own row, readable
        QCOMPARE(integrity(f), QStringLiteral("ok"));
    }
}

// The notes and the native section are valid and only the scoring section is broken. An importer
// that checked each section just before writing it would already have stored the first two by the
// time it failed.
void TestBackupImportChecks::malformedScoringSectionWritesNothing()
{
    BackupFixture f;
    const json score{{"score_id", 1}, {"game_id", "g"}, {"score", 3}, {"correct_count", 1}, {"total_count", 2},
                     {"elapsed_seconds", 30}, {"played_at", kAt}};
    json doc = backupDocument(json{{"word_notes", json::array({note(1)})}});
    doc["nativeResultCommits"] = nativeSection(json::array({score}));
    // Names one scoring table where the section must list all of those in
    // scoringBackupTableColumns, hence "Incomplete".
    doc["scoringV2"] = json{{"schemaVersion", 1}, {"tables", {{"scoring_attempts", json::array()}}}};
    try {
        f.service.importFromJsonString(text(doc), false);
        QFAIL("no error");
    } catch (const BackupFormatError& e) {
        QCOMPARE(e.message(), QStringLiteral("Incomplete scoring backup namespace"));
    }
    // Covers the note and the native rows in one check, and makes sure the second import below
    // starts from an empty database.
    QVERIFY(!f.database->hasUserScopedData());

    // The corrected file brings its native results, since none were left behind.
    json scoring = json::object();
    // Taking the table names from the service keeps this section complete when a scoring table is
    // added.
    for (const auto& t : UserDataBackupService::scoringBackupTableColumns())
        scoring[t.name.toStdString()] = json::array();
    doc["scoringV2"] = json{{"schemaVersion", 1}, {"tables", scoring}};
    const auto r = f.service.importFromJsonString(text(doc), false);
    // A successful import is not enough here, since a section could be left out and merely
    // reported. An empty list shows that both were taken.
    QVERIFY(r.droppedSections.empty());
    QCOMPARE(f.count(QStringLiteral("game_scores")), 1);
    QCOMPARE(f.count(QStringLiteral("play_result_operations")), 1);
    QCOMPARE(f.count(QStringLiteral("word_notes")), 1);
}

void TestBackupImportChecks::failedBatchNamesWhatWasApplied()
{
    BackupFixture f;
    // A row the database itself refuses, past the third batch of 100.
    f.exec(QStringLiteral("CREATE TRIGGER refuse_note BEFORE INSERT ON word_notes WHEN NEW.word_id = 301 "
                          "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    // Ids run from 1 to 350 in batches of 100. Ids 1-100, 101-200 and 201-300 are committed, then
    // the fourth batch meets the trigger at its first row, 301. That gives the 300 of 350 in the
    // message.
    json notes = json::array();
    for (int i = 1; i <= 350; ++i)
        notes.push_back(note(i));
    try {
        f.service.importFromJsonString(text(backupDocument(json{{"word_notes", notes}})), false);
        QFAIL("no error");
    } catch (const BackupImportInterrupted& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Imported 300 of 350 rows of word_notes before: ")),
                 qPrintable(e.message()));
        // The database's own error text must survive behind the count, as it is the only part that
        // tells why the import stopped.
        QVERIFY(e.message().contains(QStringLiteral("disk says no")));
        // The figure in the exception, the one in the message and the rows really in the table,
        // counted below, must agree. A caller relies on it to know that data changed despite the
        // error.
        QCOMPARE(e.applied().importedRows, 300);
    }
    QCOMPARE(f.count(QStringLiteral("word_notes")), 300);
}

void TestBackupImportChecks::integerBeyond64Bits()
{
    BackupFixture f;
    json tooLarge = note(1);
    // This is 2^64 - 1, which the JSON library keeps as an unsigned integer. Cast to a signed
    // 64-bit column it would silently become -1.
    tooLarge["chapter"] = json(uint64_t(18446744073709551615ULL));
    // 2^63, one above the largest signed 64-bit value, so it is the smallest integer that must be
    // refused.
    const json prefs{{"display.fontStep", json(uint64_t(9223372036854775808ULL))}};
    const auto r = f.service.importFromJsonString(
        text(backupDocument(json{{"word_notes", json::array({tooLarge, note(2)})}}, prefs)), false);
    // Only note(2) goes in; the row with the huge chapter does not take its neighbour down with
    // it.
    QCOMPARE(r.importedRows, 1);
    QCOMPARE(r.skippedInvalid.size(), size_t(2));
    QCOMPARE(r.skippedInvalid[0].table, QStringLiteral("word_notes"));
    QCOMPARE(r.skippedInvalid[0].reason, QStringLiteral("column chapter holds an integer too large to store"));
    // Refused preferences share the list with refused rows, under the table name "preferences" and
    // with the key at the start of the reason. They are also counted in skippedPreferences.
    QCOMPARE(r.skippedInvalid[1].table, QStringLiteral("preferences"));
    QVERIFY(r.skippedInvalid[1].reason.startsWith(QStringLiteral("display.fontStep ")));
    QVERIFY(!f.prefs.contains(QStringLiteral("display.fontStep")));
    QCOMPARE(r.skippedPreferences, 1);
    // Written through the kind-by-kind writer too, it is refused rather than wrapped to -1.
    QVERIFY(!setPreferenceByKind(f.prefs, QStringLiteral("display.x"), json(uint64_t(18446744073709551615ULL))));
    QVERIFY(!f.prefs.contains(QStringLiteral("display.x")));
}

void TestBackupImportChecks::oversizedPreferenceIsRefused()
{
    // The two values sit on either side of the limit: 65536 characters are accepted and 65537
    // refused.
    const json prefs{{"display.huge", std::string(64 * 1024 + 1, 'x')}, {"display.fine", std::string(64 * 1024, 'x')}};
    const QString doc = text(backupDocument(json::object(), prefs));
    BackupFixture f;
    const auto r = f.service.importFromJsonString(doc, false);
    QCOMPARE(r.importedPreferences, 1);
    QCOMPARE(r.skippedPreferences, 1);
    QVERIFY(!f.prefs.contains(QStringLiteral("display.huge")));
    QVERIFY(f.prefs.contains(QStringLiteral("display.fine")));
    // An owner's snapshot must restore whole, so there the entry fails the restore.
    BackupFixture g;
    // The same document that a file import accepts in part is rejected here. Bad rows are skipped
    // on a restore too, as the road test shows, but a bad preference is not.
    QVERIFY_THROWS_EXCEPTION(BackupStateError, g.service.restoreOwnerSnapshot(doc, [] {}));
}

void TestBackupImportChecks::invalidUtf8File()
{
    BackupFixture f;
    const QString path = f.home.file(QStringLiteral("backup.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray bytes = text(backupDocument(json{{"word_notes", json::array({note(1)})}})).toUtf8();
    // The bytes FF and FE occur nowhere in valid UTF-8. The quotes in the pattern keep the
    // replacement away from the "n" inside the key "note".
    bytes.replace("\"n\"", "\"\xff\xfe\"");
    file.write(bytes);
    // Closing flushes the buffered bytes, so the reader below sees the whole file.
    file.close();
    try {
        // The refusal has to come from the file reader, before any import is attempted. Decoding
        // with replacement characters would let altered notes through as if they were the
        // learner's.
        readUserDataBackupFileIfExists(path);
        QFAIL("no error");
    } catch (const UserFacingError& e) {
        QCOMPARE(e.message(), QStringLiteral("The backup file is not valid UTF-8."));
    }
}

void TestBackupImportChecks::resultOperationsRecoveryCannotReadAreRefused_data()
{
    QTest::addColumn<QString>("row");
    // Has its own id, "bad", so it cannot collide with the operation "o" that nativeSection
    // supplies.
    const json good = resultOperationRow(QStringLiteral("bad"));
    json notJson = good;
    notJson["payload"] = "not json";
    json wrongTypes = good;
    // The payload column is text that itself contains JSON, so changing a field means parsing it,
    // editing it and writing it back as a string.
    json payload = jsonutil::parse(jsonutil::toQString(good["payload"]));
    payload["score"] = "lots";
    wrongTypes["payload"] = jsonutil::compact(payload).toStdString();
    json bang = good;
    bang["operation_id"] = "!";
    json deep = good;
    // 600 opening and 600 closing brackets: only 1200 characters and valid JSON, so depth and not
    // size makes it unreadable.
    deep["payload"] = std::string(600, '[') + std::string(600, ']');
    json huge = good;
    // 20 << 20 is 20,971,520 characters between quotes. The payload is valid JSON, a single long
    // string, so a syntax check alone would let it pass.
    huge["payload"] = "\"" + std::string(20 << 20, 'x') + "\"";
    QTest::newRow("payload not JSON") << text(notJson);
    QTest::newRow("payload of wrong types") << text(wrongTypes);
    QTest::newRow("operation id !") << text(bang);
    QTest::newRow("600 levels deep") << text(deep);
    QTest::newRow("20 MB payload") << text(huge);
}

// A result operation is imported only when award recovery could read it; the others are listed.
void TestBackupImportChecks::resultOperationsRecoveryCannotReadAreRefused()
{
    QFETCH(QString, row);
    json doc = backupDocument();
    doc["nativeResultCommits"] = nativeSection(json::array());
    // The bad row is placed after the good one in the same table, so the import has to judge them
    // row by row.
    doc["nativeResultCommits"]["tables"]["play_result_operations"].push_back(jsonutil::parse(row));
    BackupFixture f;
    const auto r = f.service.importFromJsonString(text(doc), false);
    QCOMPARE(f.count(QStringLiteral("play_result_operations")), 1);   // the good one beside it
    QCOMPARE(r.skippedInvalid.size(), size_t(1));
    QCOMPARE(r.skippedInvalid[0].table, QStringLiteral("play_result_operations"));
    QCOMPARE(r.skippedInvalid[0].rows, 1);
}

// Both sources carry about 100,000 characters of bad input that an error message might quote in
// full. The start column pins the useful beginning of the message, and the test caps its length.
void TestBackupImportChecks::refusedValuesAreQuotedShort_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("start");
    json schema = backupDocument();
    schema["schemaVersion"] = std::string(100000, '9');
    QTest::newRow("schema version") << text(schema) << "Unsupported user data backup schema: 9999";
    // The digits join the 1 before them into one enormous number, and the object is never closed.
    QTest::newRow("broken JSON") << QStringLiteral("{\"kind\": 1") + QString(100000, QLatin1Char('1')) << "[json.exception";
}

void TestBackupImportChecks::refusedValuesAreQuotedShort()
{
    QFETCH(QString, source);
    QFETCH(QString, start);
    BackupFixture f;
    try {
        f.service.importFromJsonString(source, false);
        QFAIL("no error");
    } catch (const BackupFormatError& e) {
        // Cut to 300 characters so that a failure here does not flood the test log with the very
        // text it complains about. The size check below prints just the number for the same
        // reason.
        QVERIFY2(e.message().startsWith(start), qPrintable(e.message().left(300)));
        QVERIFY2(e.message().size() <= 400, qPrintable(QString::number(e.message().size())));
    }
}

// The class has Q_OBJECT in a .cpp file, so its moc output must be included here, after the class
// definition.
ZYV_TEST_MAIN(TestBackupImportChecks)
#include "tst_backup_import_checks.moc"
