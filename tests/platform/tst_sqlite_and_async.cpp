/*
 * Exercises an SQLite wrapper, a worker that runs database jobs on its own thread, and two helpers
 * that share the result of one coroutine. The database tests work on the calling thread with a
 * fresh in-memory database, except the read-only test, which needs a real file. The asynchronous
 * tests hold a task and pass it to test::runTask, which gives back its value or rethrows its
 * error. Counters such as runs and prepared show how often work really happened, since a correct
 * value alone would not reveal a repeated run.
 */
#include "platform/async/db_worker.h"
#include "platform/async/shared_task.h"
#include "platform/sqlite/database.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QCoroTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace zyv;
using namespace std::chrono_literals;

class TestSqliteAndAsync : public QObject {
    Q_OBJECT
private slots:
    void bindingAndRows();
    void transactionRollsBackOnException();
    void readOnlyRefusesWrites();
    void introspection();
    void readingInPlaceGivesTheRowsValues();
    void cachedStatementsArePreparedOncePerSchema();
    void workerRunsOnItsOwnThread();
    void workerPassesErrorsBack();
    void workerStopsAJobWhoseStatementStartsAfterTheStop_data();
    void workerStopsAJobWhoseStatementStartsAfterTheStop();
    void sharedTaskGivesEveryAwaiterTheResult();
    void singleFlightJoinsTheRunningCall();
};

void TestSqliteAndAsync::bindingAndRows()
{
    auto db = sql::Database::openInMemory();
    db->execScript("CREATE TABLE t (id INTEGER, name TEXT, score REAL, data BLOB)");
    // The blob starts with a NUL byte, so its length 2 is given; a QByteArray built from the bare
    // literal would end at that NUL and be empty.
    db->exec("INSERT INTO t VALUES (?, ?, ?, ?)", {1, QString("Ἐν ἀρχῇ"), 0.5, QByteArray("\x00\x01", 2)});
    db->exec("INSERT INTO t VALUES (?, ?, ?, ?)", {2, QVariant(), QVariant(), QVariant()});
    // Text that looks like SQL is only ever a value.
    db->exec("INSERT INTO t (id, name) VALUES (?, ?)", {3, QString("x'); DROP TABLE t; --")});
    const auto rows = db->query("SELECT * FROM t ORDER BY id");
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].text("name"), QString("Ἐν ἀρχῇ"));
    QCOMPARE(rows[0].real("score"), 0.5);
    QCOMPARE(rows[0].blob("data"), QByteArray("\x00\x01", 2));
    QVERIFY(rows[1].isNull("name"));
    QVERIFY(!rows[1].optInteger("score"));
    QCOMPARE(rows[2].text("name"), QString("x'); DROP TABLE t; --"));
    QVERIFY(!rows[0].has("missing"));
}

void TestSqliteAndAsync::transactionRollsBackOnException()
{
    auto db = sql::Database::openInMemory();
    db->execScript("CREATE TABLE t (id INTEGER PRIMARY KEY)");
    // The inner transaction has already finished when the outer one throws. Its row 2 must still
    // vanish along with row 1, so a nested transaction may not commit for good by itself.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db->transaction([&] {
        db->exec("INSERT INTO t VALUES (1)");
        db->transaction([&] { db->exec("INSERT INTO t VALUES (2)"); });
        throw std::runtime_error("stop");
    }));
    QCOMPARE(db->queryOne("SELECT COUNT(*) AS n FROM t")->integer("n"), 0);
    QVERIFY(!db->inTransaction());
}

void TestSqliteAndAsync::readOnlyRefusesWrites()
{
    test::TestHome home;
    const QString path = home.file("ro.sqlite");
    // This open creates the file that the next one reads. A read-only open cannot create it, as
    // the absent.sqlite check shows.
    sql::Database::open(path)->execScript("CREATE TABLE t (id INTEGER)");
    auto ro = sql::Database::open(path, {sql::OpenMode::ReadOnly, true});
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, ro->exec("INSERT INTO t VALUES (1)"));
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, sql::Database::open(home.file("absent.sqlite"), {sql::OpenMode::ReadOnly}));
}

void TestSqliteAndAsync::introspection()
{
    auto db = sql::Database::openInMemory();
    db->execScript("CREATE TABLE \"odd name\" (a INTEGER, \"b c\" TEXT)");
    // The second column name holds a space, so a list that was split or left unquoted would not
    // give exactly these two names.
    QCOMPARE(db->tableColumns("odd name"), (std::vector<QString>{"a", "b c"}));
    QVERIFY(db->tableColumns("nope").empty());
    QVERIFY(db->hasTable("odd name"));
    // The name is wrapped in quotes and each quote inside it is doubled, so b "c" becomes "b
    // ""c""".
    QCOMPARE(sql::quoteIdentifier("b \"c\""), QString("\"b \"\"c\"\"\""));
    db->setUserVersion(27);
    QCOMPARE(db->userVersion(), 27);
}

void TestSqliteAndAsync::readingInPlaceGivesTheRowsValues()
{
    auto db = sql::Database::openInMemory();
    db->execScript("CREATE TABLE t (id INTEGER, name TEXT, score REAL, data BLOB)");
    db->exec("INSERT INTO t VALUES (?, ?, ?, ?)", {1, QString("Ἐν ἀρχῇ"), 0.5, QByteArray("\x00\x01", 2)});
    db->exec("INSERT INTO t VALUES (?, ?, ?, ?)", {QVariant(), QString("7"), 3, QVariant()});
    // The second row has a null id, which SQLite sorts first; ordering by rowid keeps the rows in
    // the order they were inserted.
    const auto rows = db->query("SELECT * FROM t ORDER BY rowid");
    auto stmt = db->prepare("SELECT * FROM t ORDER BY rowid");
    QCOMPARE(stmt.columnIndex("score"), 2);
    QCOMPARE(stmt.columnIndex("missing"), -1);
    // Both reads use the same SQL, so row n of the collected result belongs to step n of the open
    // statement.
    for (const auto& row : rows) {
        QVERIFY(stmt.step());
        QCOMPARE(stmt.columnCount(), row.size());
        for (int i = 0; i < row.size(); ++i) {
            QCOMPARE(stmt.columnName(i), row.columns()[size_t(i)]);
            QCOMPARE(stmt.columnValue(i), row.at(i));
            // QVariant can call an integer and a real of equal value equal, so the type is
            // compared as well.
            QCOMPARE(stmt.columnValue(i).typeId(), row.at(i).typeId());
        }
    }
    // The statement still stands on the second row here. These checks must come before the last
    // step, which moves past the end.
    QCOMPARE(stmt.columnType(0), sql::ColumnType::null);
    QCOMPARE(stmt.columnType(1), sql::ColumnType::text);
    QCOMPARE(stmt.columnType(2), sql::ColumnType::real);   // REAL affinity stores the 3 as a real
    QCOMPARE(stmt.columnText(1), QString("7"));
    QVERIFY(!stmt.step());
}

void TestSqliteAndAsync::cachedStatementsArePreparedOncePerSchema()
{
    auto db = sql::Database::openInMemory();
    db->execScript("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    int prepared = 0;
    // Builds the text from the columns the table has now, so the text goes stale when the schema
    // changes. The counter tells how often the cache asked for it.
    const auto sql = [&] {
        ++prepared;
        QString columns;
        for (const QString& c : db->tableColumns("t"))
            columns += (columns.isEmpty() ? "" : ",") + sql::quoteIdentifier(c);
        return "SELECT " + columns + " FROM t WHERE a >= ? ORDER BY a";
    };
    // Packs two facts into one number: columns times 100 plus the first value. One column and a
    // first value of 2 give 102; no matching row gives -1.
    const auto firstRow = [&](int from) {
        auto stmt = db->cached("t.from", sql);
        // Parameters count from 1, while the columns read below count from 0.
        stmt->bind(1, from);
        if (!stmt->step())
            return -1;
        return stmt->columnCount() * 100 + int(stmt->columnInteger(0));
    };
    QCOMPARE(firstRow(2), 102);
    // The lease ended mid-rows: its read is over, so the schema can change on the same connection.
    db->execScript("ALTER TABLE t ADD COLUMN b TEXT");
    // Two columns and first value 1 give 201, so the statement was built anew after the ALTER
    // TABLE. The next call finds the schema unchanged and reuses it, which leaves prepared at 2.
    QCOMPARE(firstRow(1), 201);
    QCOMPARE(firstRow(3), 203);
    QCOMPARE(prepared, 2);

    // A nested use of the same key gets a statement of its own; the outer one reads on.
    auto outer = db->cached("t.from", sql);
    outer->bind(1, 1);
    QVERIFY(outer->step());
    // The outer statement stands on row 1 during this call. Had both shared one statement, binding
    // 2 and stepping here would have disturbed the outer read, whose next row must be 2.
    QCOMPARE(firstRow(2), 202);
    QVERIFY(outer->step());
    QCOMPARE(outer->columnInteger(0), 2);
    // The outer use took the statement already kept, so only the nested one had to be built.
    QCOMPARE(prepared, 3);

    // A statement that cannot be prepared fails every use and keeps nothing.
    const auto broken = [] { return QString("SELECT nope FROM t"); };
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, db->cached("t.broken", broken));
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, db->cached("t.broken", broken));
}

void TestSqliteAndAsync::workerRunsOnItsOwnThread()
{
    DbWorker worker([] {
        auto db = sql::Database::openInMemory();
        db->execScript("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (41)");
        return db;
    });
    QThread* ui = QThread::currentThread();
    // The lambda returns plain values, so nothing tied to the worker's connection reaches the
    // calling thread.
    auto result = test::runTask(worker.run([ui](sql::Database& db) {
        const bool elsewhere = QThread::currentThread() != ui;
        return std::make_pair(elsewhere, db.queryOne("SELECT v + 1 AS v FROM t")->integer("v"));
    }));
    QVERIFY(result.first);
    QCOMPARE(result.second, 42);
}

void TestSqliteAndAsync::workerPassesErrorsBack()
{
    DbWorker worker(sql::Database::openInMemory());
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError,
                             test::runTask(worker.run([](sql::Database& db) { return db.query("SELECT * FROM nowhere").size(); })));
}

void TestSqliteAndAsync::workerStopsAJobWhoseStatementStartsAfterTheStop_data()
{
    QTest::addColumn<QString>("stop");
    QTest::newRow("destructor") << "destructor";
    QTest::newRow("stopAndWait") << "stopAndWait";
    QTest::newRow("close") << "close";
}

// The first interrupt lands while the job has not started its statement yet, and is lost; the
// statement that follows never ends by itself, so only a repeated interrupt lets the stop return.
void TestSqliteAndAsync::workerStopsAJobWhoseStatementStartsAfterTheStop()
{
    QFETCH(QString, stop);
    auto worker = std::make_unique<DbWorker>(sql::Database::openInMemory());
    test::runTask(worker->run([](sql::Database& db) { return db.queryOne("SELECT 1 AS v")->integer("v"); }));
    // Written on the worker's thread and polled on this one, hence atomic. The job holds a
    // reference to it, so it has to outlive the job.
    std::atomic<bool> started{false};
    auto job = worker->run([&started](sql::Database& db) {
        started = true;
        std::this_thread::sleep_for(100ms);
        // The recursion has no end condition, and count(*) must see every row before it can give
        // one.
        return db.query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c").size();
    });
    // Waits until the job is in its sleep, so that the stop comes before the statement and not
    // before the job.
    QTRY_VERIFY(started.load());
    if (stop == QLatin1String("destructor"))
        worker.reset();
    else if (stop == QLatin1String("stopAndWait"))
        worker->stopAndWait();
    else
        worker->close();
    // In the destructor row the worker no longer exists at this point, so the task must be able to
    // deliver its error without it.
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, test::runTask(std::move(job)));
}

namespace {
// Counts before the first suspension. A QCoro task starts running when called, so runs has already
// grown when the caller receives the task.
QCoro::Task<int> slowValue(int* runs)
{
    ++*runs;
    co_await QCoro::sleepFor(20ms);
    co_return 7;
}
QCoro::Task<int> failing()
{
    co_await QCoro::sleepFor(5ms);
    throw std::runtime_error("boom");
}
} // namespace

void TestSqliteAndAsync::sharedTaskGivesEveryAwaiterTheResult()
{
    int runs = 0;
    SharedTask<int> shared(slowValue(&runs));
    QCOMPARE(test::runTask(shared.get()), 7);
    QCOMPARE(test::runTask(shared.get()), 7);
    QCOMPARE(runs, 1);
    SharedTask<int> bad(failing());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(bad.get()));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(bad.get()));
}

void TestSqliteAndAsync::singleFlightJoinsTheRunningCall()
{
    int runs = 0;
    SingleFlight<int> flight;
    // Neither call is awaited before the other is made, so the first is still in its 20 ms sleep
    // when the second arrives and joins it.
    auto a = flight.run([&] { return slowValue(&runs); });
    auto b = flight.run([&] { return slowValue(&runs); });
    QVERIFY(flight.isRunning());
    QCOMPARE(test::runTask(std::move(a)), 7);
    QCOMPARE(test::runTask(std::move(b)), 7);
    QCOMPARE(runs, 1);
    // The shared run has ended, so this call starts a new one and runs goes to 2; a finished
    // result is not kept for later callers.
    QCOMPARE(test::runTask(flight.run([&] { return slowValue(&runs); })), 7);
    QCOMPARE(runs, 2);
}

ZYV_TEST_MAIN(TestSqliteAndAsync)
#include "tst_sqlite_and_async.moc"
