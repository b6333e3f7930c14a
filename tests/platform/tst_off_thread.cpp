#include "platform/async/off_thread.h"
#include "platform/errors/user_facing_error.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <utility>

using namespace zyv;

namespace {

// A failure with more than a message, so that a sliced or rewrapped copy would show.
class RefusedWork : public UserFacingError {
public:
    RefusedWork(QString message, int code) : UserFacingError(std::move(message)), code(code) {}
    int code;
};

template <typename T>
std::optional<RefusedWork> refusalOf(QCoro::Task<T> task)
{
    try {
        test::runTask(std::move(task));
    } catch (const RefusedWork& e) {
        return e;
    }
    return std::nullopt;
}

struct Threads {
    QThread* worker = nullptr;
    QThread* resumed = nullptr;
};

// Where the job ran and where its awaiter went on; the value is move-only, so it is handed over
// and never copied.
QCoro::Task<Threads> threadsOf(QCoro::Task<std::unique_ptr<QThread*>> job)
{
    const std::unique_ptr<QThread*> worker = co_await std::move(job);
    co_return Threads{*worker, QThread::currentThread()};
}

} // namespace

class TestOffThread : public QObject {
    Q_OBJECT
private slots:
    void valueComesBackFromAPoolThread_data();
    void valueComesBackFromAPoolThread();
    void exceptionArrivesWithItsType_data();
    void exceptionArrivesWithItsType();
    void voidJobIsDoneWhenTheAwaitEnds();
};

void TestOffThread::valueComesBackFromAPoolThread_data()
{
    QTest::addColumn<bool>("ownPool");
    QTest::newRow("shared pool") << false;
    QTest::newRow("given pool") << true;
}

void TestOffThread::valueComesBackFromAPoolThread()
{
    QFETCH(bool, ownPool);
    QThreadPool pool;
    QThreadPool* const chosen = ownPool ? &pool : QThreadPool::globalInstance();
    bool ranInChosen = false;
    auto job = [chosen, &ranInChosen] {
        ranInChosen = chosen->activeThreadCount() > 0;
        return std::make_unique<QThread*>(QThread::currentThread());
    };
    const Threads seen = test::runTask(threadsOf(ownPool ? runOffThread(&pool, job) : runOffThread(job)));
    QVERIFY(ranInChosen);
    QVERIFY(seen.worker);
    QVERIFY(seen.worker != QThread::currentThread());
    QCOMPARE(seen.resumed, QThread::currentThread());
}

void TestOffThread::exceptionArrivesWithItsType_data()
{
    QTest::addColumn<bool>("withValue");
    QTest::newRow("job with a value") << true;
    QTest::newRow("void job") << false;
}

void TestOffThread::exceptionArrivesWithItsType()
{
    QFETCH(bool, withValue);
    const auto refuse = [] { throw RefusedWork(QStringLiteral("not today"), 7); };
    const auto refused = withValue ? refusalOf(runOffThread([refuse]() -> int {
                                         refuse();
                                         return 0;
                                     }))
                                   : refusalOf(runOffThread(refuse));
    QVERIFY(refused);
    QCOMPARE(refused->message(), QStringLiteral("not today"));
    QCOMPARE(refused->code, 7);
}

void TestOffThread::voidJobIsDoneWhenTheAwaitEnds()
{
    QThread* ranOn = nullptr;
    test::runTask(runOffThread([&ranOn] {
        QThread::msleep(20);   // still running when the awaiter first suspends
        ranOn = QThread::currentThread();
    }));
    QVERIFY(ranOn);
    QVERIFY(ranOn != QThread::currentThread());
}

ZYV_TEST_MAIN(TestOffThread)
#include "tst_off_thread.moc"
