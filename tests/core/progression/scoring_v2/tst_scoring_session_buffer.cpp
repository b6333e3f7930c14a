// Prompt timing, question keys, assist marks, probe deliveries and the local-progress write chain.
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace zyv;

// Qt Test passes column values through QVariant, so the optional must be a known metatype before
// it can be used in addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<int64_t>)

namespace {

// Runs a script of "op@clock" steps against a timing with a scripted clock.
ScoringTimingSample runScript(const QString& script)
{
    // The clock is shared between this function and the lambda held by the timing, so setting it
    // here changes what the timing reads at its next call.
    auto clock = std::make_shared<int64_t>(0);
    ScoringPromptTiming timing([clock] { return *clock; });
    std::optional<ScoringTimingSample> sample;
    for (const QString& step : script.split(',')) {
        // "block:overlay@3000" splits into "block:overlay" and "3000". The clock is moved before
        // the operation runs, so the operation sees its own time.
        const auto parts = step.split('@');
        *clock = parts[1].toLongLong();
        // The part before the colon is the operation and the rest its argument: "block:overlay"
        // gives "block" and "overlay", while "finish" gives an empty argument.
        const QString op = parts[0].section(':', 0, 0);
        const QString arg = parts[0].section(':', 1);
        if (op == "ready")
            timing.ready();
        else if (op == "block")
            timing.setBlocked(arg, true);
        else if (op == "unblock")
            timing.setBlocked(arg, false);
        else if (op == "assist")
            timing.assistance(arg);
        else if (op == "finish")
            sample = timing.finish(true);
        else if (op == "skip")
            sample = timing.finish(false);
    }
    // Each script must hold a finish or skip step, since the optional is read without a check.
    return *sample;
}

// The counter is passed as a pointer because the coroutine may outlive the call that made it; the
// int must live until the task is done.
QCoro::Task<> succeed(int* runs)
{
    ++*runs;
    co_return;
}

// Counts before it throws, so the failed run is included: one failure followed by one success
// leaves the counter at 2.
QCoro::Task<> failOnce(int* runs)
{
    if (++*runs == 1)
        throw std::runtime_error("disk full");
    co_return;
}

// Reads the flag through the pointer on every run, which lets a test repair the write between two
// passes.
QCoro::Task<> failWhile(const bool* broken, int* runs)
{
    ++*runs;
    if (*broken)
        throw std::runtime_error("disk full");
    co_return;
}

} // namespace

class TestScoringSessionBuffer : public QObject {
    Q_OBJECT

private slots:
    void timing_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<std::optional<int64_t>>("duration");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<bool>("assisted");
        using D = std::optional<int64_t>;

        // Without ready there is no start to count from, so the duration is absent, which is
        // different from a measured 0. The expected reasons are in alphabetical order, here and in
        // the rows below, whatever the order in which they arose.
        QTest::newRow("never ready") << "finish@10" << D() << QStringList{"clock_invalid", "loading"} << false;
        QTest::newRow("never ready, not answered") << "skip@10" << D() << QStringList{"clock_invalid", "interrupted", "loading"} << false;
        // The blocked stretch is cut out: 1000 to 3000 gives 2000 ms and 5000 to 6000 gives 1000
        // ms, together 3000.
        QTest::newRow("overlay in between") << "ready@1000,block:overlay@3000,unblock:overlay@5000,finish@6000" << D(3000)
                                            << QStringList{"overlay"} << false;
        // The blocker is still set at the finish, so no active stretch ever began. The duration is
        // 0 rather than absent because ready was called, and the clock is reported as invalid.
        QTest::newRow("blocked before ready") << "block:loading@0,ready@100,finish@400" << D(0)
                                              << QStringList{"clock_invalid", "loading"} << false;
        // Counting begins when the last blocker goes, not at ready: 1000 to 1500 gives 500 ms. The
        // loading reason stays although the blocker was lifted.
        QTest::newRow("blocked before ready, then cleared") << "block:loading@0,ready@100,unblock:loading@1000,finish@1500"
                                                            << D(500) << QStringList{"loading"} << false;
        // Time counts only while no blocker is set. Lifting the overlay at 300 changes nothing
        // because the background still blocks until 400, so the sum is 0 to 100 plus 400 to 500.
        QTest::newRow("two blockers overlap") << "ready@0,block:overlay@100,block:background@200,unblock:overlay@300,unblock:background@400,finish@500"
                                              << D(200) << QStringList{"background", "overlay"} << false;
        // The limit of 60,000 ms is inclusive; the next row is one past it and keeps its full
        // duration, with only a reason added.
        QTest::newRow("60,000 ms is valid") << "ready@0,finish@60000" << D(60000) << QStringList{} << false;
        QTest::newRow("60,001 ms is interrupted") << "ready@0,finish@60001" << D(60001) << QStringList{"interrupted"} << false;
        // The stretch from 1000 back to 400 is negative and adds nothing, but marks the clock
        // invalid. Counting then goes on from the unblock: 500 to 700 gives 200 ms.
        QTest::newRow("clock set back") << "ready@1000,block:overlay@400,unblock:overlay@500,finish@700" << D(200)
                                        << QStringList{"clock_invalid", "overlay"} << false;
        QTest::newRow("not answered") << "ready@0,skip@100" << D(100) << QStringList{"interrupted"} << false;
        // Assistance does not stop the clock. It sets the flag and adds its own reason to the
        // list.
        QTest::newRow("assisted") << "ready@0,assist:example_visit@10,finish@100" << D(100) << QStringList{"example_visit"} << true;
        // A second ready must not restart the count, which would give 50 here.
        QTest::newRow("ready twice counts from the first") << "ready@0,ready@50,finish@100" << D(100) << QStringList{} << false;
    }

    void timing()
    {
        QFETCH(QString, script);
        QFETCH(std::optional<int64_t>, duration);
        QFETCH(QStringList, reasons);
        QFETCH(bool, assisted);
        const ScoringTimingSample sample = runScript(script);
        QCOMPARE(sample.activeDurationMs, duration);
        QCOMPARE(sample.reasons, reasons);
        QCOMPARE(sample.assisted, assisted);
        // No script step states an input or device class, so both must stay at their defaults.
        QCOMPARE(sample.inputClass, QStringLiteral("unknown"));
        QCOMPARE(sample.deviceClass, QStringLiteral("unknown"));
    }

    void finishedTimingIsFinal()
    {
        int64_t clock = 0;
        ScoringPromptTiming timing([&clock] { return clock; });
        timing.ready();
        clock = 100;
        const ScoringTimingSample first = timing.finish(true);
        clock = 900;
        // After finish the sample is frozen. Without that, the second finish would read the clock
        // at 900, add the overlay reason and, being unanswered, count as interrupted.
        timing.setBlocked("overlay", true);
        timing.assistance("overlay");
        QCOMPARE(timing.finish(false), first);
        QCOMPARE(first.activeDurationMs, std::optional<int64_t>(100));
    }

    void questionKeysPerPair()
    {
        ScoringSessionBuffer buffer;
        const QString a0 = buffer.questionKey("round-1");
        // The second argument defaults to 0, and asking again for the same pair gives the same key
        // rather than a fresh one.
        QCOMPARE(buffer.questionKey("round-1", 0), a0);
        const QString a1 = buffer.questionKey("round-1", 1);
        QVERIFY(a1 != a0);
        QVERIFY(buffer.questionKey("round-2") != a0);
        QCOMPARE(a0.size(), 36);
        QVERIFY(buffer.sessionId() != a0 && buffer.sessionId().size() == 36);
        // Compares addresses: looking up by presentation and by key must reach one and the same
        // timing object, or marks made one way would be lost the other way.
        QCOMPARE(&buffer.timingForPresentation("round-1"), &buffer.timingFor(a0));
        QVERIFY(!buffer.hasPending());
        QCOMPARE(buffer.origin().source, PracticeSource::focus);
    }

    void assistMarksOpenAndLaterTimingsOnly()
    {
        ScoringSessionBuffer buffer;
        // This reference and the one named open are used again after the buffer has made further
        // timings, so the buffer must not move its timings when it adds one.
        ScoringPromptTiming& finished = buffer.timingForPresentation("card");
        finished.ready();
        const ScoringTimingSample before = finished.finish();
        ScoringPromptTiming& open = buffer.timingForPresentation("card", 2);
        buffer.assistPresentation("card", "overlay");
        // The mark goes to each timing of the presentation that is still open; a finished one
        // keeps the sample it gave before.
        QCOMPARE(finished.finish(), before);
        QVERIFY(open.assisted());
        // Created after the mark, yet it starts out assisted: the buffer remembers marks by
        // presentation, not just by existing timing.
        ScoringPromptTiming& later = buffer.timingForPresentation("card", 1);
        QVERIFY(later.assisted());
        // The overlay reason is inherited from the mark. The other two come from finishing without
        // ready.
        QCOMPARE(later.finish().reasons, (QStringList{"clock_invalid", "loading", "overlay"}));
        QVERIFY(!buffer.timingForPresentation("other card").assisted());
        // With no reason given, the mark is recorded as "example_visit".
        buffer.assistPresentation("card");
        QVERIFY(buffer.timingForPresentation("card", 3).finish().reasons.contains("example_visit"));
    }

    void probeDeliveryMustMatch_data()
    {
        QTest::addColumn<QString>("draw");
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<bool>("accepted");
        // The two draw ids agree, but the buffer has no draw stored under this key, so a draw that
        // claims an id is refused.
        QTest::newRow("draw id without a stored draw") << R"({"drawId":"d1"})" << R"({"drawId":"d1","questionId":"Q","sessionId":"S"})" << false;
        QTest::newRow("delivery of another draw") << R"({})" << R"({"drawId":"d2","questionId":"Q","sessionId":"S"})" << false;
        QTest::newRow("delivery of another question") << R"({})" << R"({"questionId":"X","sessionId":"S"})" << false;
        QTest::newRow("delivery of another session") << R"({})" << R"({"questionId":"Q","sessionId":"X"})" << false;
        // Question and session are enough for a draw without an id, and the extra receiptId does
        // not get in the way.
        QTest::newRow("matching") << R"({})" << R"({"questionId":"Q","sessionId":"S","receiptId":"r"})" << true;
    }

    void probeDeliveryMustMatch()
    {
        QFETCH(QString, draw);
        QFETCH(QString, delivery);
        QFETCH(bool, accepted);
        ScoringSessionBuffer buffer;
        const QString key = buffer.questionKey("p");
        auto fill = [&](QString text) {
            // Question and session ids exist only at run time, so the rows hold placeholders. They
            // are replaced together with their quotes, which leaves the capital letters in names
            // such as questionId alone.
            return json::parse(text.replace("\"Q\"", '"' + key + '"').replace("\"S\"", '"' + buffer.sessionId() + '"').toStdString());
        };
        QCOMPARE(buffer.attachProbeDelivery(key, fill(draw), fill(delivery)), accepted);
        QCOMPARE(buffer.probeDraws().contains(key), accepted);
        if (accepted) {
            // Comparing the encoded text also pins the key order and the number kinds of the
            // stored delivery.
            QCOMPARE(encodeScoringJson(buffer.probeDraws().value(key).at("delivery")), encodeScoringJson(fill(delivery)));
            // A draw that already has its delivery takes no second one.
            QVERIFY(!buffer.attachProbeDelivery(key, fill(draw), fill(delivery)));
        }
    }

    void focusResponsesKeepTheFirstValidOne_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("demand");
        QTest::addColumn<bool>("kept");
        QTest::newRow("demand 1") << "q" << 1.0 << true;
        QTest::newRow("demand 5") << "q" << 5.0 << true;
        QTest::newRow("demand below 1") << "q" << 0.99 << false;
        QTest::newRow("demand above 5") << "q" << 5.01 << false;
        // Ordered comparisons with NaN are false, so a check written only as "below 1 or above 5"
        // would let it in.
        QTest::newRow("demand not a number") << "q" << std::nan("") << false;
        QTest::newRow("empty key") << "" << 3.0 << false;
    }

    void focusResponsesKeepTheFirstValidOne()
    {
        QFETCH(QString, key);
        QFETCH(double, demand);
        QFETCH(bool, kept);
        ScoringSessionBuffer buffer;
        FocusPracticeResponses& log = buffer.focusResponses();
        QVERIFY(!log.completed() && log.responses().empty());
        const ScoreFieldKey field{BiblicalLanguage::greek, LanguageSkill::vocabulary};
        log.record(true, field, key, demand);
        QCOMPARE(log.responses().size(), size_t(kept ? 1 : 0));
        // Differs in verdict, field and demand but uses the same key, so a log that overwrote its
        // entry would show it below. When the first response was refused, this one's fate is not
        // checked.
        log.record(false, {BiblicalLanguage::hebrew, LanguageSkill::reading}, key, 2.0);
        if (kept) {
            QCOMPARE(log.responses().size(), size_t(1));
            QVERIFY(log.response(key)->correct);
            QVERIFY(log.response(key)->field == field);
        }
        // Completion closes the log: the next response is valid in itself and its key is new, so
        // only the completed state can refuse it.
        log.setCompleted(true);
        log.record(true, field, "after the end", 3.0);
        QVERIFY(!log.response("after the end"));
    }

    void localWritesFirstRegistrationWins()
    {
        ScoringSessionBuffer buffer;
        int first = 0;
        int second = 0;
        buffer.queueLocalProgress("deck:1", [&first] { return succeed(&first); });
        // The name identifies the write. A second function under the same name is dropped, even
        // though the first may already have finished.
        buffer.queueLocalProgress("deck:1", [&second] { return succeed(&second); });
        test::runTask(buffer.flushLocalProgress());
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
        QVERIFY(buffer.completedLocalWrites().contains("deck:1"));
    }

    void failedLocalWriteRunsAgainThenNever()
    {
        ScoringSessionBuffer buffer;
        int failing = 0;
        int other = 0;
        // Queueing starts a pass by itself, so the write runs before anyone flushes.
        buffer.queueLocalProgress("a", [&failing] { return failOnce(&failing); });
        buffer.queueLocalProgress("b", [&other] { return succeed(&other); });
        // The queued passes ran in order: the first failed on "a" and left "b" alone; the second ran both.
        test::runTask(buffer.flushLocalProgress());
        QCOMPARE(failing, 2);
        QCOMPARE(other, 1);
        // Both writes are completed by now, so another flush finds nothing to run and the counters
        // stand still.
        test::runTask(buffer.flushLocalProgress());
        QCOMPARE(failing, 2);
        QCOMPARE(other, 1);
    }

    void failedPassReachesItsAwaiter()
    {
        ScoringSessionBuffer buffer;
        bool broken = true;
        int runs = 0;
        buffer.queueLocalProgress("a", [&] { return failWhile(&broken, &runs); });
        QCOMPARE(runs, 1);   // the queued pass ran and kept its failure to itself
        // A flush that is awaited reports the failure to its caller, unlike the pass started by
        // queueing. The failed write stays registered, which is why it runs a second time here.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(buffer.flushLocalProgress()));
        QCOMPARE(runs, 2);
        broken = false;
        test::runTask(buffer.flushLocalProgress());
        QCOMPARE(runs, 3);
    }

    void guardStopsWritesUntilItPasses()
    {
        bool stale = true;
        ScoringSessionBuffer::Options options;
        // The guard throws to refuse. It captures the flag by reference, so the buffer's own copy
        // of the options still sees the later change to false.
        options.writeGuard = [&stale] {
            if (stale)
                throw StaleScoreSnapshot();
        };
        ScoringSessionBuffer buffer(options);
        int runs = 0;
        buffer.queueLocalProgress("a", [&runs] { return succeed(&runs); });
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, test::runTask(buffer.flushLocalProgress()));
        // Neither the queued pass nor the flush got as far as the write: the guard comes before
        // it, and a refusal must not mark the write as completed.
        QCOMPARE(runs, 0);
        QVERIFY(!buffer.completedLocalWrites().contains("a"));
        stale = false;
        // The refused write was kept, so it runs now without being queued again.
        test::runTask(buffer.flushLocalProgress());
        QCOMPARE(runs, 1);
    }
};

ZYV_TEST_MAIN(TestScoringSessionBuffer)
#include "tst_scoring_session_buffer.moc"
