// The pending-award recovery: one run for requests of one context, superseded and queued
// contexts, storage that is not ready, repeated announcements and disposal while a run waits.
#include "../core/progression/scoring_v2/score_read_fixture.h"
#include "app/pending_award_recovery.h"

#include <QCoroFuture>
#include <QGuiApplication>
#include <QPromise>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// A recovery whose runs wait until the test opens their gate.
struct Recovery {
    ScoreReadFixture f;
    std::vector<ScoreSnapshotContext> runs;
    std::vector<std::shared_ptr<QPromise<void>>> gates;
    bool holdRuns = false;
    std::unique_ptr<PendingAwardRecovery> recovery;

    void create()
    {
        recovery = std::make_unique<PendingAwardRecovery>(
            *f.lifecycle, [this](ScoreSnapshotContext context, std::function<void()> check) -> QCoro::Task<> {
                runs.push_back(context);
                if (holdRuns) {
                    auto gate = std::make_shared<QPromise<void>>();
                    gate->start();
                    gates.push_back(gate);
                    QFuture<void> opened = gate->future();
                    co_await opened;
                }
                check();
            });
    }
    void open(size_t run)
    {
        gates.at(run)->finish();
    }
    // A new lease: the current context changes.
    void rotate() { f.db->mutateUserScopedStorage([] {}); }
};

// Starts a request and keeps its answer.
struct Answer {
    std::optional<bool> value;
    explicit Answer(QCoro::Task<bool> task)
    {
        [](QCoro::Task<bool> t, Answer* self) -> QCoro::Task<> { self->value = co_await std::move(t); }(std::move(task),
                                                                                                         this);
    }
};

} // namespace

class TestPendingAwardRecovery : public QObject {
    Q_OBJECT

private slots:
    void oneRunForOneContext()
    {
        Recovery r;
        r.create();
        // Not ready: false at once, nothing scheduled.
        QCOMPARE(runTask(r.recovery->request()), false);
        QVERIFY(!r.recovery->isDraining());

        QVERIFY(r.f.prepareGuest());   // announces the prepared context: one request of its own
        Answer a(r.recovery->request());
        Answer b(r.recovery->request());
        QTRY_VERIFY(a.value && b.value);
        QCOMPARE(*a.value, true);
        QCOMPARE(*b.value, true);
        QCOMPARE(r.runs.size(), size_t(1));
        QCOMPARE(r.runs.front(), r.f.lifecycle->context());

        // The same context announced again asks for nothing.
        r.f.refresh->committed();
        QTest::qWait(20);
        QCOMPARE(r.runs.size(), size_t(1));
        // Becoming active asks again.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(r.runs.size(), size_t(2));
    }

    void pendingContextIsSuperseded()
    {
        Recovery r;
        QVERIFY(r.f.prepareGuest());
        r.create();   // storage ready: its first check requests
        Answer first(r.recovery->request());
        r.rotate();
        Answer second(r.recovery->request());
        QTRY_VERIFY(first.value && *first.value == false);
        QTRY_VERIFY(second.value);
        QCOMPARE(*second.value, true);
        QCOMPARE(r.runs.size(), size_t(1));
        QCOMPARE(r.runs.front(), r.f.lifecycle->context());
    }

    void newContextWaitsForTheRunningOne()
    {
        Recovery r;
        QVERIFY(r.f.prepareGuest());
        r.holdRuns = true;
        r.create();
        Answer first(r.recovery->request());
        QTRY_COMPARE(r.gates.size(), size_t(1));
        r.rotate();
        Answer second(r.recovery->request());
        QTest::qWait(20);
        QCOMPARE(r.runs.size(), size_t(1));   // B waits
        QVERIFY(!second.value);
        r.open(0);
        QTRY_COMPARE(r.gates.size(), size_t(2));
        QTRY_VERIFY(first.value && *first.value == false);   // A's context went stale while it ran
        r.open(1);
        QTRY_VERIFY(second.value);
        QCOMPARE(*second.value, true);
    }

    void disposeWhileRunning()
    {
        Recovery r;
        QVERIFY(r.f.prepareGuest());
        r.holdRuns = true;
        r.create();
        Answer running(r.recovery->request());
        QTRY_COMPARE(r.gates.size(), size_t(1));
        r.rotate();
        Answer pending(r.recovery->request());
        r.recovery->dispose();
        QTRY_VERIFY(pending.value && *pending.value == false);
        QCOMPARE(runTask(r.recovery->request()), false);
        r.open(0);
        QTRY_VERIFY(running.value);
        QCOMPARE(*running.value, false);
        QCOMPARE(r.runs.size(), size_t(1));
    }
};

ZYV_TEST_MAIN(TestPendingAwardRecovery)
#include "tst_pending_award_recovery.moc"
