/*
 * Checks that scrollIntoViewAt leaves a chosen row at a given fraction of the view's height, both
 * at once and animated, and that a later call wins over one still running. Each data row drives a
 * fresh column of 100 equal rows in a shown window, so the expected bar values are plain
 * arithmetic.
 */
#include "shared/widgets/scroll_into_view.h"
#include "support/frame_harness.h"
#include "support/test_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace zyv;
using namespace zyv::test;

class TestScrollIntoView : public QObject {
    Q_OBJECT
private slots:
    void placesTargetAtFraction_data();
    void placesTargetAtFraction();
};

void TestScrollIntoView::placesTargetAtFraction_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("expected");
    // Rows of 50 px in a 200 px view; the bar's range ends at 100 × 50 − 200 = 4,800.
    QTest::newRow("at once") << 40 << 0.25 << 0 << 40 * 50 - 50;
    // A quarter of the 200 px view is 50 px, so row 40, which starts at 2,000 px, needs the bar at
    // 1,950.
    QTest::newRow("animated") << 40 << 0.25 << 220 << 40 * 50 - 50;
    // Half the view above row 0 would put the bar at −100, so it stops at 0.
    QTest::newRow("clamped at the top") << 0 << 0.5 << 0 << 0;
    // Row 99 starts at 4,950 px, past the end of the range.
    QTest::newRow("clamped at the end") << 99 << 0.0 << 220 << 4800;
}

void TestScrollIntoView::placesTargetAtFraction()
{
    QFETCH(int, row);
    QFETCH(double, fraction);
    QFETCH(int, durationMs);
    QFETCH(int, expected);
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::vector<QWidget*> rows;
    for (int i = 0; i < 100; ++i) {
        auto* w = new QWidget(content);
        w->setFixedHeight(50);
        column->addWidget(w);
        rows.push_back(w);
    }
    area.setWidget(content);
    area.resize(300, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // The expected values hold only for a viewport of exactly 200 px.
    QCOMPARE(area.viewport()->height(), 200);
    scrollIntoViewAt(&area, rows[size_t(row)], fraction, std::chrono::milliseconds(durationMs));
    if (durationMs == 0)
        QCOMPARE(area.verticalScrollBar()->value(), expected);
    else
        QTRY_COMPARE(area.verticalScrollBar()->value(), expected);
    // A newer scroll takes over from one under way.
    scrollIntoViewAt(&area, rows[10], 0.0, std::chrono::milliseconds(500));
    scrollIntoViewAt(&area, rows[0], 0.0, std::chrono::milliseconds(0));
    QCOMPARE(area.verticalScrollBar()->value(), 0);
    QTest::qWait(0);
    QCOMPARE(area.verticalScrollBar()->value(), 0);
}

ZYV_QTEST_MAIN(TestScrollIntoView)
#include "tst_scroll_into_view.moc"
