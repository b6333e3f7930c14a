// The wheel over a page: a combo box or spin box it passes over stays as it is (and the page
// scrolls) until the field has focus; a row that scrolls only sideways hands a vertical wheel to
// its page.
#include "ui/app_style.h"
#include "support/test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace zyv;

namespace {

// A tall page in a scroll area: a combo box, a spin box, a row of wide tiles, then filler.
struct WheelPage {
    QScrollArea page;
    QComboBox* combo = nullptr;
    QSpinBox* spin = nullptr;
    QScrollArea* row = nullptr;

    WheelPage()
    {
        AppStyle::install();
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("Learner"), QStringLiteral("Moderator"), QStringLiteral("Owner/Admin")});
        spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        row = new QScrollArea;
        row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* tiles = new QWidget;
        auto* tileRow = new QHBoxLayout(tiles);
        for (int i = 0; i < 12; ++i) {
            auto* tile = new QWidget;
            tile->setFixedSize(200, 80);
            tileRow->addWidget(tile);
        }
        row->setWidget(tiles);
        row->setFixedHeight(120);
        column->addWidget(combo);
        column->addWidget(spin);
        column->addWidget(row);
        auto* filler = new QWidget;
        filler->setFixedHeight(2000);
        column->addWidget(filler);
        page.setWidget(content);
        page.setWidgetResizable(true);
        page.resize(600, 400);
        page.show();
        (void)QTest::qWaitForWindowExposed(&page);
        page.activateWindow();
        // As on a page the learner scrolls: no field has focus yet.
        page.setFocus();
    }

    int scrolled() const { return page.verticalScrollBar()->value(); }
};

// One notch down over `target`, delivered as the window system delivers it.
void wheelDown(QWidget* target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestWheelRule : public QObject {
    Q_OBJECT

private slots:
    void fieldsTakeTheWheelOnlyWithFocus()
    {
        WheelPage p;
        QVERIFY(p.combo->focusPolicy() != Qt::WheelFocus);
        wheelDown(p.combo);
        QCOMPARE(p.combo->currentIndex(), 0);
        QVERIFY(!p.combo->hasFocus());
        QVERIFY(p.scrolled() > 0);
        const int after = p.scrolled();
        wheelDown(p.spin);
        QCOMPARE(p.spin->value(), 50);
        QVERIFY(p.scrolled() > after);
        // Once focused (a click, the keyboard), the wheel changes the field and not the page.
        p.page.verticalScrollBar()->setValue(0);
        p.combo->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return p.combo->hasFocus(); }));
        wheelDown(p.combo);
        QCOMPARE(p.combo->currentIndex(), 1);
        QCOMPARE(p.scrolled(), 0);
    }

    void aSidewaysRowPassesAVerticalWheelToItsPage()
    {
        WheelPage p;
        QVERIFY(p.row->horizontalScrollBar()->maximum() > 0);
        wheelDown(p.row->viewport());
        QCOMPARE(p.row->horizontalScrollBar()->value(), 0);
        QVERIFY(p.scrolled() > 0);
        // A sideways wheel (a touchpad's) still scrolls the row.
        const QPointF at(10, 10);
        QWheelEvent sideways(at, p.row->viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p.row->viewport(), &sideways);
        QVERIFY(p.row->horizontalScrollBar()->value() > 0);
    }
};

ZYV_TEST_MAIN(TestWheelRule)
#include "tst_wheel_rule.moc"
