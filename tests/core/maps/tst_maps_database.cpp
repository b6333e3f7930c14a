// Which maps database copy opens, when the documents copy is re-made, and closing under a query.
#include "core/maps/maps_database.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "core/sync/resource_resolver.h"
#include "platform/paths/app_paths.h"
#include "support/fixture_maps.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>

using namespace zyv;
using namespace zyv::test;

namespace {

// The revision serves as the mark of a copy: the fixtures write rev-1 into the bundled asset and
// dl-1 into a download, so the value read back tells which file was opened. If the row is absent,
// the result is a null string.
QString revisionOf(const MapsConnection& connection)
{
    return runTask(connection->run([](sql::Database& db) {
        const auto row = db.queryOne(QStringLiteral("SELECT value FROM map_metadata WHERE key = 'content_revision'"));
        return row ? row->text(QStringLiteral("value")) : QString();
    }));
}

// Creates the folder first and replaces what the file held before. The data is on disk when the
// function returns, because the QFile closes in its destructor. QVERIFY leaves only this helper,
// so the calling test goes on after a failure here.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Each test sets up some of three sources and asks MapsDatabase for a connection: the asset under
// the data folder, a download named by a resource record, and the copy at documentsPath(). The
// content revision read through the connection then shows which one was used.
class TestMapsDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Stands in for the application's data folder through the AppPaths override, so it has to
    // exist for as long as the override is set.
    std::unique_ptr<QTemporaryDir> m_data;
    QString m_downloadPath;

    // Writes the database and the metadata file that goes with it. The content revision is rev-1
    // in both. The source revision varies and goes into the metadata alone; its date is what a
    // download's version is weighed against.
    void writeAsset(const QString& sourceRevision = QStringLiteral("2025.02.01"))
    {
        const QString db = QDir(m_data->path()).filePath(QStringLiteral("assets/db/zyv_maps.sqlite"));
        QDir().mkpath(QFileInfo(db).absolutePath());
        writeFixtureMapsDatabase(db);
        writeBytes(QDir(m_data->path()).filePath(QStringLiteral("assets/db/zyv_maps.metadata.json")),
                   fixtureMapsMetadata(QStringLiteral("1"), QStringLiteral("rev-1"), sourceRevision));
    }

    // The record and its file are read as the application reads them.
    static MapsDatabase::Options optionsFor(std::optional<LocalResourceVersion> record)
    {
        // Both callbacks hold their own copy of the record, so the options stay valid after this
        // function returns, and the record cannot change later. The test that changes its record
        // between two openings builds its own options for that reason.
        MapsDatabase::Options options;
        options.downloadedRecord = [record] { return record; };
        // The requested id is ignored, as there is a single record. Without a record the path is
        // empty, which stands for having no download.
        options.resolveLocalPath = [record](QString) -> QCoro::Task<std::optional<QString>> {
            return existingResourceFilePath(ResourceResolver::localFileOf(record).value_or(QString()));
        };
        return options;
    }

    // The path is stored as given, with no check, so that a test can name a folder, blanks or a
    // file that is not there.
    static LocalResourceVersion recordAt(const QString& version, const QString& path)
    {
        LocalResourceVersion r;
        r.resourceId = QStringLiteral("zyv_maps.sqlite");
        r.version = version;
        r.localPath = path;
        return r;
    }

private slots:
    // Qt Test runs this before every test function and every data row, so a copy made in one row
    // cannot influence the next.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_data = std::make_unique<QTemporaryDir>();
        AppPaths::setDataDirOverride(m_data->path());
        m_downloadPath = m_home->file(QStringLiteral("downloads/zyv_maps.sqlite"));
        // Makes the parent folder alone. The download itself is absent until a test writes it.
        QDir().mkpath(QFileInfo(m_downloadPath).absolutePath());
    }
    // The override goes first, so that it does not point to a folder already deleted. Qt Test
    // calls this after a failed row as well.
    void cleanup()
    {
        AppPaths::setDataDirOverride({});
        m_data.reset();
        m_home.reset();
    }

    // The first five rows weigh dates, with a download that can be used. The others give the
    // download the later date, so that its condition alone can send the choice back to the asset.
    void choice_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("assetSource");
        QTest::addColumn<QString>("download");   // usable, schema2, emptyRevision, blank, folder, missing, junk
        QTest::addColumn<QString>("expected");   // the content revision of the copy opened
        // The date at the start of the version counts: 2025.01.05 is before 2025.02.01, so the
        // asset wins although a usable download is there.
        QTest::newRow("installed older") << "2025.01.05-b2" << "2025.02.01" << "usable" << "rev-1";
        // On equal dates the download wins, and the suffix -r3 on the asset's side does not make
        // the asset newer.
        QTest::newRow("dates equal") << "2025.02.01" << "2025.02.01-r3" << "usable" << "dl-1";
        QTest::newRow("installed later") << "2025.03.01" << "2025.02.01" << "usable" << "dl-1";
        // The date must stand at the start. Here it comes after a word, so there is nothing to
        // compare and the download is kept, just as when the asset gives no source revision.
        QTest::newRow("version without a date") << "beta-2025.01.01" << "2025.02.01" << "usable" << "dl-1";
        QTest::newRow("no sourceRevision") << "2024.01.01" << "" << "usable" << "dl-1";
        QTest::newRow("schema 2") << "2025.03.01" << "2025.02.01" << "schema2" << "rev-1";
        QTest::newRow("empty revision") << "2025.03.01" << "2025.02.01" << "emptyRevision" << "rev-1";
        QTest::newRow("blank path") << "2025.03.01" << "2025.02.01" << "blank" << "rev-1";
        QTest::newRow("missing file") << "2025.03.01" << "2025.02.01" << "missing" << "rev-1";
        QTest::newRow("folder") << "2025.03.01" << "2025.02.01" << "folder" << "rev-1";
        QTest::newRow("not a database") << "2025.03.01" << "2025.02.01" << "junk" << "rev-1";
    }
    void choice()
    {
        QFETCH(QString, version);
        QFETCH(QString, assetSource);
        QFETCH(QString, download);
        QFETCH(QString, expected);
        writeAsset(assetSource);
        QString path = m_downloadPath;
        // Each branch prepares one state of the download. For "missing" no branch applies: the
        // record names a path where nothing was written. The junk file is filled with text because
        // SQLite would accept an empty file as an empty database.
        if (download == QLatin1String("usable"))
            writeFixtureMapsDatabase(path, {QStringLiteral("1"), QStringLiteral("dl-1")});
        else if (download == QLatin1String("schema2"))
            writeFixtureMapsDatabase(path, {QStringLiteral("2"), QStringLiteral("dl-1")});
        else if (download == QLatin1String("emptyRevision"))
            writeFixtureMapsDatabase(path, {QStringLiteral("1"), QString()});
        else if (download == QLatin1String("blank"))
            path = QStringLiteral("   ");
        else if (download == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (download == QLatin1String("junk"))
            writeBytes(path, QByteArray("not a database at all, just text").repeated(100));
        MapsDatabase maps(optionsFor(recordAt(version, path)));
        QCOMPARE(revisionOf(runTask(maps.database())), expected);
    }

    void documentsCopyRefreshed_data()
    {
        QTest::addColumn<QString>("existing");   // revision of the copy there, or "junk"
        QTest::addColumn<bool>("replaced");
        // An older and a newer revision are both replaced: the copy has to equal the asset's
        // revision, and being higher does not save it.
        QTest::newRow("older revision") << "rev-0" << true;
        QTest::newRow("newer revision") << "rev-9" << true;
        QTest::newRow("not a database") << "junk" << true;
        QTest::newRow("same revision kept") << "rev-1" << false;
        // The right metadata over a damaged copy: it is checked when chosen, and replaced.
        QTest::newRow("same revision, a table missing") << "missingTable" << true;
        QTest::newRow("same revision, damaged pages") << "damagedPages" << true;
    }
    void documentsCopyRefreshed()
    {
        QFETCH(QString, existing);
        QFETCH(bool, replaced);
        writeAsset();
        const QString docs = MapsDatabase::documentsPath();
        // Junk is written straight to the path. The other cases need a real database there first,
        // since they add a row to it and may then damage it.
        if (existing == QLatin1String("junk")) {
            writeBytes(docs, QByteArray(4096, 'x'));
        } else {
            const bool damaged = existing == QLatin1String("missingTable") || existing == QLatin1String("damagedPages");
            // The damaged copies carry rev-1 like the asset, so the revision gives no cause to
            // replace them and the damage itself has to be found.
            writeFixtureMapsDatabase(docs, {QStringLiteral("1"), damaged ? QStringLiteral("rev-1") : existing});
            auto db = sql::Database::open(docs);
            // The marker row exists in this copy and not in the asset. Since the revision is rev-1
            // after every row, the marker is what tells a kept copy from a new one.
            db->exec(QStringLiteral("INSERT INTO map_entities(entity_id, entity_type, label) VALUES ('marker', 'place', 'M')"));
            if (existing == QLatin1String("missingTable"))
                db->exec(QStringLiteral("DROP TABLE map_entity_links"));
        }
        if (existing == QLatin1String("damagedPages")) {
            QFile file(docs);
            // ReadWrite leaves the contents in place, whereas WriteOnly would empty the file and
            // turn this into a different case.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Taking pages of 4096 bytes, the file must have more than eight of them, so that
            // overwriting the last two, 8192 bytes, leaves the first pages as they were.
            QVERIFY(file.size() > 8 * 4096);
            // The last pages (the later tables' and indexes'), past the metadata's.
            QVERIFY(file.seek(file.size() - 2 * 4096));
            file.write(QByteArray(2 * 4096, 'x'));
        }
        // Without a download record the asset is the one source from which the copy can be made
        // again.
        MapsDatabase maps(optionsFor(std::nullopt));
        auto connection = runTask(maps.database());
        QCOMPARE(revisionOf(connection), QStringLiteral("rev-1"));
        const bool markerThere = runTask(connection->run([](sql::Database& db) {
            return db.queryOne(QStringLiteral("SELECT 1 FROM map_entities WHERE entity_id = 'marker'")).has_value();
        }));
        // The marker is gone exactly when the copy was replaced.
        QCOMPARE(markerThere, !replaced);
    }

    // With neither an asset nor a record there is nothing to open, and the error reaches the
    // caller. The second attempt uses the same object, so a remembered failure would show up here.
    void missingAssetFailsTheOpening()
    {
        MapsDatabase maps(optionsFor(std::nullopt));
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(maps.database()));
        writeAsset();   // a failed opening is not kept
        QCOMPARE(revisionOf(runTask(maps.database())), QStringLiteral("rev-1"));
    }

    void closeTwiceThenOpenAfresh()
    {
        writeAsset();
        writeFixtureMapsDatabase(m_downloadPath, {QStringLiteral("1"), QStringLiteral("dl-1")});
        // Captured by reference in both callbacks, so assigning it later changes what the next
        // opening sees. It is declared before maps and so outlives it.
        std::optional<LocalResourceVersion> record;
        MapsDatabase::Options options;
        options.downloadedRecord = [&record] { return record; };
        options.resolveLocalPath = [&record](QString) -> QCoro::Task<std::optional<QString>> {
            return existingResourceFilePath(ResourceResolver::localFileOf(record).value_or(QString()));
        };
        MapsDatabase maps(options);
        runTask(maps.close());   // nothing open: nothing happens
        auto first = runTask(maps.database());
        // The downloaded file is already on disk, but no record names it yet, so the asset is
        // opened.
        QCOMPARE(revisionOf(first), QStringLiteral("rev-1"));
        QVERIFY(runTask(maps.database()) == first);   // kept
        // A download lands; the next opening after the close picks it up.
        record = recordAt(QStringLiteral("2025.03.01"), m_downloadPath);
        runTask(maps.close());
        QVERIFY(!maps.isOpen());
        runTask(maps.close());
        auto second = runTask(maps.database());
        // Holding first keeps the old object alive, so its address cannot be used again and the
        // comparison does prove a new connection.
        QVERIFY(second != first);
        QCOMPARE(revisionOf(second), QStringLiteral("dl-1"));
    }

    // The order matters: start a query that cannot end by itself, wait until it runs, close, and
    // check that it was broken off. After that the old repository must fail and a new opening must
    // work.
    void closeDuringARunningQuery()
    {
        writeAsset();
        MapsDatabase maps(optionsFor(std::nullopt));
        auto connection = runTask(maps.database());
        auto queries = std::make_shared<SqliteHistoricalMapQueryRepository>(connection);
        QCOMPARE(runTask(queries->search(QStringLiteral("Jerusalem"), 5)).size() >= 1, true);

        // Set inside the function given to run() and read by the waiting test, hence atomic.
        std::atomic<bool> running{false};
        bool finished = false;
        QString failure;
        // A lambda without captures: a coroutine reaches its captures through the closure object,
        // while its parameters live in its own frame. The connection is taken by value, which
        // keeps it alive while the query runs.
        auto endless = [](MapsConnection c, std::atomic<bool>& flag, bool& done, QString& error) -> QCoro::Task<> {
            try {
                co_await c->run([&flag](sql::Database& db) {
                    flag = true;
                    // The recursion has no end condition, so count(*) never gets to return a row
                    // and the query can end only by an interruption.
                    return db.query(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                                   "SELECT count(*) FROM n"));
                });
            } catch (const sql::SqliteError& e) {
                error = e.message();
            }
            // Reached after an error as well as after a normal end, so the wait below does not
            // depend on how the query ended.
            done = true;
        };
        auto task = endless(connection, running, finished, failure);
        // Waits until the worker has begun; a close before that could meet a query still waiting
        // to start. QTRY_VERIFY also keeps the event loop going while it waits.
        QTRY_VERIFY(running.load());
        runTask(maps.close());
        QTRY_VERIFY(finished);
        // The text tells an interrupted statement apart from a call refused because the connection
        // was closed, which the next step looks for.
        QVERIFY2(failure.contains(QLatin1String("interrupt")), qPrintable(failure));
        // The older query object now fails, and never reopens the file behind the caller's back.
        try {
            runTask(queries->search(QStringLiteral("Jerusalem"), 5));
            QFAIL("a closed connection answered");
        } catch (const sql::SqliteError& e) {
            QVERIFY2(e.message().contains(QLatin1String("closed")), qPrintable(e.message()));
        }
        // A fresh opening works.
        auto fresh = std::make_shared<SqliteHistoricalMapQueryRepository>(runTask(maps.database()));
        QCOMPARE(runTask(fresh->search(QStringLiteral("Jerusalem"), 5)).front().entityId, QStringLiteral("jerusalem"));
    }
};

ZYV_TEST_MAIN(TestMapsDatabase)
#include "tst_maps_database.moc"
