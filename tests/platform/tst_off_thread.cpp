#include "platform/async/off_thread.h"
#include "platform/errors/user_facing_error.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include "platform/async/spawn.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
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
    void largePaintsDoNotWaitForBusyJobs();
};

void TestOffThread::valueComesBackFromAPoolThread_data()
{
    QTest::addColumn<bool>("ownPool");
    QTest::newRow("background pool") << false;
    QTest::newRow("given pool") << true;
}

void TestOffThread::valueComesBackFromAPoolThread()
{
    QFETCH(bool, ownPool);
    QThreadPool pool;
    QThreadPool* const chosen = ownPool ? &pool : &backgroundPool();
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

void TestOffThread::largePaintsDoNotWaitForBusyJobs()
{
    // Qt's raster engine hands the parts of a large blended fill to its global pool and waits for
    // them. Jobs of ours taking every thread they may have must leave that pool free, or a frame
    // waits for them (here they would give up after ten seconds, and say so).
    QThreadPool& pool = backgroundPool();
    const int threads = pool.maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    std::atomic<int> gaveUp{0};
    for (int i = 0; i < threads; ++i)
        spawn(runOffThread([&started, &release, &gaveUp] {
                  started.release();
                  if (!release.tryAcquire(1, 10'000))
                      ++gaveUp;
              }),
              "held job");
    QVERIFY(started.tryAcquire(threads, 10'000));
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    {
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(20, 40, 60, 200));
    }
    release.release(threads);
    pool.waitForDone();
    QCOMPARE(gaveUp.load(), 0);
    QVERIFY(frame.pixelColor(640, 360) != QColor(Qt::white));
}

ZYV_TEST_MAIN(TestOffThread)
#include "tst_off_thread.moc"
