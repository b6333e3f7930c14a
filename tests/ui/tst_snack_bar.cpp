// The snack bar: its own durations, a message with an action that waits for the learner, dismissal
// and taking a message down, the queue of messages, withdrawing one shown or waiting, and where
// the bar sits.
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
    void queue();
    void withdraw();
    void keepsClear();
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
    bar.hide();
    bar.showMessage(QStringLiteral("Loading audio..."), 10s);
    QVERIFY(bar.remainingMs() > 9000);
    bar.hide();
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
    QCOMPARE(bar.currentText(), QStringLiteral("Copied."));   // first; the waiting one returns after it
    QCOMPARE(bar.waitingCount(), 1);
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

// Messages wait their turn: the shown one yields once it has been read, one of the same kind takes
// its place at once, the same text is not shown twice, and one that waits for the learner comes
// back after the others.
void TestSnackBar::queue()
{
    QWidget area;
    area.resize(500, 400);
    SnackBarHost bar(&area);
    area.show();
    QStringList shown;
    connect(&bar, &SnackBarHost::messageShown, &bar, [&shown](const QString& text) { shown << text; });
    bar.showMessage(QStringLiteral("Saved."));
    bar.showMessage(QStringLiteral("Copied."));
    QCOMPARE(bar.currentText(), QStringLiteral("Saved."));
    QCOMPARE(bar.waitingCount(), 1);
    QVERIFY(bar.remainingMs() <= SnackBarHost::kMinimumShownMs * 21 / 20);   // a coarse timer may run 5 % long
    bar.showMessage(QStringLiteral("Copied."));   // already waiting: not twice
    QCOMPARE(bar.waitingCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(bar.currentText(), QStringLiteral("Copied."), SnackBarHost::kMinimumShownMs + 1000);
    QVERIFY(bar.remainingMs() > 3000);   // its own full time
    QCOMPARE(bar.waitingCount(), 0);

    // The same kind replaces at once, shown or waiting.
    bar.showMessage(QStringLiteral("Loading audio..."), 10s, std::nullopt, QStringLiteral("audio"));
    bar.showMessage(QStringLiteral("Could not play audio."), 4s, std::nullopt, QStringLiteral("audio"));
    QCOMPARE(bar.currentText(), QStringLiteral("Copied."));
    bar.showMessage(QStringLiteral("No audio device."), 4s, std::nullopt, QStringLiteral("audio"));
    QCOMPARE(bar.waitingCount(), 1);
    bar.hide();
    QCOMPARE(bar.currentText(), QStringLiteral("No audio device."));
    bar.showMessage(QStringLiteral("Audio ready."), 4s, std::nullopt, QStringLiteral("audio"));
    QCOMPARE(bar.currentText(), QStringLiteral("Audio ready."));

    // A message that needs the learner stays until acted on; the next one comes first.
    bar.clear();
    bool retried = false;
    bar.showMessage(QStringLiteral("Could not sync."), 4s, SnackBarAction{QStringLiteral("Retry"), [&retried] { retried = true; }});
    bar.showMessage(QStringLiteral("Saved."), 40ms);
    QCOMPARE(bar.currentText(), QStringLiteral("Saved."));
    QTRY_COMPARE(bar.currentText(), QStringLiteral("Could not sync."));
    QTest::qWait(100);
    QCOMPARE(bar.actionLabel(), QStringLiteral("Retry"));
    QTest::mouseClick(child(bar, "snackBarAction"), Qt::LeftButton);
    QVERIFY(retried);
    QVERIFY(!bar.isShowing());
    QCOMPARE(shown, (QStringList{"Saved.", "Copied.", "No audio device.", "Audio ready.", "Could not sync.", "Saved.",
                                 "Could not sync."}));
}

// A caller takes back its own message by id or by kind, whether it shows or waits behind a newer
// one; an id that was replaced or already gone withdraws nothing else.
void TestSnackBar::withdraw()
{
    QWidget area;
    area.resize(500, 400);
    SnackBarHost bar(&area);
    area.show();
    const auto retry = bar.showMessage(QStringLiteral("Could not prepare."), -1ms,
                                       SnackBarAction{QStringLiteral("Retry"), [] {}});
    const auto newer = bar.showMessage(QStringLiteral("Checking..."), 10s);
    QCOMPARE(bar.currentText(), QStringLiteral("Checking..."));
    QCOMPARE(bar.waitingCount(), 1);
    bar.withdraw(retry);   // waiting behind the newer one
    QCOMPARE(bar.waitingCount(), 0);
    QCOMPARE(bar.currentText(), QStringLiteral("Checking..."));
    bar.withdraw(retry);   // gone: nothing else goes
    QCOMPARE(bar.currentText(), QStringLiteral("Checking..."));
    bar.withdraw(newer);   // shown
    QVERIFY(!bar.isShowing());

    const auto replaced = bar.showMessage(QStringLiteral("Loading audio..."), 10s, std::nullopt, QStringLiteral("audio"));
    bar.showMessage(QStringLiteral("Audio ready."), 10s, std::nullopt, QStringLiteral("audio"));
    bar.withdraw(replaced);
    QCOMPARE(bar.currentText(), QStringLiteral("Audio ready."));
    bar.showMessage(QStringLiteral("Saved."), 10s);
    bar.showMessage(QStringLiteral("Could not sync."), 10s, std::nullopt, QStringLiteral("sync"));
    QCOMPARE(bar.waitingCount(), 2);
    bar.withdrawKind(QStringLiteral("audio"));   // the shown one: the next follows
    QCOMPARE(bar.currentText(), QStringLiteral("Saved."));
    bar.withdrawKind(QStringLiteral("sync"));
    QCOMPARE(bar.waitingCount(), 0);
    bar.withdraw(0);
    QCOMPARE(bar.currentText(), QStringLiteral("Saved."));
}

// Above a bar docked at the bottom of the area; at the top when answer buttons fill the bottom.
void TestSnackBar::keepsClear()
{
    QWidget area;
    area.resize(600, 500);
    SnackBarHost bar(&area);
    auto* navigation = new QWidget(&area);
    navigation->setGeometry(0, 436, 600, 64);
    SnackBarHost::keepClear(navigation);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    bar.showMessage(QStringLiteral("Saved."));
    QVERIFY(bar.geometry().bottom() < navigation->geometry().top());
    auto* answers = new QWidget(&area);
    answers->setGeometry(24, 300, 552, 130);
    SnackBarHost::keepClear(answers);
    answers->show();
    QTRY_VERIFY(!bar.geometry().intersects(answers->geometry()));
    QVERIFY(bar.y() < answers->y());
    QVERIFY(!bar.geometry().intersects(navigation->geometry()));
    // Gone again: back at the bottom.
    answers->hide();
    QTRY_VERIFY(bar.geometry().bottom() > 400);
}

ZYV_TEST_MAIN(TestSnackBar)
#include "tst_snack_bar.moc"
