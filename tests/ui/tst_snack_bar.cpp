// The snack bar: its own durations, a message with an action that waits for the learner, dismissal
// and taking a message down.
#include "ui/snack_bar.h"

#include "support/test_home.h"

#include <QToolButton>
#include <QTest>

using namespace zyv;
using namespace std::chrono_literals;

class TestSnackBar : public QObject {
    Q_OBJECT
private slots:
    void durations();
    void action();
    void hide();
    void shownBeforeItsWindow();
};

namespace {
QToolButton* child(SnackBarHost& bar, const char* name) { return bar.findChild<QToolButton*>(QLatin1String(name)); }
} // namespace

void TestSnackBar::durations()
{
    QWidget area;
    area.resize(500, 400);
    SnackBarHost bar(&area);
    area.show();
    bar.showMessage(QStringLiteral("Saved."));
    // 4 s; a coarse timer may run up to 5 % long.
    QVERIFY(bar.remainingMs() > SnackBarHost::kDisplayMs - 1000);
    QVERIFY(bar.remainingMs() <= SnackBarHost::kDisplayMs * 21 / 20);
    bar.showMessage(QStringLiteral("Loading audio..."), 10s);
    QVERIFY(bar.remainingMs() > 9000);
    bar.showMessage(QStringLiteral("Gone soon."), 40ms);
    QCOMPARE(bar.currentText(), QStringLiteral("Gone soon."));
    QTRY_VERIFY(!bar.isShowing());
}

// A message shown while its window is still hidden (a notice at start-up) sits at the bottom of
// the area once the window shows at its real size.
void TestSnackBar::shownBeforeItsWindow()
{
    QWidget area;
    SnackBarHost bar(&area);
    bar.showMessage(QStringLiteral("Some settings could not be read and were reset."));
    area.resize(500, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QTRY_VERIFY(bar.isShowing());
    QCOMPARE(bar.geometry().bottom(), 400 - 16 - 1);
    QCOMPARE(bar.x() * 2 + bar.width(), 500);   // centred
}

void TestSnackBar::action()
{
    QWidget area;
    area.resize(500, 400);
    SnackBarHost bar(&area);
    area.show();
    int pressed = 0;
    bar.showMessage(QStringLiteral("No audio."), 40ms, SnackBarAction{QStringLiteral("Save & Go"), [&pressed] { ++pressed; }});
    QCOMPARE(bar.actionLabel(), QStringLiteral("Save & Go"));
    QCOMPARE(bar.remainingMs(), -1);
    QTest::qWait(100);
    QVERIFY(bar.isShowing());   // an action waits for the learner, whatever the duration
    QTest::mouseClick(child(bar, "snackBarAction"), Qt::LeftButton);
    QCOMPARE(pressed, 1);
    QVERIFY(!bar.isShowing());

    // Dismissed: the action is not called. A plain message after it has no action and times out.
    bar.showMessage(QStringLiteral("No audio."), 4s, SnackBarAction{QStringLiteral("Go"), [&pressed] { ++pressed; }});
    QTest::mouseClick(child(bar, "snackBarDismiss"), Qt::LeftButton);
    QVERIFY(!bar.isShowing());
    bar.showMessage(QStringLiteral("No audio."), 4s, SnackBarAction{QStringLiteral("Go"), [&pressed] { ++pressed; }});
    bar.showMessage(QStringLiteral("Copied."));
    QVERIFY(bar.actionLabel().isEmpty());
    QVERIFY(!child(bar, "snackBarAction")->isVisibleTo(&bar));
    QVERIFY(bar.remainingMs() > 0);
    QCOMPARE(pressed, 1);
}

void TestSnackBar::hide()
{
    QWidget area;
    area.resize(500, 400);
    SnackBarHost bar(&area);
    area.show();
    bar.showMessage(QStringLiteral("Saved."));
    bar.hide();
    QVERIFY(!bar.isShowing());
    QVERIFY(bar.currentText().isEmpty());
    QCOMPARE(bar.remainingMs(), -1);
    SnackBarHost::show(&area, QStringLiteral("Shown through the window."));
    QCOMPARE(bar.currentText(), QStringLiteral("Shown through the window."));
}

ZYV_TEST_MAIN(TestSnackBar)
#include "tst_snack_bar.moc"
