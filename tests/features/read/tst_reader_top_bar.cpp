/*
 * Checks the reader's top bar, its menu, and the verse links and text size sheets that the menu
 * opens. The simpler tests build a bar or sheet alone and feed it state, widths or settings
 * directly. The others use ReadShell, which starts the whole shell on its Read section and waits
 * for the first verse, because the menu's sheets open as routes. Menu entries are clicked with the
 * mouse, so a menu must be open before one is chosen, and results are read from the route names,
 * the clipboard, the snack bar and the settings.
 */
#include "features/read/reader_top_bar.h"

#include "app/shell/placeholder_page.h"
#include "core/links/app_link_resolver.h"
#include "features/read/read_feature.h"
#include "features/read/reader_text_size_sheet.h"
#include "features/read/verse_actions_sheet.h"
#include "features/read/verse_screen.h"
#include "platform/preferences/preferences.h"
#include "screens/display_settings_screen.h"
#include "settings/display_settings.h"
#include "settings/settings_section.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;

namespace tst_reader_top_bar {

namespace {

// Visits chapters 1 to count of Genesis in a real history, so the targets have genuine ids. The
// stops come back as pointers and are read while the history still exists. A count of 0 gives an
// empty list.
std::vector<VerseHistoryTarget> targets(int count)
{
    ReaderNavigationHistory h;
    for (int i = 1; i <= count; ++i)
        h.visit({1, QStringLiteral("Genesis"), i, 1});
    std::vector<VerseHistoryTarget> list;
    for (const auto* s : h.recentStops())
        list.push_back({s->id, *s});
    return list;
}

// Separators have no text, so they are written as "--" to let a test check their place too.
QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
}

// The text must match exactly. Returns null when there is no such entry, which choose() checks
// before it clicks.
QAction* menuItem(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Chooses a menu entry with the mouse, as the learner does (the menu closes).
void choose(QMenu* menu, const QString& text)
{
    // The menu must be showing, since the click goes to the middle of the entry's rectangle. A
    // failed check ends only this helper, not the test that called it.
    QAction* item = menuItem(menu, text);
    QVERIFY2(item, qPrintable(text));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// The shell over the fixture corpus, on the Read section, once its first verse is shown.
struct ReadShell {
    // Declared before the shell, so it is ready when the shell starts and goes away only after it.
    test::TestHome home;
    test::ShellHarness app{{}, QSize(900, 640), /*displaySettings=*/true};
    VerseScreen* screen = nullptr;

    ReadShell()
    {
        app.push(QStringLiteral("/"));
        auto* read = qobject_cast<ReadFeature*>(app.topShell()->sectionPage(AppSection::read));
        screen = read ? read->screen() : nullptr;
        QVERIFY(screen);
        // Verse Links and the reference in the bar depend on the current verse, so no test goes on
        // before there is one.
        QVERIFY(test::waitUntil([this] { return screen->isStarted() && screen->currentVerse(); }));
    }
    QString topName() { return app.navigator().top()->name(); }
    // Opens the menu on each call; use the returned pointer for one choice and call again for the
    // next.
    QMenu* menu() { return screen->topBar()->openMenu(); }
};

} // namespace

class TestReaderTopBar : public QObject {
    Q_OBJECT

private slots:
    void historyButtonsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        // The bar gives up the forward button first and the back button next. Forward appears at
        // exactly 380, as 379 still lacks it; back is missing at 331 and present at 340.
        QTest::newRow("331") << 331 << false << false;
        QTest::newRow("340") << 340 << true << false;
        QTest::newRow("379") << 379 << true << false;
        QTest::newRow("380") << 380 << true << true;
    }

    void historyButtonsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        test::TestHome home;
        ReaderTopBar bar(nullptr);
        bar.resize(width, 48);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Makes sure that the window really took the narrow width, without which the checks below
        // would say nothing about it.
        QCOMPARE(bar.width(), width);
        // No history has been set yet, so whether the buttons are visible depends on the width
        // alone.
        QCOMPARE(bar.backButton()->isVisible(), back);
        QCOMPARE(bar.forwardButton()->isVisible(), forward);
        // The title keeps the rest of the row, however narrow, and cuts the reference short.
        bar.setState(QStringLiteral("Genesis 1:1 in a reference far too long for any narrow bar (1:1)"), true, true,
                     targets(1), targets(1));
        // U+2026 is the ellipsis that ends a shortened reference.
        QVERIFY(bar.titleButton()->shownText().endsWith(QChar(0x2026)));
        QVERIFY(bar.titleButton()->geometry().right() < bar.lexiconButton()->geometry().left());
    }

    void forwardBadgeCountsSeveralPaths_data()
    {
        QTest::addColumn<int>("forwardTargets");
        QTest::addColumn<int>("badge");   // 0: none
        // A single way forward needs no number; the count starts with the second path.
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("two") << 2 << 2;
        QTest::newRow("three") << 3 << 3;
    }

    void forwardBadgeCountsSeveralPaths()
    {
        QFETCH(int, forwardTargets);
        QFETCH(int, badge);
        test::TestHome home;
        ReaderTopBar bar(nullptr);
        bar.setState(QStringLiteral("Gen 1:1"), true, true, targets(3), targets(forwardTargets));
        QCOMPARE(bar.forwardButton()->badgeCount().value_or(0), badge);
        // Three targets were given for back as well, so the missing badge is not due to an empty
        // history.
        QCOMPARE(bar.backButton()->badgeCount(), std::optional<int>());   // back never counts
    }

    void titleOpensThePickerAndButtonsRunTheirActions()
    {
        test::TestHome home;
        ReaderTopBar bar(nullptr);
        int back = 0, forward = 0, lexicon = 0;
        ReaderTopBar::Actions actions;
        actions.back = [&] { ++back; };
        actions.forward = [&] { ++forward; };
        actions.lexicon = [&] { ++lexicon; };
        bar.setActions(actions);
        // There is a step back but none forward, which disables the forward button.
        bar.setState(QStringLiteral("Gen 1:1"), true, false, targets(1), {});
        // At 500 both history buttons are visible, so the click on forward fails to run its action
        // only because the button is disabled.
        bar.resize(500, 48);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy picker(&bar, &ReaderTopBar::referencePickerRequested);
        QTest::mouseClick(bar.titleButton(), Qt::LeftButton);
        QCOMPARE(picker.count(), 1);
        QCOMPARE(bar.lexiconButton()->toolTip(), QStringLiteral("Lexicon"));
        QTest::mouseClick(bar.lexiconButton(), Qt::LeftButton);
        QTest::mouseClick(bar.backButton(), Qt::LeftButton);
        QTest::mouseClick(bar.forwardButton(), Qt::LeftButton);   // no forward step: disabled
        QCOMPARE(lexicon, 1);
        QCOMPARE(back, 1);
        QCOMPARE(forward, 0);

        // The audio button sits between the Lexicon button and the menu.
        auto* audio = new QToolButton;
        bar.setAudioButton(audio);
        QCOMPARE(audio->parentWidget(), &bar);
        // The positions are valid only after the layout has placed the new button.
        QTest::qWait(20);
        QVERIFY(audio->geometry().left() > bar.lexiconButton()->geometry().left());
        QVERIFY(audio->geometry().left() < bar.menuButton()->geometry().left());
    }

    void menuTogglesLinesForEveryScreen()
    {
        test::TestHome home;
        DisplaySettings settings;
        ReaderTopBar bar(&settings);
        bar.resize(500, 48);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.menuButton()->toolTip(), QStringLiteral("Reader menu"));
        QMenu* menu = bar.openMenu();
        QCOMPARE(menuTexts(menu), (QStringList{"Reading tutorial", "Transliteration", "Gloss", "Strong's",
                                               "Morphology", "--", "Font Size", "History", "Verse Links",
                                               "Settings"}));
        // Measured on History, one of the entries without a check mark.
        QCOMPARE(menu->actionGeometry(menuItem(menu, QStringLiteral("History"))).height(),
                 ReaderTopBar::kMenuItemHeight);
        for (const char* line : {"Transliteration", "Gloss", "Strong's", "Morphology"})
            QVERIFY(menuItem(menu, QString::fromLatin1(line))->isChecked());

        // Spies on the settings rather than the bar, since other screens learn of the change
        // through this signal. One click must give exactly one signal.
        QSignalSpy changed(&settings, &ChangeNotifier::changed);
        choose(menu, QStringLiteral("Gloss"));
        QVERIFY(!settings.showGloss());
        QCOMPARE(changed.count(), 1);
        // The choice is also written to the stored preferences at once, not only held in the
        // settings object.
        QCOMPARE(Preferences::shared().getBool(QStringLiteral("display.showGloss")), std::optional<bool>(false));
        QVERIFY(test::waitUntil([&] { return !bar.shownMenu(); }));

        // The first menu has closed, so a new one is opened; its check marks must come from the
        // changed settings. Morphology is still checked, so the click touched no other line.
        menu = bar.openMenu();
        QVERIFY(!menuItem(menu, QStringLiteral("Gloss"))->isChecked());
        QVERIFY(menuItem(menu, QStringLiteral("Morphology"))->isChecked());
        choose(menu, QStringLiteral("Gloss"));
        QVERIFY(settings.showGloss());
    }

    void verseLinksCopiesAndConfirms()
    {
        ReadShell r;
        QCOMPARE(r.screen->topBar()->referenceText(), QStringLiteral("Gen 1:1"));
        choose(r.menu(), QStringLiteral("Verse Links"));
        QVERIFY(test::waitUntil([&] { return r.topName() == VerseActionsSheet::kRouteName; }));
        auto* sheet = qobject_cast<VerseActionsSheet*>(r.app.top());
        QVERIFY(sheet);
        const auto& tiles = sheet->tiles();
        QCOMPARE(tiles.size(), size_t(3));
        QCOMPARE(tiles[0]->copyText(), QStringLiteral("zyv://verse/Gen/1/1"));
        QCOMPARE(tiles[1]->copyText(), QStringLiteral("Gen 1:1 בְּרֵאשִׁ֖ית בָּרָ֣א אֱלֹהִ֑ים אֵ֥ת הַשָּׁמַ֖יִם וְאֵ֥ת הָאָֽרֶץ׃"));
        QCOMPARE(tiles[2]->copyText(), QStringLiteral("Gen 1:1 In the beginning God created the heavens and the earth."));
        for (auto* tile : tiles)
            QVERIFY(tile->isEnabled());

        QTest::mouseClick(tiles[0], Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("zyv://verse/Gen/1/1"));
        QVERIFY(test::waitUntil([&] { return r.topName() != VerseActionsSheet::kRouteName; }));
        // The message is the tile's label plus "copied.", which gives "Copy In-App Verse Link
        // copied."
        QVERIFY(test::waitUntil([&] { return r.app.snackText() == QLatin1String("Copy In-App Verse Link copied."); }));

        // Closed without a copy: nothing is confirmed.
        r.app.component->snackBar().hide();
        choose(r.menu(), QStringLiteral("Verse Links"));
        QVERIFY(test::waitUntil([&] { return r.topName() == VerseActionsSheet::kRouteName; }));
        r.app.navigator().pop();
        // Gives a wrongly sent message time to appear before its absence is checked.
        QTest::qWait(20);
        QVERIFY(!r.app.component->snackBar().isShowing());
    }

    void tilesWithoutTextAreUnavailable()
    {
        test::TestHome home;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // Covers three kinds of input: a link with spaces and a line break around it, which is
        // trimmed, a verse of spaces only, and an empty one. The last two must both count as
        // unavailable.
        VerseActionsSheet sheet(QStringLiteral("  zyv://verse/Gen/1/1\n"), QStringLiteral("   "), QString());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const auto& tiles = sheet.tiles();
        QCOMPARE(tiles[0]->label(), QStringLiteral("Copy In-App Verse Link"));
        QCOMPARE(tiles[0]->copyText(), QStringLiteral("zyv://verse/Gen/1/1"));
        QVERIFY(tiles[0]->isEnabled());
        QCOMPARE(tiles[0]->subtitle(), QString());
        QCOMPARE(tiles[1]->label(), QStringLiteral("Copy QVL Verse"));
        QCOMPARE(tiles[1]->subtitle(), QStringLiteral("QVL verse unavailable."));
        QVERIFY(!tiles[1]->isEnabled());
        QCOMPARE(tiles[2]->label(), QStringLiteral("Copy English Verse"));
        QCOMPARE(tiles[2]->subtitle(), QStringLiteral("English verse unavailable."));
        QVERIFY(!tiles[2]->isEnabled());
        QTest::mouseClick(tiles[2], Qt::LeftButton);
        // The text set at the start is still there, so the click on the disabled tile copied
        // nothing.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void menuOpensTextSizeAndSettings()
    {
        ReadShell r;
        choose(r.menu(), QStringLiteral("Font Size"));
        QVERIFY(test::waitUntil([&] { return r.topName() == ReaderTextSizeSheet::kRouteName; }));
        auto* sizes = qobject_cast<ReaderTextSizeSheet*>(r.app.top());
        QVERIFY(sizes);
        // The settings object that the running shell shares, so a change made in the sheet shows
        // up here directly.
        auto& settings = r.app.services.get<DisplaySettings>();
        const double original = settings.originalSize();
        QTest::mouseClick(sizes->increaseButton(), Qt::LeftButton);
        QCOMPARE(settings.originalSize(), original + 1);
        // The sheet must be closed first, as the menu belongs to the page under it.
        r.app.navigator().pop();

        choose(r.menu(), QStringLiteral("Settings"));
        QVERIFY(test::waitUntil([&] { return r.topName() == routes::settings; }));
        auto* page = qobject_cast<DisplaySettingsScreen*>(r.app.top());
        QVERIFY(page);
        // The settings page opens at the Read section, not at its general start.
        QCOMPARE(page->section(), std::optional(SettingsSection::read));
    }

    void textSizeButtonsFollowTheLimits_data()
    {
        QTest::addColumn<QList<double>>("sizes");   // original, transliteration, gloss, Strong's, morphology
        QTest::addColumn<bool>("decrease");
        QTest::addColumn<bool>("increase");
        QTest::newRow("defaults") << QList<double>{28, 14, 14, 12, 12} << true << true;
        QTest::newRow("all at maximum") << QList<double>{42, 26, 26, 26, 26} << true << false;
        // Increase stays enabled while at least one line can still grow: here only the gloss at 25
        // is below its maximum of 26.
        QTest::newRow("original at maximum, one line below") << QList<double>{42, 26, 25, 26, 26} << true << true;
        QTest::newRow("all at minimum") << QList<double>{10, 10, 10, 10, 10} << false << true;
        // The same rule downwards: the morphology at 11 can still shrink to 10, so Decrease stays
        // enabled although the other four lines are at their minimum.
        QTest::newRow("one line above minimum") << QList<double>{10, 10, 10, 10, 11} << true << true;
    }

    void textSizeButtonsFollowTheLimits()
    {
        QFETCH(QList<double>, sizes);
        QFETCH(bool, decrease);
        QFETCH(bool, increase);
        test::TestHome home;
        DisplaySettings settings;
        // Must stay in the order of the sizes in the rows above, since both are read with the same
        // index.
        const char* names[] = {"original", "transliteration", "gloss", "strongs", "morphology"};
        for (int i = 0; i < 5; ++i)
            settings.setSize(QString::fromLatin1(names[i]), sizes[i]);
        ReaderTextSizeSheet sheet(settings);
        QCOMPARE(sheet.decreaseButton()->text(), QStringLiteral("Decrease reader text"));
        QCOMPARE(sheet.increaseButton()->text(), QStringLiteral("Increase reader text"));
        QCOMPARE(sheet.decreaseButton()->isEnabled(), decrease);
        QCOMPARE(sheet.increaseButton()->isEnabled(), increase);
    }

    void textSizeStepsEveryLineAndRedraws()
    {
        test::TestHome home;
        DisplaySettings settings;
        // Every line starts one step below its maximum, 41 of 42 and 25 of 26, so a single click
        // brings them all to the limit.
        settings.setSize(QStringLiteral("original"), 41);
        for (const char* name : {"transliteration", "gloss", "strongs", "morphology"})
            settings.setSize(QString::fromLatin1(name), 25);
        ReaderTextSizeSheet sheet(settings);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::mouseClick(sheet.increaseButton(), Qt::LeftButton);
        QCOMPARE(settings.originalSize(), 42.0);
        QCOMPARE(settings.morphologySize(), 26.0);
        // The open sheet updates its buttons after each step. Increase goes off at 42 and 26, and
        // comes back after one step down to 41 and 25.
        QVERIFY(!sheet.increaseButton()->isEnabled());
        QTest::mouseClick(sheet.decreaseButton(), Qt::LeftButton);
        QCOMPARE(settings.originalSize(), 41.0);
        QCOMPARE(settings.glossSize(), 25.0);
        QVERIFY(sheet.increaseButton()->isEnabled());
    }

    // Pictures for a look, light and dark, when ZYV_TEST_SHOTS names a folder.
    void shots()
    {
        ReadShell r;
        // The check keeps the first page from being popped when no sheet is open.
        const auto pop = [&] {
            if (r.app.navigator().canPop())
                r.app.navigator().pop();
        };
        // Takes one function that brings the view up and one that puts it away again. The menu is
        // not a route, so it is closed directly and not through pop.
        test::saveThemeShots(r.app, QStringLiteral("reader-menu"), [&] { r.menu(); },
                             [&] { r.screen->topBar()->shownMenu()->close(); });
        // Runs the action directly, without opening the menu, so that only the sheet lies over the
        // page in the picture.
        test::saveThemeShots(r.app, QStringLiteral("verse-actions"),
                             [&] { r.screen->topBar()->runMenuAction(ReaderMenuAction::verseLinks); }, pop);
        test::saveThemeShots(r.app, QStringLiteral("reader-text-size"),
                             [&] { r.screen->topBar()->runMenuAction(ReaderMenuAction::fontSize); }, pop);
    }
};

ZYV_TEST_MAIN(TestReaderTopBar)
} // namespace tst_reader_top_bar
#include "tst_reader_top_bar.moc"
