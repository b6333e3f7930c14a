// Zidiz's timed points and progression credit of a right first try, and the points a right answer
// earns in the game: a first try never less than an answer after a miss.
#include "games/zidiz/zidiz_game_play_screen.h"
#include "games/zidiz/zidiz_scoring.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

class TestZidizPoints : public QObject {
    Q_OBJECT

private slots:
    // The expected points fall in a straight line from the full base at 1000 ms to nothing at 4000
    // ms: at 1600 ms 2400 of the 3000 ms are left, so 100 gives 80 and 25 gives 20. The credit
    // loses at most a quarter over the same span: 1 - 600 / 3000 * 0.25 = 0.95 at 1600 ms, and it
    // stays at 0.75 from 4000 ms on.
    void timed_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("play");
        QTest::addColumn<int>("study");
        QTest::addColumn<double>("credit");
        QTest::newRow("800") << 800 << 100 << 25 << 1.0;
        QTest::newRow("1000") << 1000 << 100 << 25 << 1.0;
        QTest::newRow("1600") << 1600 << 80 << 20 << 0.95;
        QTest::newRow("2500, a half rounds up") << 2500 << 50 << 13 << 0.875;
        QTest::newRow("3000") << 3000 << 33 << 8 << 1.0 - 2000.0 / 3000.0 * 0.25;
        QTest::newRow("3985") << 3985 << 1 << 0 << 1.0 - 2985.0 / 3000.0 * 0.25;
        QTest::newRow("3999") << 3999 << 0 << 0 << 1.0 - 2999.0 / 3000.0 * 0.25;
        QTest::newRow("4200") << 4200 << 0 << 0 << 0.75;
    }
    void timed()
    {
        QFETCH(int, ms);
        QFETCH(int, play);
        QFETCH(int, study);
        QFETCH(double, credit);
        // Microseconds past the millisecond are dropped, never rounded up.
        const auto elapsed = std::chrono::microseconds(int64_t(ms) * 1000 + 999);
        // The extra 999 microseconds would show in the result if they counted: at 2500 ms a base
        // of 25 would give 12.49 and round to 12, not 13.
        QCOMPARE(zidizTimedBasePoints(elapsed, 100), int64_t(play));
        QCOMPARE(zidizTimedBasePoints(elapsed, 25), int64_t(study));
        QCOMPARE(zidizTimedProgressionCredit(elapsed), credit);
    }

    // The floor is 20 points in play and 8 in study. Study at 3.5 s would earn 25 * 500 / 3000,
    // rounded to 4, and is lifted to 8; play at 3 s keeps its timed 33.
    void firstTryFloor_data()
    {
        QTest::addColumn<bool>("study");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("firstTry");
        QTest::newRow("play, at once") << false << 500 << 100;
        QTest::newRow("play, 3 s") << false << 3000 << 33;
        QTest::newRow("play, 4 s: the after-miss points") << false << 4000 << 20;
        QTest::newRow("play, a minute") << false << 60000 << 20;
        QTest::newRow("study, 2.5 s") << true << 2500 << 13;
        QTest::newRow("study, 3.5 s: the after-miss points") << true << 3500 << 8;
    }
    void firstTryFloor()
    {
        QFETCH(bool, study);
        QFETCH(int, ms);
        QFETCH(int, firstTry);
        const RoundGamePolicy policy = zidizPolicy(study ? GamePlayMode::study : GamePlayMode::play);
        const auto elapsed = std::chrono::milliseconds(ms);
        const GameSession::Answer first = policy.rightAnswerPoints(true, elapsed);
        // Both calls get the same elapsed time, so only the first-try flag can make the two
        // answers differ.
        const GameSession::Answer afterMiss = policy.rightAnswerPoints(false, elapsed);
        QCOMPARE(first.basePoints, int64_t(firstTry));
        QVERIFY(first.basePoints >= afterMiss.basePoints);
        QVERIFY(first.allowStreakBonus);
    }
};

ZYV_QTEST_MAIN(TestZidizPoints)
#include "tst_zidiz_points.moc"
