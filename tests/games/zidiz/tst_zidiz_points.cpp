// Zidiz's timed points and progression credit of a right first try.
#include "games/zidiz/zidiz_scoring.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

class TestZidizPoints : public QObject {
    Q_OBJECT

private slots:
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
        QCOMPARE(zidizTimedBasePoints(elapsed, 100), int64_t(play));
        QCOMPARE(zidizTimedBasePoints(elapsed, 25), int64_t(study));
        QCOMPARE(zidizTimedProgressionCredit(elapsed), credit);
    }
};

ZYV_QTEST_MAIN(TestZidizPoints)
#include "tst_zidiz_points.moc"
