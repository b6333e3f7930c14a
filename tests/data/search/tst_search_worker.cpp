/*
 * Runs jobs through runSearchWorker and checks, from the test thread, how a call ends: with a
 * value, a time-out, a cancellation or the job's own failure. The job and its input go in
 * together, runTask waits for the outcome, and failure turns the expected exception into text that
 * can be compared. Jobs that run on after their call has failed report through a shared Probe.
 * Elapsed time is part of the result, so many cases set bounds on it as well as comparing the
 * message.
 */
#include "data/search/search_worker.h"
#include "data/search/term_matching.h"
#include "models/search_types.h"
#include "platform/sqlite/database.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace zyv;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

// What a job did, seen from the test thread.
struct Probe {
    // The flags are atomic because the job writes them while the test thread reads them. The probe
    // is held by shared_ptr so that a job still running after its call has failed keeps a valid
    // object to write to.
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

// Loops until asked to stop, checking its token as the matchers do before each row.
int endlessJob(const std::shared_ptr<Probe>& probe, std::stop_token stop)
{
    probe->started = true;
    while (!stop.stop_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached only once the stop request has been seen, so a true value proves that the job left
    // its loop.
    probe->finished = true;
    return 0;
}

// Returns the message of the Error that the call throws. An exception of an unrelated type is not
// caught here and fails the test, so the template argument checks the type as well. A call that
// throws nothing gives the placeholder, which then shows up in the failed comparison.
template <typename Error>
QString failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

class TestSearchWorker : public QObject {
    Q_OBJECT

private slots:
    void answersWithTheResult()
    {
        const int sum = runTask(runSearchWorker(
            nullptr, [](const std::vector<int>& in, std::stop_token) { return in[0] + in[1]; }, std::vector<int>{2, 3}));
        QCOMPARE(sum, 5);
    }

    void endlessJobTimesOut()
    {
        auto probe = std::make_shared<Probe>();
        SearchTask task;
        QElapsedTimer clock;
        clock.start();
        const QString text = failure<SearchFormatError>([&] {
            // The lambda captures nothing from this frame; the probe reaches the job as its input
            // argument.
            runTask(runSearchWorker(&task, [](const std::shared_ptr<Probe>& p, std::stop_token stop) { return endlessJob(p, stop); },
                                    probe));
        });
        QCOMPARE(text, QStringLiteral("This search pattern took too long. Simplify it or narrow the search scope."));
        // The lower bound catches a call that gives up too early, the upper one a call that keeps
        // waiting for a job that would not end by itself.
        QVERIFY2(clock.elapsed() >= 2900 && clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
        // The call may fail before the job has noticed the stop request, so the flag is polled for
        // up to 500 ms instead of being read once.
        QVERIFY(waitUntil([&] { return probe->finished.load(); }, std::chrono::milliseconds(500)));
        QVERIFY(!task.isCancelled());   // a time-out is not a cancellation of the search
    }

    void cancelEndsTheCallAtOnce()
    {
        auto probe = std::make_shared<Probe>();
        SearchTask task;
        // A single-shot timer needs a running event loop, so the cancel arrives while runTask is
        // waiting.
        QTimer::singleShot(100, &task, &SearchTask::cancel);
        QElapsedTimer clock;
        clock.start();
        const QString text = failure<SearchStateError>([&] {
            runTask(runSearchWorker(&task, [](const std::shared_ptr<Probe>& p, std::stop_token stop) { return endlessJob(p, stop); },
                                    probe));
        });
        QCOMPARE(text, QStringLiteral("Search cancelled"));
        // The bound lies far below the 2900 ms that endlessJobTimesOut sets as the shortest wait,
        // so a time-out cannot pass for a cancellation.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(waitUntil([&] { return probe->finished.load(); }, std::chrono::milliseconds(500)));
    }

    void cancelledTaskStartsNoJob()
    {
        auto probe = std::make_shared<Probe>();
        SearchTask task;
        int emitted = 0;
        connect(&task, &SearchTask::cancelled, this, [&] { ++emitted; });
        task.cancel();
        task.cancel();   // once is final; the second does nothing
        QCOMPARE(emitted, 1);
        QCOMPARE(failure<SearchStateError>([&] { task.check(); }), QStringLiteral("Search cancelled"));
        QCOMPARE(failure<SearchStateError>([&] {
                     runTask(runSearchWorker(
                         &task, [](const std::shared_ptr<Probe>& p, std::stop_token stop) { return endlessJob(p, stop); }, probe));
                 }),
                 QStringLiteral("Search cancelled"));
        // Gives a wrongly started job time to set its flag; without the wait the next check could
        // pass merely because the job had not run yet.
        QTest::qWait(50);
        QVERIFY(!probe->started);
    }

    void jobFailureKeepsItsText()
    {
        const QString text = failure<SearchFormatError>([] {
            runTask(runSearchWorker(
                nullptr, [](const int&, std::stop_token) -> int { throw std::runtime_error("bad row 7"); }, 0));
        });
        QCOMPARE(text, QStringLiteral("bad row 7"));
        // Here the job throws the expected type itself, and the non-ASCII letters would show any
        // loss of characters on the way to the caller.
        const QString own = failure<SearchFormatError>([] {
            runTask(runSearchWorker(
                nullptr, [](const int&, std::stop_token) -> int { throw SearchFormatError(QStringLiteral("Ünïcode text")); }, 0));
        });
        QCOMPARE(own, QStringLiteral("Ünïcode text"));
    }

    void nextCallIsNotDelayedByAStoppingJob()
    {
        // A job that needs a while to reach its next check must not hold the following call.
        SearchTask first;
        QTimer::singleShot(20, &first, &SearchTask::cancel);
        failure<SearchStateError>([&] {
            // This job ignores its token. The cancel comes after about 20 ms, so roughly 780 ms of
            // sleep are left when the next call starts.
            runTask(runSearchWorker(&first, [](const int&, std::stop_token) {
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                return 0;
            }, 0));
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runTask(runSearchWorker(nullptr, [](const int& x, std::stop_token) { return x * 2; }, 21)), 42);
        // A call queued behind the sleeping job would need about 780 ms, so staying under 600 ms
        // shows that it did not wait for it.
        QVERIFY2(clock.elapsed() < 600, qPrintable(QString::number(clock.elapsed())));
    }

    void runawayRegexOverRealVerses()
    {
        const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        if (!QFileInfo(path).isFile())
            QSKIP("real corpus not built: run scripts/build-corpus");
        auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
        std::vector<sql::Row> rows = db->query(QStringLiteral(
            "SELECT verse_id, corpus_id, web_text, kjv_text, original_text, normalized_web, normalized_kjv, "
            "normalized_original FROM bible_verses WHERE corpus_id = 1 ORDER BY verse_id LIMIT 1000"));
        QCOMPARE(rows.size(), size_t(1000));

        BibleSearchOptions options;
        options.patternMode = BibleSearchPatternMode::regex;
        struct Input {
            std::vector<sql::Row> rows;
            BibleSearchOptions options;
        };
        SearchTask task;
        QElapsedTimer clock;
        clock.start();
        const QString text = failure<SearchFormatError>([&] {
            runTask(runSearchWorker(
                &task,
                [](const Input& in, std::stop_token stop) {
                    // The context is built inside the job, so it is used only where the job runs.
                    TermMatchContext ctx(in.options);
                    int hits = 0;
                    for (const auto& row : in.rows) {
                        // This check falls between rows and cannot interrupt a match already under
                        // way on one row.
                        if (stop.stop_requested())
                            break;
                        // The nested repeats can split one run of letters in many ways: "abc" can
                        // be taken as abc, ab+c, a+bc or a+b+c. Where no digit follows,
                        // backtracking may try them all, and their number doubles with each
                        // further letter.
                        hits += verseBooleanTermTest(ctx, row, VerseSearchField::english, QStringLiteral("(\\w+\\s?)+\\d"));
                    }
                    return hits;
                },
                Input{std::move(rows), options}));
        });
        QCOMPARE(text, QStringLiteral("This search pattern took too long. Simplify it or narrow the search scope."));
        // The text is that of a time-out, but it has to arrive long before the 2900 ms seen in
        // endlessJobTimesOut, so the job must fail through the matching itself and not through the
        // clock.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

ZYV_TEST_MAIN(TestSearchWorker)
#include "tst_search_worker.moc"
