// A process killed in the middle of storing evidence leaves each attempt whole or absent. The test
// binary runs itself as the child that appends; the child dies by SIGKILL from SQLite's update
// hook after a chosen row change, or the parent kills it at a random moment.
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "platform/sqlite/database.h"
#include "scoring_test_support.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

using namespace zyv;
using namespace zyv::test;

namespace {

const char* const kChildFlag = "ZYV_SCORING_CRASH_CHILD";

struct HookState {
    int changes = 0;
    int killAt = 0;
};

void countChange(void* state, int, const char*, const char*, sqlite3_int64)
{
    auto* s = static_cast<HookState*>(state);
    if (++s->changes == s->killAt)
        std::raise(SIGKILL);
}

// Child: appends `ZYV_CRASH_APPENDS` answers to the user database of the home `ZYV_CRASH_HOME`
// and prints the row changes of its last append.
int runChild()
{
    qputenv("ZYV_HOME", qgetenv("ZYV_CRASH_HOME"));
    const int appends = qEnvironmentVariableIntValue("ZYV_CRASH_APPENDS");
    UserDatabase* db = &UserDatabase::instance();
    db->database();   // schema first: only the appends are counted
    HookState state;
    state.killAt = qEnvironmentVariableIntValue("ZYV_CRASH_KILL_AT");
    sqlite3_update_hook(db->database().handle(), &countChange, &state);
    ScoringEvidenceService service([] { return std::optional<QString>(QStringLiteral("user-1")); }, *db);
    ScoringSessionBuffer buffer;
    int last = 0;
    for (int i = 0; i < appends; ++i) {
        const int before = state.changes;
        auto task = service.capture(buffer, captureFor("zidiz.gloss-recognition", buffer.questionKey(QString::number(i)),
                                                       QStringLiteral("H%1").arg(i % 7 + 1)));
        runTask(std::move(*task));
        last = state.changes - before;
        if (i == 0) {
            std::printf("ready\n");   // the baseline is loaded: the rest are plain appends
            std::fflush(stdout);
        }
    }
    std::printf("changes=%d\n", last);
    return buffer.hasPending() ? 2 : 0;
}

struct ChildRun {
    bool crashed = false;
    int exitCode = 0;
    int changes = 0;
};

} // namespace

class TestScoringAppendCrash : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    QProcess* startChild(int appends, int killAt)
    {
        auto* child = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildFlag), QStringLiteral("1"));
        env.insert(QStringLiteral("ZYV_CRASH_HOME"), m_home->path());
        env.insert(QStringLiteral("ZYV_CRASH_APPENDS"), QString::number(appends));
        env.insert(QStringLiteral("ZYV_CRASH_KILL_AT"), QString::number(killAt));
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), {});
        child->waitForStarted();
        return child;
    }

    ChildRun finish(QProcess* child)
    {
        child->waitForFinished(60000);
        ChildRun run;
        run.crashed = child->exitStatus() == QProcess::CrashExit;
        run.exitCode = child->exitCode();
        const QString out = QString::fromUtf8(child->readAll());
        const auto match = QRegularExpression(QStringLiteral("changes=([0-9]+)")).match(out);
        run.changes = match.hasMatch() ? match.captured(1).toInt() : 0;
        child->deleteLater();
        return run;
    }

    // Every attempt has all its rows, nothing is left of any other, and the device sequence counts
    // the attempts. Gives the number of attempts.
    int64_t checkWhole()
    {
        auto db = sql::Database::open(m_home->file(QStringLiteral("documents/") + QLatin1String(UserDatabase::kFileName)));
        [&] { QCOMPARE(db->queryOne("PRAGMA integrity_check")->at(0).toString(), QStringLiteral("ok")); }();
        const int64_t attempts = tableRows(*db, "scoring_attempts");
        const auto broken = countRows(*db, R"SQL(
            SELECT COUNT(*) FROM scoring_attempts a
            WHERE NOT EXISTS (SELECT 1 FROM scoring_outbox o WHERE o.attempt_id = a.attempt_id)
               OR NOT EXISTS (SELECT 1 FROM scoring_receipts r WHERE r.attempt_id = a.attempt_id)
               OR NOT EXISTS (SELECT 1 FROM scoring_checkpoints c WHERE c.checkpoint_id = 'owner:' || a.attempt_id))SQL");
        const auto orphans = countRows(*db, R"SQL(
            SELECT (SELECT COUNT(*) FROM scoring_outbox o WHERE o.attempt_id NOT IN (SELECT attempt_id FROM scoring_attempts))
                 + (SELECT COUNT(*) FROM scoring_receipts r WHERE r.attempt_id NOT IN (SELECT attempt_id FROM scoring_attempts))
                 + (SELECT COUNT(*) FROM scoring_checkpoints c WHERE c.checkpoint_id LIKE 'owner:%'
                      AND substr(c.checkpoint_id, 7) NOT IN (SELECT attempt_id FROM scoring_attempts)))SQL");
        [&] {
            QCOMPARE(broken, 0);
            QCOMPARE(orphans, 0);
        }();
        const auto device = db->queryOne("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = 'local-device'");
        const int64_t sequence = device ? decodeScoringJson(device->text("payload")).at("sequence").get<int64_t>() : 0;
        const int64_t highest = countRows(*db, "SELECT COALESCE(MAX(json_extract(payload, '$.identity.deviceSequence')), 0) "
                                               "FROM scoring_attempts");
        // Each answered word's exposure checkpoint holds the time of its latest stored attempt, and
        // no checkpoint is left of an attempt that was not stored.
        const char* const latest = R"SQL(
            SELECT 'exposure:' || json_extract(payload, '$.content.templateId') || ':'
                       || json_extract(payload, '$.content.contentIds') AS checkpoint_id,
                   MAX(created_at) AS at
            FROM scoring_attempts GROUP BY checkpoint_id)SQL";
        const int64_t words = countRows(*db, QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(QLatin1String(latest)));
        const int64_t exposures = countRows(*db, "SELECT COUNT(*) FROM scoring_checkpoints WHERE checkpoint_id LIKE 'exposure:%'");
        const int64_t current = countRows(*db, QStringLiteral("SELECT COUNT(*) FROM (%1) a JOIN scoring_checkpoints c "
                                                              "ON c.checkpoint_id = a.checkpoint_id AND CAST(c.payload AS INTEGER) = a.at")
                                                   .arg(QLatin1String(latest)));
        [&] {
            QCOMPARE(sequence, attempts);
            QCOMPARE(highest, attempts);
            QCOMPARE(exposures, words);
            QCOMPARE(current, words);
        }();
        return attempts;
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void killedAtEveryRowChangeOfOneAppend()
    {
        // Two appends: the first also inserts the schedule row; the second is a plain append.
        const ChildRun warm = finish(startChild(2, 0));
        QVERIFY(!warm.crashed);
        QCOMPARE(warm.exitCode, 0);
        QCOMPARE(checkWhole(), 2);
        const int rows = warm.changes;
        QCOMPARE(rows, 6);   // attempt, outbox, owner, exposure, receipt, device
        int64_t expected = 2;
        for (int n = 1; n <= rows; ++n) {
            const ChildRun run = finish(startChild(1, n));
            QVERIFY2(run.crashed, qPrintable(QStringLiteral("row change %1").arg(n)));
            QCOMPARE(checkWhole(), expected);
            if (QTest::currentTestFailed())
                return;
        }
        const ChildRun done = finish(startChild(1, rows + 1));
        QVERIFY(!done.crashed);
        QCOMPARE(checkWhole(), expected + 1);
    }

    void killedAtRandomMomentsDuring100Appends()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("kill delays seeded with %u", seed);
        QRandomGenerator random(seed);
        int64_t before = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess* child = startChild(100, 0);
            // The delay counts from the child's first stored append. A child that dies before it
            // (no scoring tables, no database) would leave nothing to check: that fails the round.
            while (!child->canReadLine() && child->state() == QProcess::Running)
                child->waitForReadyRead(100);
            const QByteArray ready = child->readLine().trimmed();
            if (ready != "ready") {
                child->kill();
                child->waitForFinished(60000);
                QFAIL(qPrintable(QStringLiteral("round %1: the child never stored an answer: %2")
                                     .arg(round)
                                     .arg(QString::fromUtf8(child->readAllStandardError()))));
            }
            QThread::msleep(random.bounded(1, 250));
            child->kill();
            const ChildRun run = finish(child);
            const int64_t now = checkWhole();
            qInfo("round %d: %s, %lld attempts stored", round, run.crashed ? "killed" : "finished", qlonglong(now));
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(now > before, qPrintable(QStringLiteral("round %1 stored nothing").arg(round)));
            before = now;
        }
    }
};

int main(int argc, char** argv)
{
    zyv::test::prepareTestProcess();
    if (qEnvironmentVariableIsSet(kChildFlag)) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QApplication app(argc, argv);
    TestScoringAppendCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_scoring_append_crash.moc"
