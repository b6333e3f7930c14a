/*
 * Tests the two widgets that show reading history: the button with a long-press menu and the sheet
 * listing past stops. The button tests feed it targets taken from a real ReaderNavigationHistory,
 * then drive it through openMenu() or simulated mouse events and watch the callbacks. The sheet
 * tests build a branching history, open the sheet as a task and click a row, whose stop id comes
 * back as the task's result. Ids are handed out from 1 in visiting order, so the expected numbers
 * follow from the visits.
 */
#include "features/read/history/history_navigation_button.h"
#include "features/read/history/history_sheet.h"

#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>

using namespace zyv;

namespace {

ReaderLocation genesis(int chapter, int verse) { return {1, QStringLiteral("Genesis"), chapter, verse}; }

// Stop i lands on Genesis i:1 and gets id i. recentStops() returns the newest first, so
// targets(20) starts with id 20.
std::vector<VerseHistoryTarget> targets(int count)
{
    ReaderNavigationHistory h;
    for (int i = 1; i <= count; ++i)
        h.visit(genesis(i, 1));
    std::vector<VerseHistoryTarget> list;
    for (const auto* s : h.recentStops())
        list.push_back({s->id, *s});
    // The stop pointers refer to the local history, which ends here, so the list is filled from
    // the stops themselves.
    return list;
}

} // namespace

class TestHistorySheet : public QObject {
    Q_OBJECT

private slots:
    void menuListsAtMostFifteenStops()
    {
        QWidget window;
        auto* button = new HistoryNavigationButton(QStringLiteral("arrow_forward"),
                                                   QString::fromLatin1(kNoForwardDestinations), &window);
        std::optional<int64_t> chosen;
        button->setSelectAction([&](int64_t id) { chosen = id; });
        button->setPressAction([] {});
        button->setTargets(targets(20));
        window.show();
        // The tooltip counts all 20 targets, although the menu below is cut to 15.
        QCOMPARE(button->toolTip(), QStringLiteral("Forward (20 paths; long-press to choose)"));
        QMenu* menu = button->openMenu();
        QCOMPARE(menu->actions().size(), 15);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Genesis 20:1"));
        // Index 0 is stop 20, so index 1 must report id 19 through the select action.
        menu->actions().at(1)->trigger();
        QCOMPARE(chosen, std::optional<int64_t>(19));
    }

    // With no targets the menu still opens, holding one disabled entry with the message given to
    // the constructor.
    void emptyMenuAndDisabledButton()
    {
        QWidget window;
        auto* button = new HistoryNavigationButton(QStringLiteral("arrow_back"),
                                                   QString::fromLatin1(kNoEarlierDestinations), &window);
        window.show();
        QVERIFY(!button->isEnabled());   // no press action
        QCOMPARE(button->toolTip(), QStringLiteral("Back to destination"));
        QMenu* menu = button->openMenu();
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("No earlier destinations"));
        QVERIFY(!menu->actions().first()->isEnabled());
        menu->close();
    }

    void longPressOpensTheListWithoutPressing()
    {
        QWidget window;
        auto* button = new HistoryNavigationButton(QStringLiteral("arrow_back"),
                                                   QString::fromLatin1(kNoEarlierDestinations), &window);
        int presses = 0;
        button->setPressAction([&] { ++presses; });
        button->setTargets(targets(2));
        window.show();
        // The mouse events and the long-press wait need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A click presses and releases at once, too short for a long press, so it counts as a
        // press and leaves the menu closed.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(presses, 1);
        QVERIFY(!button->shownMenu());

        // The button stays down while waitUntil lets time pass, until the menu appears. The
        // release that follows must not run the press action, so presses stays at 1.
        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return button->shownMenu() != nullptr; }));
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(presses, 1);
        button->shownMenu()->close();
    }

    void sheetListsStopsNewestFirstAndReturnsTheChosenOne()
    {
        test::TestHome home;
        test::ShellHarness app;
        app.push(QStringLiteral("/"));
        ReaderNavigationHistory h;
        h.visit(genesis(1, 1));
        h.visit(genesis(2, 1));
        h.read(genesis(2, 5));
        // Going back to stop 1 before the next visit makes stop 3 a sibling of stop 2, so both
        // rows read "Alternate path".
        h.select(1);
        h.visit(genesis(3, 1));   // a second child of the first stop
        test::StartedTask<std::optional<int64_t>> open(HistorySheet::open(app.top(), h));
        QVERIFY(test::waitUntil([&] { return app.window.findChild<HistorySheet*>() != nullptr; }));
        // Closing may delete the sheet, so a QPointer is held. The last check accepts either a
        // deleted or a hidden sheet.
        QPointer<HistorySheet> sheet = app.window.findChild<HistorySheet*>();
        const auto rows = sheet->findChildren<QAbstractButton*>(QStringLiteral("historyRow"));
        QCOMPARE(rows.size(), 3);
        QStringList titles, subtitles;
        for (auto* row : rows) {
            titles << row->findChild<QLabel*>(QStringLiteral("historyRowTitle"))->text();
            auto* sub = row->findChild<QLabel*>(QStringLiteral("historyRowSubtitle"));
            // A row without a subtitle label counts as an empty subtitle, as expected for the
            // root.
            subtitles << (sub ? sub->text() : QString());
        }
        QCOMPARE(titles, (QStringList{"Genesis 3:1", "Genesis 2:5", "Genesis 1:1"}));
        // Stop 2 was opened at 2:1 and read on to 2:5: the title shows the position, the subtitle
        // the landing.
        QCOMPARE(subtitles, (QStringList{"Alternate path", "Opened at Genesis 2:1 · Alternate path", ""}));
        QVERIFY(rows.at(0)->property("current").toBool());
        QVERIFY(!rows.at(1)->property("current").toBool());
        QTest::mouseClick(rows.at(1), Qt::LeftButton);
        QCOMPARE(open.finish(), std::optional<int64_t>(2));
        QVERIFY(!sheet || !sheet->isVisible());
    }

    void emptySheet()
    {
        // The braces matter: with parentheses this line would declare a function instead of a
        // sheet.
        HistorySheet sheet{ReaderNavigationHistory()};
        auto* empty = sheet.findChild<QLabel*>(QStringLiteral("historyEmpty"));
        QVERIFY(empty);
        QCOMPARE(empty->text(), QStringLiteral("No destinations yet."));
        QCOMPARE(empty->maximumHeight(), HistorySheet::kEmptyHeight);
    }
};

ZYV_TEST_MAIN(TestHistorySheet)
#include "tst_history_sheet.moc"
