#include "support/task_runner.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace zyv::test;

namespace {

struct Late {
    bool ended = false;
};

// Ends after `delay`, with a value or an error, and says so in `late` (which it keeps alive).
QCoro::Task<int> endLate(std::chrono::milliseconds delay, bool fail, std::shared_ptr<Late> late)
{
    co_await QCoro::sleepFor(delay);
    late->ended = true;
    if (fail)
        throw std::runtime_error("late failure");
    co_return 7;
}

} // namespace

class TestTaskRunner : public QObject {
    Q_OBJECT
private slots:
    void timedOutTaskEndsLaterUnobserved_data();
    void timedOutTaskEndsLaterUnobserved();
};

void TestTaskRunner::timedOutTaskEndsLaterUnobserved_data()
{
    QTest::addColumn<bool>("fail");
    QTest::newRow("late value") << false;
    QTest::newRow("late error") << true;
}

// The waiter's frame is gone when a timed-out task ends: its end must go nowhere near it, and the
// runner must keep working for the next task.
void TestTaskRunner::timedOutTaskEndsLaterUnobserved()
{
    QFETCH(bool, fail);
    const auto late = std::make_shared<Late>();
    try {
        runTask(endLate(200ms, fail, late), 10ms);
        QFAIL("the task was reported as finished");
    } catch (const TaskTimeout& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("task did not finish in 10 ms"));
    }
    QVERIFY(!late->ended);
    QVERIFY(waitUntil([&] { return late->ended; }, 5s));
    QCoreApplication::processEvents();

    QCOMPARE(runTask(endLate(1ms, false, std::make_shared<Late>())), 7);
}

ZYV_QTEST_GUILESS_MAIN(TestTaskRunner)
#include "tst_task_runner.moc"
