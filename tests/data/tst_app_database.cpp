/*
 * Checks which corpus file AppDatabase opens: the asset after it is copied to the installed path,
 * an installed copy that is still current, or a downloaded file named by a record reader. Each
 * test starts from a fresh home with a new asset pair, and runTask drives the returned tasks to
 * their end. A table called marker, planted in a file beforehand, tells whether that very file was
 * opened or a new copy took its place. The rest covers requests that share an opening, errors on
 * the way, and how revisions are compared.
 */
#include "core/sync/resource_resolver.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "platform/assets/asset_bundle.h"
#include "platform/json/json.h"
#include "platform/paths/app_paths.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zyv;
using zyv::test::runTask;

namespace {

QString connectionPath(const CorpusConnection& connection)
{
    return runTask(connection->run([](sql::Database& db) { return db.path(); }));
}

bool hasMarker(const CorpusConnection& connection)
{
    return runTask(connection->run([](sql::Database& db) { return db.hasTable(QStringLiteral("marker")); }));
}

// The file closes when the helper returns, so the bytes are written out before the caller goes on.
// A failed QVERIFY here marks the test as failed but returns from this helper alone.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// QFile::copy does not overwrite, so an old target has to go first. The copy takes over the
// source's permissions, and without owner write access a later modify() on it could fail.
void copyOver(const QString& from, const QString& to)
{
    QFile::remove(to);
    QVERIFY(QFile::copy(from, to));
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// The connection is local and closes on return, so the script's changes are in the file before
// AppDatabase opens it.
void modify(const QString& path, const QString& script)
{
    auto db = sql::Database::open(path, {sql::OpenMode::ReadWrite});
    db->execScript(script);
}

// The hash is a fixed text that does not match the file's content, so the tests that expect a
// download to be opened also show that opening does not check it.
LocalResourceVersion record(const QString& version, const QString& path)
{
    return LocalResourceVersion{QStringLiteral("zyv.sqlite"), version, QStringLiteral("sha"), path,
                                UtcTime::now(), std::nullopt};
}

} // namespace

// Qt Test runs initTestCase once, but init and cleanup around every test function and every data
// row, so a row does not start with files left by an earlier one.
class TestAppDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartCopiesAssetAndOpensReadOnly();
    void currentCopyKept();
    void staleCopyReplaced_data();
    void staleCopyReplaced();
    void downloadedCopyChoice_data();
    void downloadedCopyChoice();
    void downloadedCopyIsOpenedDefensively();
    void downloadRecordFromUserDatabase();
    void simultaneousRequestsShareOneOpening();
    void failedOpeningIsNotCached();
    void recordReaderErrorReachesCaller();
    void olderThanBundled_data();
    void olderThanBundled();

private:
    AppDatabase::Options noDownload() const { return {[] { return std::optional<LocalResourceVersion>(); }, {}}; }
    QString m_fixture;       // a pristine fixture corpus, copied into place per test
    QString m_assetDb;
    QString m_assetMeta;
    QTemporaryDir m_dir;
    std::unique_ptr<zyv::test::TestHome> m_home;
    QString m_dataDir;
};

void TestAppDatabase::initTestCase()
{
    m_fixture = QDir(m_dir.path()).filePath(QStringLiteral("fixture.sqlite"));
    zyv::test::writeFixtureCorpus(m_fixture);
}

void TestAppDatabase::init()
{
    m_home = std::make_unique<zyv::test::TestHome>();
    m_dataDir = m_home->file(QStringLiteral("data"));
    QDir().mkpath(QDir(m_dataDir).filePath(QStringLiteral("assets/db")));
    // The override has to come before pathOf, which resolves the asset paths below this directory.
    AppPaths::setDataDirOverride(m_dataDir);
    m_assetDb = AssetBundle::pathOf(QLatin1String(AppDatabase::kAssetDatabase));
    m_assetMeta = AssetBundle::pathOf(QLatin1String(AppDatabase::kAssetMetadata));
    copyOver(m_fixture, m_assetDb);
    zyv::test::writeFixtureCorpusMetadata(m_assetMeta);
}

void TestAppDatabase::cleanup()
{
    // The shared user database is dropped before the test home is removed, so the next test does
    // not pick up its records.
    UserDatabase::resetInstance();
    AppPaths::setDataDirOverride(QString());
    m_home.reset();
}

void TestAppDatabase::firstStartCopiesAssetAndOpensReadOnly()
{
    const QString installed = AppDatabase::installedPath();
    QVERIFY(!QFile::exists(installed));
    AppDatabase app(noDownload());
    const auto connection = runTask(app.database());
    QCOMPARE(connectionPath(connection), installed);
    QVERIFY(QFile::exists(installed));
    QFile sidecar(AppDatabase::localMetadataFile(installed));
    QVERIFY(sidecar.open(QIODevice::ReadOnly));
    // The sidecar is a byte-for-byte copy of the asset's metadata; later starts compare against it
    // to tell whether the copy is current.
    QCOMPARE(sidecar.readAll(), zyv::test::fixtureCorpusMetadata());
    // No temporary file is left beside the copy.
    QCOMPARE(QDir(AppPaths::documentsDir()).entryList(QDir::Files).size(), 2);

    // The flag is checked after the try block, because a DELETE that went through would throw
    // nothing and the test would otherwise pass.
    bool readOnlyError = false;
    try {
        runTask(connection->run([](sql::Database& db) { db.exec(QStringLiteral("DELETE FROM books")); }));
    } catch (const sql::SqliteError& e) {
        // The low byte of an extended SQLite code is the primary one: 1032, a read-only variant,
        // gives 1032 & 0xff = 8.
        readOnlyError = (e.code() & 0xff) == 8;   // SQLITE_READONLY
    }
    QVERIFY(readOnlyError);
    // Later requests get the cached connection.
    QCOMPARE(runTask(app.database()).get(), connection.get());
    QCOMPARE(app.openingsStarted(), 1);
}

void TestAppDatabase::currentCopyKept()
{
    const QString installed = AppDatabase::installedPath();
    copyOver(m_fixture, installed);
    // The marker makes the file differ from the asset, so keeping it shows that the copy is judged
    // by its sidecar and its required content and not by its bytes.
    modify(installed, QStringLiteral("CREATE TABLE marker (x)"));
    // The same metadata written compactly: whitespace does not count.
    writeFile(AppDatabase::localMetadataFile(installed),
              jsonutil::compact(jsonutil::parse(zyv::test::fixtureCorpusMetadata())));
    AppDatabase app(noDownload());
    QVERIFY(hasMarker(runTask(app.database())));
}

// The first three rows leave the database whole and spoil the sidecar; the others pair a current
// sidecar with a database that lacks something required, so a matching sidecar alone must not keep
// a copy. An empty sidecar value means that no file is written.
void TestAppDatabase::staleCopyReplaced_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("sidecar");
    const QByteArray current = zyv::test::fixtureCorpusMetadata();
    QTest::newRow("sidecar missing") << QString() << QByteArray();
    QTest::newRow("sidecar of another revision") << QString() << zyv::test::fixtureCorpusMetadata(QStringLiteral("2023.01.01"));
    QTest::newRow("sidecar not json") << QString() << QByteArray("{not json");
    QTest::newRow("lexicon without lxx") << QStringLiteral("ALTER TABLE lexicon_entries DROP COLUMN lxx") << current;
    // A pattern of two spaces counts as no pattern. Just corpus 1 is blanked, so patterns in
    // another corpus would not make up for it.
    QTest::newRow("no old testament patterns")
        << QStringLiteral("UPDATE lexicon_entries SET syn_pattern = '  ' WHERE corpus_id = 1") << current;
    QTest::newRow("no version tokens") << QStringLiteral("DROP TABLE version_source_tokens") << current;
    QTest::newRow("no interpreter table") << QStringLiteral("DROP TABLE morph_code_interpreter") << current;
    QTest::newRow("text versions without colours")
        << QStringLiteral("ALTER TABLE text_versions DROP COLUMN label_color") << current;
    QTest::newRow("not a database") << QStringLiteral("garbage") << current;
}

void TestAppDatabase::staleCopyReplaced()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, sidecar);
    const QString installed = AppDatabase::installedPath();
    if (script == QLatin1String("garbage")) {
        writeFile(installed, QByteArray(4096, 'x'));
    } else {
        copyOver(m_fixture, installed);
        modify(installed, QStringLiteral("CREATE TABLE marker (x);") + script);
    }
    if (!sidecar.isEmpty())
        writeFile(AppDatabase::localMetadataFile(installed), sidecar);
    // The same call answers true before the opening and false after it, so the new copy and its
    // sidecar are accepted on the next start and not copied again.
    QVERIFY(AppDatabase::needsAssetRefresh(installed, true));

    AppDatabase app(noDownload());
    const auto connection = runTask(app.database());
    QVERIFY(!hasMarker(connection));
    QCOMPARE(connectionPath(connection), installed);
    QVERIFY(!AppDatabase::needsAssetRefresh(installed, true));
}

// The test sets the asset to 2024.01.15.1. The first row has the same date, 2024.01.15, and is not
// older because the date part decides. The superseded row has a later date, 2024.03.01, but is
// refused since the asset's metadata lists that exact text.
void TestAppDatabase::downloadedCopyChoice_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("script");      // applied to the downloaded file; "delete" removes it
    QTest::addColumn<bool>("used");
    QTest::newRow("same date as the asset corpus") << "2024.01.15" << QString() << true;
    QTest::newRow("later date") << "2024.02.01" << QString() << true;
    QTest::newRow("blank revision is not older") << "  " << QString() << true;
    QTest::newRow("older date") << "2023.12.31" << QString() << false;
    QTest::newRow("superseded") << "2024.03.01-beta" << QString() << false;
    QTest::newRow("file deleted") << "2024.02.01" << "delete" << false;
    QTest::newRow("blank path") << "2024.02.01" << "blank" << false;
    QTest::newRow("lacks version tokens") << "2024.02.01" << "DROP TABLE version_source_tokens" << false;
    QTest::newRow("not a database") << "2024.02.01" << "garbage" << false;
}

void TestAppDatabase::downloadedCopyChoice()
{
    QFETCH(QString, revision);
    QFETCH(QString, script);
    QFETCH(bool, used);
    zyv::test::writeFixtureCorpusMetadata(m_assetMeta, QStringLiteral("2024.01.15.1"),
                                          {QStringLiteral("2024.03.01-beta")});
    const QString downloaded = m_home->file(QStringLiteral("downloaded.sqlite"));
    copyOver(m_fixture, downloaded);
    modify(downloaded, QStringLiteral("CREATE TABLE marker (x)"));
    QString recordedPath = downloaded;
    if (script == QLatin1String("delete"))
        QFile::remove(downloaded);
    else if (script == QLatin1String("blank"))
        recordedPath = QStringLiteral("   ");
    else if (script == QLatin1String("garbage"))
        writeFile(downloaded, QByteArray(4096, 'x'));
    else if (!script.isEmpty())
        modify(downloaded, script);

    AppDatabase app({[revision, recordedPath] { return std::optional(record(revision, recordedPath)); }, {}});
    const auto connection = runTask(app.database());
    QCOMPARE(connectionPath(connection), used ? downloaded : AppDatabase::installedPath());
    QCOMPARE(hasMarker(connection), used);
    // The installed copy is only written when it is the one opened.
    QCOMPARE(QFile::exists(AppDatabase::installedPath()), !used);
}

void TestAppDatabase::downloadedCopyIsOpenedDefensively()
{
    const QString downloaded = m_home->file(QStringLiteral("downloaded.sqlite"));
    copyOver(m_fixture, downloaded);
    AppDatabase app({[downloaded] { return std::optional(record(QStringLiteral("2024.02.01"), downloaded)); }, {}});
    const auto connection = runTask(app.database());
    QCOMPARE(connectionPath(connection), downloaded);
    // With trusted_schema at 0, SQLite limits which functions and virtual tables the file's own
    // views and triggers may use.
    const auto trusted = runTask(connection->run([](sql::Database& db) {
        return db.queryOne(QStringLiteral("PRAGMA trusted_schema"))->at(0).toInt();
    }));
    QCOMPARE(trusted, 0);
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, runTask(connection->run([](sql::Database& db) {
                                 db.exec(QStringLiteral("CREATE TABLE x (y)"));
                             })));
}

void TestAppDatabase::downloadRecordFromUserDatabase()
{
    const QString downloaded = m_home->file(QStringLiteral("downloaded.sqlite"));
    copyOver(m_fixture, downloaded);
    // record() sets the resource id as a literal, so this works as long as it equals kResourceId,
    // by which the reader looks the record up.
    SqliteResourceVersionRepository(UserDatabase::instance())
        .saveResourceVersion(record(QStringLiteral("2024.02.01"), downloaded), QStringLiteral("sqlite"));
    // The application's reader: the process-wide user database.
    AppDatabase app({installedRecordReader(UserDatabase::instance(), QString::fromLatin1(AppDatabase::kResourceId)), {}});
    QCOMPARE(connectionPath(runTask(app.database())), downloaded);
}

void TestAppDatabase::simultaneousRequestsShareOneOpening()
{
    AppDatabase app(noDownload());
    auto first = app.database();
    auto second = app.database();
    // Both tasks and the pending handle are requested before any of them is awaited here, so the
    // second and third have to join the opening started by the first.
    const auto pending = app.pendingDatabase();
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    const auto c = runTask(pending.get());
    QCOMPARE(a.get(), b.get());
    QCOMPARE(a.get(), c.get());
    QCOMPARE(app.openingsStarted(), 1);
}

void TestAppDatabase::failedOpeningIsNotCached()
{
    QFile::remove(m_assetDb);
    AppDatabase app(noDownload());
    // This repository takes the pending opening before anyone awaits it, so it and the database()
    // call below share one failure. That is why the count ends at 2: one failed opening and one
    // after the asset is back.
    BibleRepository early(app.pendingDatabase());
    QVERIFY_THROWS_EXCEPTION(AssetNotFound, runTask(app.database()));
    QVERIFY(!QFile::exists(AppDatabase::installedPath()));

    copyOver(m_fixture, m_assetDb);
    const auto connection = runTask(app.database());
    QVERIFY(connection);
    QCOMPARE(app.openingsStarted(), 2);
    // A repository given the failed opening keeps failing; a new one works.
    QVERIFY_THROWS_EXCEPTION(AssetNotFound, runTask(early.books()));
    BibleRepository later(app.pendingDatabase());
    QCOMPARE(runTask(later.books()).size(), size_t(4));
}

void TestAppDatabase::recordReaderErrorReachesCaller()
{
    AppDatabase app({[]() -> std::optional<LocalResourceVersion> { throw std::runtime_error("user database broken"); },
                     {}});
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(app.database()));
    // An error in the reader is not taken as no download: the asset is not copied as a fallback.
    QVERIFY(!QFile::exists(AppDatabase::installedPath()));
}

// Revisions that begin with a date are compared by that date, so 2024.01.15.0 is not older than
// 2024.01.15.1; others are compared as whole text, and the number 5 is read as text. A listed
// superseded revision is older whatever its date. Metadata that cannot be read, or has no
// revision, gives false, so a download is not dropped because of it.
void TestAppDatabase::olderThanBundled_data()
{
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("older");
    QTest::newRow("earlier date") << QByteArray(R"({"sourceRevision":"2024.01.15.1"})") << "2023.12.31" << true;
    QTest::newRow("date with suffix is not older")
        << QByteArray(R"({"sourceRevision":"2024.01.15.1"})") << "2024.01.15.0" << false;
    QTest::newRow("revision trimmed") << QByteArray(R"({"sourceRevision":"2024.01.15"})") << " 2024.01.14 " << true;
    QTest::newRow("no date prefix compared whole") << QByteArray(R"({"sourceRevision":"b"})") << "a" << true;
    QTest::newRow("number as revision") << QByteArray(R"({"sourceRevision":5})") << "4" << true;
    QTest::newRow("no source revision") << QByteArray(R"({"supersedesRevisions":[]})") << "2000.01.01" << false;
    QTest::newRow("superseded exact text")
        << QByteArray(R"({"sourceRevision":"2024.01.15","supersedesRevisions":["2099.01.01"]})") << "2099.01.01" << true;
    QTest::newRow("supersedes of wrong type")
        << QByteArray(R"({"sourceRevision":"2024.01.15","supersedesRevisions":"x"})") << "2000.01.01" << false;
    QTest::newRow("metadata not an object") << QByteArray(R"(["2024"])") << "2000.01.01" << false;
    QTest::newRow("metadata not json") << QByteArray("{") << "2000.01.01" << false;
}

void TestAppDatabase::olderThanBundled()
{
    QFETCH(QByteArray, metadata);
    QFETCH(QString, revision);
    QFETCH(bool, older);
    // The raw bytes replace the asset's metadata, which the static check reads by itself; no
    // AppDatabase object is needed.
    writeFile(m_assetMeta, metadata);
    QCOMPARE(AppDatabase::downloadedResourceIsOlderThanBundled(revision), older);
}

ZYV_TEST_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
