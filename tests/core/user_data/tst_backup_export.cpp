/*
 * Checks what an export contains and how backup files are written, found and named. Most tests
 * fill a fresh BackupFixture, export to text and inspect the parsed JSON, so nothing carries over
 * from one test to the next. The canonicalRows test needs no database, and the file tests call the
 * free functions from user_data_backup_files.h with paths inside the fixture's home.
 */
#include "backup_fixture.h"

#include "core/user_data/user_data_backup_files.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace zyv;
using namespace zyv::test;

// Qt Test runs the private slots in order and feeds a slot from the one with the same name plus
// _data, so those pairs must be renamed together.
class TestBackupExport : public QObject {
    Q_OBJECT
private slots:
    void emptyDatabaseHasEveryTableAndEmptyScoring();
    void scoringFlagDecidesTheOptionalSections();
    void preferencesFollowTheExportableKeys_data();
    void preferencesFollowTheExportableKeys();
    void valuesKeepTheirStoredKindAndUnlistedColumns();
    void canonicalRowsTellIntegerFromReal();
    void writeReplacesWholeAndReportsFailures();
    void readFindsOnlyRegularFiles();
    void defaultPathAndFileName();
};

void TestBackupExport::emptyDatabaseHasEveryTableAndEmptyScoring()
{
    BackupFixture f;
    const json doc = f.exported();
    QCOMPARE(doc["kind"].get<std::string>(), std::string("zyv.user-data-backup"));
    QCOMPARE(doc["schemaVersion"].get<int>(), 1);
    QCOMPARE(doc["app"]["userDatabaseSchemaVersion"].get<int>(), 27);
    QVERIFY(QString::fromStdString(doc["exportedAt"].get<std::string>()).endsWith('Z'));
    // The comparison covers order as well as presence, so moving a section in the export fails
    // here. With no rows stored, scoringV2 is still written, with empty tables, but
    // nativeResultCommits is left out.
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items())
        keys.push_back(key);
    QCOMPARE(keys, (std::vector<std::string>{"kind", "schemaVersion", "exportedAt", "app", "tables", "preferences",
                                             "scoringV2"}));
    QCOMPARE(doc["tables"].size(), size_t(18));
    // i walks backupTableColumns() in step with the document, so the tables must be exported in
    // the order of that list. A new backup table also changes the 18 above.
    size_t i = 0;
    for (const auto& [name, rows] : doc["tables"].items()) {
        QCOMPARE(QString::fromStdString(name), UserDataBackupService::backupTableColumns()[i++].name);
        QVERIFY(rows.is_array() && rows.empty());
    }
    QVERIFY(doc["preferences"].is_object() && doc["preferences"].empty());
    QCOMPARE(doc["scoringV2"]["tables"].size(), size_t(6));
    for (const auto& [name, rows] : doc["scoringV2"]["tables"].items())
        QVERIFY(rows.empty());
}

void TestBackupExport::scoringFlagDecidesTheOptionalSections()
{
    BackupFixture f;
    // With an operation stored, the game score is exported twice: once in the ordinary tables and
    // once beside its operation in nativeResultCommits. The importer has to avoid merging both
    // copies.
    f.addOperation(QStringLiteral("op-1"));
    f.addGameScore(QStringLiteral("g"), 5, QStringLiteral("2024-01-01T00:00:00.000Z"));
    const json with = f.exported(true);
    QCOMPARE(with["nativeResultCommits"]["tables"]["play_result_operations"].size(), size_t(1));
    QCOMPARE(with["nativeResultCommits"]["tables"]["game_scores"].size(), size_t(1));
    QCOMPARE(with["tables"]["game_scores"].size(), size_t(1));
    // With the flag off the two sections are missing altogether, not present with empty tables.
    const json without = f.exported(false);
    QVERIFY(!without.contains("nativeResultCommits"));
    QVERIFY(!without.contains("scoringV2"));
}

void TestBackupExport::preferencesFollowTheExportableKeys_data()
{
    // The rows pair keys that must pass with near misses. "display." is a prefix and passes even
    // with nothing after it, while "displayFont" lacks the point and fails. "studyScope.active" is
    // matched whole, so one extra letter keeps "studyScope.activeX" out.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exported");
    QTest::newRow("study scope") << "studyScope.active" << true;
    QTest::newRow("favourites") << "play.favoriteGameIds" << true;
    QTest::newRow("vevadiv") << "vevadiv.savedSelection.v1" << true;
    QTest::newRow("prefix alone") << "display." << true;
    QTest::newRow("display key") << "display.fontSize" << true;
    QTest::newRow("zuzedude") << "zyv.zuzedude.x" << true;
    QTest::newRow("longer than a key") << "studyScope.activeX" << false;
    QTest::newRow("display without point") << "displayFont" << false;
    QTest::newRow("owner storage") << "zyv.localUserData.ownerKey" << false;
    QTest::newRow("parental") << "parental.enabled" << false;
}

void TestBackupExport::preferencesFollowTheExportableKeys()
{
    QFETCH(QString, key);
    QFETCH(bool, exported);
    BackupFixture f;
    // The stored value is the same for every key, so only the name can decide the outcome. The
    // document and isExportablePreference() must agree on it.
    f.prefs.setString(key, QStringLiteral("v"));
    const json doc = f.exported();
    QCOMPARE(doc["preferences"].contains(key.toStdString()), exported);
    QCOMPARE(UserDataBackupService::isExportablePreference(key), exported);
}

void TestBackupExport::valuesKeepTheirStoredKindAndUnlistedColumns()
{
    BackupFixture f;
    // Adds a column that the service's column list does not name. Its value must still reach the
    // document, so the export cannot be limited to listed columns.
    f.exec(QStringLiteral("ALTER TABLE achievements ADD COLUMN later_column TEXT"));
    f.exec(QStringLiteral("INSERT INTO achievements (achievement_id, title, description, unlocked_at, updated_at, "
                          "later_column) VALUES ('a', 't', NULL, 'x', 'y', 'kept')"));
    // The score is stored as the integer 3 and the confidence as the real 1.0. The export must
    // write the latter as 1.0, because a plain 1 would be read back as an integer and fail the
    // float check below.
    f.exec(QStringLiteral("INSERT INTO language_skills (language, skill, score, confidence, sample_count, "
                          "last_session_id, updated_at) VALUES ('grc', 'read', 3, 1.0, 2, NULL, 'z')"));
    f.prefs.setDouble(QStringLiteral("display.scale"), 1.5);
    f.prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("a"), QStringLiteral("b")});
    const QString textDoc = f.service.exportToJsonString();
    QVERIFY(textDoc.contains(QStringLiteral("\n  \"kind\"")));   // two-space indent
    const json doc = jsonutil::parse(textDoc);
    QCOMPARE(doc["tables"]["achievements"][0]["later_column"].get<std::string>(), std::string("kept"));
    QVERIFY(doc["tables"]["achievements"][0]["description"].is_null());
    const json& skill = doc["tables"]["language_skills"][0];
    QVERIFY(skill["confidence"].is_number_float());
    QVERIFY(skill["score"].is_number_integer());
    QCOMPARE(doc["preferences"]["display.scale"].get<double>(), 1.5);
    QVERIFY(doc["preferences"]["play.favoriteGameIds"] == json::array({"a", "b"}));
}

void TestBackupExport::canonicalRowsTellIntegerFromReal()
{
    // nlohmann's == finds 1 equal to 1.0; the canonical text does not.
    QVERIFY(json(1) == json(1.0));
    // a and c hold the same values with their keys in a different order and must be equal, so key
    // order has no effect on the canonical form. b differs from them only by 1.0 in place of 1.
    const auto a = UserDataBackupService::canonicalRows(json::array({json{{"b", 1}, {"a", "x"}}}));
    const auto b = UserDataBackupService::canonicalRows(json::array({json{{"a", "x"}, {"b", 1.0}}}));
    const auto c = UserDataBackupService::canonicalRows(json::array({json{{"a", "x"}, {"b", 1}}}));
    QVERIFY(a != b);
    QCOMPARE(a, c);
    // Text and number stay apart too: "1" is not 1.
    QVERIFY(UserDataBackupService::canonicalRows(json::array({json{{"a", "1"}}}))
            != UserDataBackupService::canonicalRows(json::array({json{{"a", 1}}})));
}

void TestBackupExport::writeReplacesWholeAndReportsFailures()
{
    BackupFixture f;
    const QString path = f.home.file(QStringLiteral("backup.json"));
    // Both writers return the path they wrote to. The export then goes to the same path; if it
    // were appended, the first text would stand before the JSON and the file would no longer
    // parse.
    QCOMPARE(writeUserDataBackupFile(QStringLiteral("first, a longer document"), path), path);
    QCOMPARE(f.service.exportToPath(path), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const json doc = jsonutil::parse(file.readAll());
    QCOMPARE(doc["kind"].get<std::string>(), std::string("zyv.user-data-backup"));
    file.close();

    // Missing parent folders are not created; the write fails with an error meant for the user.
    QVERIFY_THROWS_EXCEPTION(UserFacingError,
                             writeUserDataBackupFile(QStringLiteral("x"), f.home.file(QStringLiteral("no/such/dir/b.json"))));
    // A path that is a folder cannot be replaced by a file.
    QVERIFY_THROWS_EXCEPTION(UserFacingError, writeUserDataBackupFile(QStringLiteral("x"), f.home.path()));
}

void TestBackupExport::readFindsOnlyRegularFiles()
{
    BackupFixture f;
    const QString path = f.home.file(QStringLiteral("doc.json"));
    writeUserDataBackupFile(QStringLiteral("{\"kind\":1}"), path);
    // Spaces and line breaks around the path are ignored, as when it was pasted. Blank input, a
    // JSON document or a folder gives nullopt instead of an error.
    QCOMPARE(readUserDataBackupFileIfExists(QStringLiteral("  ") + path + QStringLiteral("\n")),
             std::optional<QString>(QStringLiteral("{\"kind\":1}")));
    QCOMPARE(readUserDataBackupFileIfExists(QStringLiteral("   ")), std::nullopt);
    QCOMPARE(readUserDataBackupFileIfExists(QStringLiteral("{\"kind\":\"zyv.user-data-backup\"}")), std::nullopt);
    QCOMPARE(readUserDataBackupFileIfExists(f.home.path()), std::nullopt);
    // Opening a pipe for reading normally blocks until something writes to it, so the file type
    // has to be checked before the open or this test would hang.
    const QString fifo = f.home.file(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QCOMPARE(readUserDataBackupFileIfExists(fifo), std::nullopt);
    // Pasted text that happens to name a file is read from that file.
    const QString named = f.home.file(QStringLiteral("{}"));
    writeUserDataBackupFile(QStringLiteral("from file"), named);
    QCOMPARE(readUserDataBackupFileIfExists(named), std::optional<QString>(QStringLiteral("from file")));
}

void TestBackupExport::defaultPathAndFileName()
{
    // No rows are needed, but the default folder is expected to lie inside the fixture's home, so
    // the fixture must exist before the path is asked for.
    BackupFixture f;
    const QString path = defaultUserDataBackupExportPath(QStringLiteral("b.json"));
    QVERIFY(path.startsWith(f.home.path()));
    QVERIFY(path.endsWith(QStringLiteral("/b.json")));
    // The colons are dropped and the point becomes a dash, so 10:15:00.000Z turns into
    // 101500-000Z.
    QCOMPARE(userDataBackupFileName(QStringLiteral("2024-05-01T10:15:00.000Z")),
             QStringLiteral("zyv-user-backup-2024-05-01T101500-000Z.json"));
}

// The test class is declared with Q_OBJECT in a .cpp file, so moc's output has to be included
// here, after the class.
ZYV_TEST_MAIN(TestBackupExport)
#include "tst_backup_export.moc"
