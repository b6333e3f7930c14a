/*
 * Checks how a practice position moves through a passage: where a stored offset lands, how
 * listening time is estimated, which stretch becomes the segment to record, and how restart taps
 * and the practice clock react. The cases build their positions from verse durations in
 * milliseconds and a stored offset into the whole passage. Instants are passed in as offsets from
 * kT0, so no case waits for real time. Playing follows one path: beginPlay returns the start
 * position, storeLiveElapsed adds the time played, and setLandmarkSegmentForCurrentPosition turns
 * the result into a segment.
 */
#include "games/zuzedude/zuzedude_practice_position.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

namespace {

const UtcTime kT0 = UtcTime::fromMicros(1767225600000000);

} // namespace

class TestZuzedudePractice : public QObject {
    Q_OBJECT
private slots:
    void resumePlacement_data();
    void resumePlacement();
    void estimateAtTheSpeedThePlayerHonours_data();
    void estimateAtTheSpeedThePlayerHonours();
    void segmentFromLandmarkToStop();
    void playResumesBeforeTheLandmark();
    void restartTaps();
    void practiceClock();
};

void TestZuzedudePractice::resumePlacement_data()
{
    QTest::addColumn<QList<qint64>>("durations");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("verse");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("total");
    QTest::newRow("850 in the first verse") << QList<qint64>{2000, 3000} << qint64(850) << 0 << qint64(850) << qint64(850);
    QTest::newRow("850 into the second") << QList<qint64>{2000, 3000} << qint64(2850) << 1 << qint64(850) << qint64(2850);
    QTest::newRow("exactly a verse start") << QList<qint64>{2000, 3000} << qint64(2000) << 1 << qint64(0) << qint64(2000);
    QTest::newRow("past the end: from the start") << QList<qint64>{2000, 3000} << qint64(9000) << 0 << qint64(0)
                                                  << qint64(0);
    // An unknown length counts as 5000 ms when the stored position is placed.
    QTest::newRow("unknown durations") << QList<qint64>{0, 0} << qint64(850) << 0 << qint64(850) << qint64(850);
    // 5850 - 5000 leaves 850 in verse 1, and the total comes back as 5850, so placing and summing
    // must use the same assumed length.
    QTest::newRow("unknown: into the second") << QList<qint64>{0, 0} << qint64(5850) << 1 << qint64(850)
                                              << qint64(5850);
    QTest::newRow("negative: from the start") << QList<qint64>{2000, 3000} << qint64(-5) << 0 << qint64(0)
                                              << qint64(0);
    // With an empty list the verse index is still 0, so it does not prove that a verse exists.
    QTest::newRow("no verses") << QList<qint64>{} << qint64(850) << 0 << qint64(0) << qint64(0);
}

void TestZuzedudePractice::resumePlacement()
{
    QFETCH(QList<qint64>, durations);
    QFETCH(qint64, stored);
    QFETCH(int, verse);
    QFETCH(qint64, position);
    QFETCH(qint64, total);
    // qint64 and int64_t can be different types of the same width, so the list is copied element
    // by element.
    const ZuzedudePracticePosition p(QList<int64_t>(durations.begin(), durations.end()), stored);
    QCOMPARE(p.verseIndex(), verse);
    QCOMPARE(p.positionMs(), position);
    QCOMPARE(p.landmarkMs(), position);
    QCOMPARE(p.totalPositionMs(), total);
    QVERIFY(p.totalMs() >= 1);
}

void TestZuzedudePractice::estimateAtTheSpeedThePlayerHonours_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("afterFourSeconds");
    // MP3 verse audio plays at 1.0 whatever rate was asked for: the estimate follows what plays.
    QTest::newRow("slow asked, MP3 plays at 1.0") << qint64(10000) << 1.0 << qint64(4000);
    QTest::newRow("slow honoured") << qint64(10000) << 0.75 << qint64(3000);
    QTest::newRow("clamped to the verse") << qint64(2500) << 1.0 << qint64(2500);
    QTest::newRow("unknown duration runs on") << qint64(0) << 1.5 << qint64(6000);
}

void TestZuzedudePractice::estimateAtTheSpeedThePlayerHonours()
{
    QFETCH(qint64, duration);
    QFETCH(double, rate);
    QFETCH(qint64, afterFourSeconds);
    ZuzedudePracticePosition p({duration}, 0);
    QCOMPARE(p.beginPlay(false, kT0), 0);
    // The second call must not count the first second again: at 0.75 the steps are 750 + 2250 =
    // 3000. At rate 1.5 the stray 999 µs would add more than a millisecond if they were not
    // dropped.
    p.storeLiveElapsed(kT0.addMillis(1000), rate);
    p.storeLiveElapsed(kT0.addMicros(4000999), rate);   // whole milliseconds only
    QCOMPARE(p.positionMs(), afterFourSeconds);
    // The end counts as reached from 120 ms before a known duration; a verse of unknown length
    // never reports it.
    QCOMPARE(p.atCurrentVerseEnd(), duration > 0 && afterFourSeconds >= duration - 120);
}

void TestZuzedudePractice::segmentFromLandmarkToStop()
{
    ZuzedudePracticePosition p({6000, 5000}, 1850);   // landmark 1850: play starts at 1500
    QCOMPARE(p.beginPlay(false, kT0), 1500);
    p.storeLiveElapsed(kT0.addMillis(2500), 1.0);
    p.stopLiveClock();
    p.setLandmarkSegmentForCurrentPosition();
    // The segment starts at the landmark, not at the lead-in the player started from.
    QCOMPARE(p.recordingSegmentId(QStringLiteral("Gen"), 1, 1), QStringLiteral("Gen_1_1_1850_4000"));
    QVERIFY(p.readyToRecord());
    QCOMPARE(p.landmarkMs(), 4000);

    // The same segment rule without stopLiveClock: 1500 - 350 = 1150, and 2850 ms of play ends at
    // 4000.
    ZuzedudePracticePosition fresh({6000}, 1500);
    fresh.beginPlay(false, kT0);   // 1150
    fresh.storeLiveElapsed(kT0.addMillis(2850), 1.0);
    fresh.setLandmarkSegmentForCurrentPosition();
    QCOMPARE(fresh.recordingSegmentId(QStringLiteral("Gen"), 1, 1), QStringLiteral("Gen_1_1_1500_4000"));

    ZuzedudePracticePosition still({6000}, 0);
    still.setLandmarkSegmentForCurrentPosition();
    QVERIFY(!still.readyToRecord());   // an empty segment waits for nothing
    QCOMPARE(still.recordingSegmentId(QStringLiteral("Gen"), 1, 1), QStringLiteral("Gen_1_1_0_0"));
}

void TestZuzedudePractice::playResumesBeforeTheLandmark()
{
    // The 350 ms lead-in would give 200 - 350 = -150, which is held at 0.
    ZuzedudePracticePosition p({6000}, 200);
    QCOMPARE(p.beginPlay(false, kT0), 0);   // never before the verse's start
    // Passing true starts the verse over and moves the landmark to 0 as well; with false, play
    // would start at 4650.
    ZuzedudePracticePosition q({6000}, 5000);
    QCOMPARE(q.beginPlay(true, kT0), 0);
    QCOMPARE(q.landmarkMs(), 0);
}

void TestZuzedudePractice::restartTaps()
{
    // 4500 - 4000 puts the start 500 ms into the third verse.
    ZuzedudePracticePosition p({2000, 2000, 2000}, 4500);
    QCOMPARE(p.verseIndex(), 2);
    p.restartOrPreviousVerse(kT0);
    QCOMPARE(p.verseIndex(), 2);   // first tap: the verse's start
    QCOMPARE(p.positionMs(), 0);
    p.restartOrPreviousVerse(kT0.addMillis(400));
    QCOMPARE(p.verseIndex(), 1);   // within 520 ms: one verse back
    p.restartOrPreviousVerse(kT0.addMillis(1000));
    QCOMPARE(p.verseIndex(), 1);   // 600 ms later: the start again
    // Exactly 520 ms after the previous tap still counts as a double tap.
    p.restartOrPreviousVerse(kT0.addMillis(1520));
    QCOMPARE(p.verseIndex(), 0);
    p.restartOrPreviousVerse(kT0.addMillis(1600));
    QCOMPARE(p.verseIndex(), 0);   // nothing before the first verse
    QVERIFY(!p.canRestart());
    p.goToNextVerse();
    p.goToNextVerse();
    QVERIFY(!p.hasNextVerse());
    p.goToNextVerse();
    QCOMPARE(p.verseIndex(), 2);
    // A verse change forgets the last tap.
    p.restartOrPreviousVerse(kT0.addMillis(1700));
    // This tap comes only 100 ms after the previous one, so a remembered tap would have stepped
    // back to verse 1.
    QCOMPARE(p.verseIndex(), 2);
}

void TestZuzedudePractice::practiceClock()
{
    ZuzedudePracticePosition p({6000}, 0);
    QCOMPARE(p.consumePracticeActivityMs(kT0, true), 0);
    p.startPracticeActivity(kT0);
    p.startPracticeActivity(kT0.addMillis(500));   // a running clock keeps its start
    // With true the clock runs on from the moment consumed, so the next call returns only the 350
    // ms since then; with false it stops.
    QCOMPARE(p.consumePracticeActivityMs(kT0.addMillis(1000), true), 1000);
    QCOMPARE(p.consumePracticeActivityMs(kT0.addMillis(1350), false), 350);
    QCOMPARE(p.consumePracticeActivityMs(kT0.addMillis(9000), false), 0);   // stopped
}

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included after the
// class definition.
ZYV_TEST_MAIN(TestZuzedudePractice)
#include "tst_zuzedude_practice.moc"
