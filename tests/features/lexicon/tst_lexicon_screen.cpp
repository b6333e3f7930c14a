/*
 * Exercises the lexicon screen from the outside: a test pushes a route into a shell harness, takes
 * the top page as the screen, drives its state or clicks its widgets, and checks what the widgets
 * and the route stack then show. Searches started through the state are run to their end with
 * runTask, while the effects of links and clicks that arrive on later event loop passes are polled
 * with waitUntil. Two tests need no shell and build a button or a progress indicator on its own.
 * The harness is a local of the test that uses it, so no screen object is shared between tests.
 */
#include "features/lexicon/lexicon_screen.h"
#include "shared/widgets/app_html_browser.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "features/lexicon/lexicon_details.h"
#include "features/lexicon/lexicon_search_chips.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/forms_explorer_button.h"
#include "shared/widgets/lexicon_entry_actions.h"
#include "shared/widgets/map_pin_button.h"
#include "widgets/morph_code_tooltip.h"
#include "shared/widgets/app_link_text.h"
#include "shared/widgets/chip_button.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace zyv;

namespace {

// Finds a chip by its exact text, or gives null. Look a chip up again for each click instead of
// keeping the pointer, since a click can rebuild the row and replace the chip.
ChipButton* chipNamed(QWidget* root, const QString& label)
{
    QCoreApplication::processEvents();   // rebuilt chips show on the next pass, replaced ones go
    // isVisibleTo(root) ignores whether root itself is on screen, so a chip counts as soon as
    // nothing between it and root hides it. A hidden chip with the same label is passed over.
    for (auto* chip : root->findChildren<ChipButton*>())
        if (chip->text() == label && chip->isVisibleTo(root))
            return chip;
    return nullptr;
}

// The text has to match in full, and a mnemonic ampersand would be part of it. Hidden buttons
// match too, so pass the dialog's own content and not a wider widget.
QPushButton* dialogButton(QWidget* dialog, const QString& label)
{
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == label)
            return b;
    return nullptr;
}

// The Lexicon screen after a search in one mode.
LexiconScreen* searched(test::ShellHarness& app, LexiconSearchMode mode, const QString& text)
{
    // The route has to be pushed first, because the screen is taken from the top of the stack. The
    // search comes last so that it runs with the mode and the text in place, and runTask returns
    // only when it is finished, so callers can read the rows at once.
    app.push(QStringLiteral("/lexicon"));
    auto* screen = qobject_cast<LexiconScreen*>(app.top());
    screen->state().setMode(mode);
    screen->state().setText(text);
    test::runTask(screen->state().search());
    return screen;
}

// An empty stack gives an empty name, so waits can poll this while routes come and go without a
// null check.
QString topRouteName(test::ShellHarness& app) { return app.navigator().top() ? app.navigator().top()->name() : QString(); }

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. QVERIFY and QCOMPARE leave the enclosing function with a plain return,
// which is why they stand in the void slots and not in the helpers above that return a value.
class TestLexiconScreen : public QObject {
    Q_OBJECT

private slots:
    // Opens one entry by link and walks down its detail pane: the action buttons, the morphology
    // line, then the form tiles, ending with a jump to the reader.
    void entryDetailComponents()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("zyv://strongs/H430"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        // Both halves are needed: not searching alone would also hold for a search that ended
        // without rows, and the detail checks below need an entry to show.
        QVERIFY(test::waitUntil([&] { return !screen->state().searching() && screen->state().rowCount() > 0; }));
        QWidget* detail = screen->detailWidget();
        auto* actions = detail->findChild<LexiconEntryActions*>();
        QVERIFY(actions);
        QVERIFY(actions->formsButton() && actions->formsButton()->isEnabled());
        auto* add = actions->findChild<AddToVocabDeckButton*>();
        QVERIFY(add);
        QVERIFY(add->isEnabled());
        QCOMPARE(add->toolTip(), QStringLiteral("Add to vocabulary deck"));
        // The deck key comes from the entry found and not from the link, so it is compared with
        // the entry's dstr, which may be longer than H430.
        QCOMPARE(add->candidate()->strongsKey, screen->state().entries()[0].dstr);
        QCOMPARE(add->candidate()->source, VocabDeckCandidateSource::lexicon);
        // The morphology line explains its code.
        auto* morph = detail->findChild<QLabel*>(QStringLiteral("lexiconMorphologyLine"));
        QVERIFY(morph);
        // The tooltip is a widget wrapped around the label, so it is found as the label's parent.
        // With no parent the cast gives null and the check fails.
        QVERIFY(qobject_cast<MorphCodeTooltip*>(morph->parentWidget()));
        // While the forms load the section says so; then a tile per form, chips only once expanded.
        QVERIFY(test::waitUntil([&] { return detail->findChild<LexiconFormTile*>() != nullptr; }));
        // Checked only after a tile has appeared, because the indicator may rightly be there while
        // the forms are loading.
        QVERIFY(!detail->findChild<LabeledLinearProgressIndicator*>());
        auto* tile = detail->findChild<LexiconFormTile*>();
        QVERIFY(tile->subtitle().endsWith(QStringLiteral(" refs")));
        QVERIFY(tile->chipLabels().isEmpty());
        // The tile starts collapsed with no chip labels at all, and a click on its header fills
        // them in before the next line runs, so no wait is needed here.
        tile->findChild<QToolButton*>(QStringLiteral("lexiconFormTileHeader"))->click();
        QVERIFY(tile->isExpanded());
        QVERIFY(!tile->chipLabels().isEmpty());
        // The colon is the one between chapter and verse. Clicking such a chip has to open the
        // reader, which is awaited because the route changes later.
        QVERIFY(tile->chipLabels().first().contains(u':'));
        tile->findChild<ChipButton*>()->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/read"); }));
    }

    // The entry's HTML is English with Hebrew inside: a paragraph that opens with the Hebrew
    // headword still starts at the left edge. The Root line reads right to left, its label on
    // the reading side; the action row shows its labels.
    void hebrewEntryReadsLeftToRight()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("zyv://strongs/H1254A"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        // The detail pane is read only once the entry is there, since the checks below measure its
        // text.
        QVERIFY(test::waitUntil([&] { return !screen->state().searching() && screen->state().rowCount() > 0; }));
        QWidget* detail = screen->detailWidget();
        QCoreApplication::processEvents();
        auto* html = detail->findChild<AppHtmlBrowser*>(QStringLiteral("lexiconEntryHtml"));
        QVERIFY(html);
        QVERIFY(html->document()->toPlainText().startsWith(QStringLiteral("בָּרָא")));
        html->document()->size();   // lays the document out
        const QTextBlock first = html->document()->begin();
        // Left to itself, a text block takes its direction from its first strongly directional
        // character, which is Hebrew here and would give right to left. The direction therefore
        // has to be set on the block for this to hold.
        QCOMPARE(first.textDirection(), Qt::LeftToRight);
        // A block has no lines until the document is laid out, so this also guards the lineAt(0)
        // calls below.
        QVERIFY(first.layout()->lineCount() > 0);
        // The left edge proves something only if there is room to spare: in a very narrow browser
        // a right-aligned line could start near 0 as well.
        QVERIFY(html->width() > 200);
        // naturalTextRect covers just the text of the line, so a right-aligned line would report a
        // large left value. A fraction of a pixel is allowed.
        QVERIFY2(first.layout()->lineAt(0).naturalTextRect().left() < 1,
                 qPrintable(QString::number(first.layout()->lineAt(0).naturalTextRect().left())));

        auto* label = detail->findChild<QLabel*>(QStringLiteral("lexiconOriginalLineLabel"));
        auto* value = detail->findChild<QLabel*>(QStringLiteral("lexiconOriginalLineValue"));
        QVERIFY(label && value);
        QCOMPARE(value->text(), QStringLiteral("ברא"));
        // "Root: ברא": the label first, as on the other lines, the root after it.
        QCOMPARE(label->text(), QStringLiteral("Root: "));
        // The label has to end before the value begins: a label ending at 50 passes with a value
        // starting at 51, but not with one starting at 50. Geometry is relative to the parent
        // widget, so the comparison is meant for two labels in the same parent.
        QVERIFY(label->geometry().right() < value->geometry().left());
        // Order alone would also hold for a pair pushed to the right edge, so the label must start
        // within the first 20 pixels too.
        QVERIFY(label->geometry().left() < 20);

        auto* actions = detail->findChild<LexiconEntryActions*>();
        QCOMPARE(actions->formsButton()->text(), QStringLiteral("Forms Explorer"));
        QCOMPARE(actions->formsButton()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(actions->mapPin()->text(), QStringLiteral("View on map"));
    }

    // Covers the two ways into the field, focus given by code and a first mouse click, which both
    // have to end with the whole text selected.
    void searchFieldSelectsAllOnFocusAndFirstClick()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        QLineEdit* field = screen->searchField();
        screen->state().setText(QStringLiteral("love god"));   // the field shows the state's text
        QCOMPARE(field->text(), QStringLiteral("love god"));
        app.window.activateWindow();
        // Keyboard focus reaches a widget only in an active window, so setFocus before this point
        // would prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(&app.window));
        field->setFocus(Qt::OtherFocusReason);
        // Polled and not compared at once, because the selection may be made after the focus event
        // has been handled.
        QVERIFY(test::waitUntil([&] { return field->selectedText() == QStringLiteral("love god"); }));

        // Puts the field back to unfocused and unselected. Without the deselect, the selection
        // left from above could satisfy the last wait even if the click selected nothing.
        field->clearFocus();
        field->deselect();
        // A plain click sets the cursor and drops any selection, so selecting on focus alone is
        // not enough: the selection has to survive the press and release as well.
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QVERIFY(field->hasFocus());
        QVERIFY(test::waitUntil([&] { return field->selectedText() == QStringLiteral("love god"); }));
    }

    void statusAndRowsShareTheHeight()
    {
        test::ShellHarness app;
        auto* screen = searched(app, LexiconSearchMode::verses, QStringLiteral("light"));
        QVERIFY(screen->state().rowCount() > 0);
        // Changing a setting after a search leaves the rows in place but makes them out of date,
        // which is the case where the status box and the rows are shown together.
        screen->state().changeSettings([](LexiconSearchSettings& s) { s.verseField = VerseSearchField::english; });
        QCOMPARE(screen->statusTitle(), QStringLiteral("Ready to search"));
        // The title is a live region: what assistive technology reads out.
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("lexiconStatusTitle"))->accessibleName(),
                 QStringLiteral("Ready to search"));
        // Lets the layout give both widgets their new heights before they are measured.
        QCoreApplication::processEvents();
        auto* box = screen->findChild<QWidget*>(QStringLiteral("lexiconStatusBox"));
        QVERIFY(box->isVisible() && screen->resultsView()->isVisible());
        // Equal within 12 pixels: 200 and 212 pass, 200 and 213 do not. The message prints both
        // heights when it fails.
        QVERIFY2(qAbs(box->height() - screen->resultsView()->height()) <= 12,
                 qPrintable(QStringLiteral("%1 / %2").arg(box->height()).arg(screen->resultsView()->height())));
    }

    // The first half checks a word result, whose buttons carry the word's key, language and id.
    // The second half runs a verse search on the same screen and opens the result in the reader.
    void wordAndVerseDetails()
    {
        test::ShellHarness app;
        auto* screen = searched(app, LexiconSearchMode::bible, QStringLiteral("H430"));
        QVERIFY(screen->state().rowCount() > 0);
        QWidget* detail = screen->detailWidget();
        auto* forms = detail->findChild<FormsExplorerButton*>();
        QVERIFY(forms);
        QCOMPARE(forms->toolTip(), QStringLiteral("Forms Explorer"));
        QCOMPARE(forms->arguments().strongsKey, std::optional(QStringLiteral("H430")));
        QCOMPARE(forms->arguments().language, std::optional(BiblicalLanguage::hebrew));
        // Only the presence of an id is checked, as its value depends on the corpus.
        QVERIFY(forms->arguments().wordId);
        QVERIFY(detail->findChild<MapPinButton*>());
        auto* add = detail->findChild<AddToVocabDeckButton*>();
        QVERIFY(add && add->isEnabled());
        // The same button reports search as its source here, and lexicon when it stands in an
        // entry's detail.
        QCOMPARE(add->candidate()->source, VocabDeckCandidateSource::search);
        auto* strong = detail->findChild<QWidget*>(QStringLiteral("lexiconStrongLine"));
        QVERIFY(strong);
        QCOMPARE(strong->findChild<AppLinkText*>()->link(), QStringLiteral("zyv://strongs/H430"));

        screen->state().setMode(LexiconSearchMode::verses);
        screen->state().setText(QStringLiteral("light"));
        test::runTask(screen->state().search());
        // Asked for again after the second search, so the test does not rely on the old detail
        // widget outliving the change of mode.
        detail = screen->detailWidget();
        detail->findChild<QToolButton*>(QStringLiteral("lexiconOpenInRead"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/read"); }));
    }

    // Each row pairs a key with whether the button may be used. The blank row holds two spaces, so
    // a check for an empty string alone would wrongly let it through.
    void addButtonNeedsADeckKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("hebrew") << "H430" << true;
        QTest::newRow("greek sense") << "G26" << true;
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("not a key") << "love" << false;
    }

    void addButtonNeedsADeckKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, enabled);
        VocabDeckCandidate c;
        c.strongsKey = key;
        QCOMPARE(AddToVocabDeckButton(c).isEnabled(), enabled);
        // No candidate at all also disables the button. This does not depend on the row and is
        // simply repeated for each.
        QVERIFY(!AddToVocabDeckButton(std::nullopt).isEnabled());
    }

    // The second argument decides whether the text is drawn and the third is the bar's height.
    // Undrawn text must still reach assistive technology through the accessible name, and must add
    // nothing to the height.
    void progressLabelIsAnnouncedNotDrawn()
    {
        LabeledLinearProgressIndicator hidden(QStringLiteral("Searching lexicon and Bible text..."), false, 2);
        QCOMPARE(hidden.accessibleName(), QStringLiteral("Searching lexicon and Bible text..."));
        QCOMPARE(hidden.sizeHint().height(), 2);
        QVERIFY(!hidden.findChild<QLabel*>());
        LabeledLinearProgressIndicator shown(QStringLiteral("Loading Strong's details..."), true, 2);
        QCOMPARE(shown.findChild<QLabel*>()->text(), QStringLiteral("Loading Strong's details..."));
        // With drawn text the hint has to grow beyond the bar's own 2 pixels, or the label would
        // have no room.
        QVERIFY(shown.sizeHint().height() > 2);
        shown.show();
        // The animation follows visibility, starting on show and stopping on hide, so a hidden
        // indicator does not keep running.
        QVERIFY(shown.isAnimating());
        shown.hide();
        QVERIFY(!shown.isAnimating());
    }

    // Follows one screen through a chain of scope changes. The steps build on each other: the
    // custom text stored early is expected again later, and the refusal of Current Book relies on
    // no search having been run yet.
    void scopeChipsAndDialogs()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        auto* chips = screen->searchChips();
        // Compared relative to the screen, so the answer concerns the panel's own hiding and not
        // whether the window is up.
        QVERIFY(!chips->advancedPanel()->isVisibleTo(screen));
        chipNamed(chips, QStringLiteral("Advanced"))->click();
        QVERIFY(screen->state().settings().advanced);
        QVERIFY(chips->advancedPanel()->isVisibleTo(screen));
        for (const char* label : {"All", "OT", "NT", "Current Book", "Current Chapter", "Custom", "Whole word", "Regex"})
            QVERIFY2(chipNamed(chips->advancedPanel(), QString::fromUtf8(label)), label);

        // Custom: cancelling, then applying blanks, leaves the scope as it was.
        auto askCustom = [&] {
            // Clicks the chip, lets the dialog open, and hands back the content of the route now
            // on top. That widget belongs to the dialog, so each opening below fetches it afresh.
            chipNamed(chips->advancedPanel(), QStringLiteral("Custom"))->click();
            QCoreApplication::processEvents();
            return app.navigator().top()->content();
        };
        QWidget* dialog = askCustom();
        QCOMPARE(topRouteName(app), QStringLiteral("customBibleScope"));
        dialog->findChild<QLineEdit*>(QStringLiteral("customBibleScopeField"))->setText(QStringLiteral("Jonah"));
        dialogButton(dialog, QStringLiteral("Cancel"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/lexicon"); }));
        // The typed Jonah is dropped on Cancel, and the mode does not move to custom just because
        // the dialog was opened.
        QCOMPARE(screen->state().settings().scopeMode, BibleScopeMode::all);
        dialog = askCustom();
        dialog->findChild<QLineEdit*>(QStringLiteral("customBibleScopeField"))->setText(QStringLiteral("   "));
        dialogButton(dialog, QStringLiteral("Apply"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/lexicon"); }));
        QCOMPARE(screen->state().settings().scopeMode, BibleScopeMode::all);
        dialog = askCustom();
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("customBibleScopeField"));
        field->setText(QStringLiteral(" Gen 1:1 - Gen 3:1 "));
        QTest::keyClick(field, Qt::Key_Return);   // Done applies
        QVERIFY(test::waitUntil([&] { return screen->state().settings().scopeMode == BibleScopeMode::custom; }));
        // The blanks around the typed text are trimmed before it is stored, so " Gen 1:1 - Gen 3:1
        // " becomes "Gen 1:1 - Gen 3:1".
        QCOMPARE(screen->state().settings().customScope, std::optional(QStringLiteral("Gen 1:1 - Gen 3:1")));
        QCOMPARE(chips->customScopeLine(), QStringLiteral("Gen 1:1 - Gen 3:1"));
        // The dialog opens with the stored text; the text stays for a later Custom after All.
        dialog = askCustom();
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("customBibleScopeField"))->text(), QStringLiteral("Gen 1:1 - Gen 3:1"));
        dialogButton(dialog, QStringLiteral("Cancel"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/lexicon"); }));
        chipNamed(chips->advancedPanel(), QStringLiteral("NT"))->click();
        // Choosing NT changes only the mode. The stored custom text is kept beside it, as the next
        // check shows.
        QCOMPARE(screen->state().settings().scopeMode, BibleScopeMode::newTestament);
        QCOMPARE(chips->customScopeLine(), QStringLiteral("Gen 1:1 - Gen 3:1"));

        // Current Book without a verse to refer to is refused.
        chipNamed(chips->advancedPanel(), QStringLiteral("Current Book"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("noCurrentPassage"); }));
        QVERIFY(app.navigator().top()->content()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text().startsWith(
            QStringLiteral("Open Search from the Reader")));
        dialogButton(app.navigator().top()->content(), QStringLiteral("OK"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/lexicon"); }));
        // The refusal must not disturb what was chosen before, so the scope is still NT and
        // neither the book scope nor all.
        QCOMPARE(screen->state().settings().scopeMode, BibleScopeMode::newTestament);

        // With a selected verse result it is taken.
        screen->state().setMode(LexiconSearchMode::verses);
        // Goes back to the whole Bible first. With NT still in force the search below would look
        // in those books only and might find no verse to select.
        screen->state().changeSettings([](LexiconSearchSettings& s) { s.scopeMode = BibleScopeMode::all; });
        screen->state().setText(QStringLiteral("light"));
        test::runTask(screen->state().search());
        // A search selects its first row, and that verse is what Current Chapter refers to in the
        // next step.
        QVERIFY(screen->state().selectedIndex());
        chipNamed(chips->advancedPanel(), QStringLiteral("Current Chapter"))->click();
        // No dialog gets in the way this time, so the mode can be read directly after the click.
        QCOMPARE(screen->state().settings().scopeMode, BibleScopeMode::currentChapter);

        // The help button opens the query language help.
        chips->findChild<QToolButton*>(QStringLiteral("lexiconAdvancedHelp"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("advancedSearchHelp"); }));
        dialogButton(app.navigator().top()->content(), QStringLiteral("OK"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/lexicon"); }));
    }

    // Asks for the menu on row 1 while row 0 is selected, so a menu built from the selection
    // instead of the pressed row would be noticed.
    void rowMenuByRightClick()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        auto* list = screen->resultsView();
        QCOMPARE(list->placeholderText(), QStringLiteral("Search by word, quoted phrase, lemma, or Strong's number."));
        screen->state().setMode(LexiconSearchMode::verses);
        screen->state().setText(QStringLiteral("light"));
        test::runTask(screen->state().search());
        // Two rows are the least this needs: one selected and another to press.
        QVERIFY(screen->resultsModel().rowCount() > 1);
        // The list has to lay out its rows before visualRect can give a usable position.
        QCoreApplication::processEvents();
        const QRect second = list->visualRect(screen->resultsModel().index(1, 0));
        // The event is sent straight to the viewport, which is where the row positions are
        // measured from, with the matching global position for placing the menu.
        QContextMenuEvent click(QContextMenuEvent::Mouse, second.center(), list->viewport()->mapToGlobal(second.center()));
        QApplication::sendEvent(list->viewport(), &click);
        QMenu* menu = nullptr;
        // An open menu is a window of its own, so it is looked for among the top-level widgets.
        // The visibility check skips a closed menu that has not been deleted yet.
        QVERIFY(test::waitUntil([&] {
            for (auto* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("contentActionsMenu") && w->isVisible())
                    menu = qobject_cast<QMenu*>(w);
            return menu != nullptr;
        }));
        QStringList labels;
        for (auto* a : menu->actions())
            labels << a->text();
        QVERIFY2(labels.contains(QStringLiteral("Copy All Results")), qPrintable(labels.join(u',')));
        // The menu is the row's own: its reference, not the selected row's.
        QVERIFY(screen->rowTarget(1)->label == screen->state().verses()[1].referenceText());
        // The first copy option also holds row 0's reference, so it reaches beyond the pressed
        // row.
        QVERIFY(screen->rowTarget(1)->copyOptions[0].value.contains(screen->state().verses()[0].referenceText()));
        menu->close();
        // Rows count from 0, so the row count is one past the end: with 5 rows the last valid row
        // is 4, and asking for 5 gives no target.
        QVERIFY(!screen->rowTarget(screen->state().rowCount()));

        // A long press opens the pressed row's menu too.
        QSignalSpy asked(list, &LexiconResultsView::rowMenuRequested);
        // Press and release are sent separately, with the wait between them, because releasing
        // early would turn the hold into a click. The wait is the platform's hold time plus a
        // second of slack.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY(asked.wait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 1000));
        QCOMPARE(asked.first().at(0).toModelIndex().row(), 1);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second.center());
    }

    void freshScreenAsksForAQuery()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        QVERIFY(screen);
        QCOMPARE(screen->objectName(), QStringLiteral("lexiconScreen"));
        QCOMPARE(screen->statusTitle(), QStringLiteral("Search lexicon"));
        // Nothing has been set or searched, so the last line shows the defaults: lexicon mode over
        // all fields.
        QCOMPARE(screen->statusBody(), QStringLiteral("Enter a word, phrase, or Strong's number.\nLexicon \u00B7 All fields"));
        QCOMPARE(screen->detailPlaceholder(),
                 QStringLiteral("No result selected\nRun a search, then select a result to view its details here."));
    }

    void strongLinkShowsEntryAndForms()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("zyv://strongs/H430"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        QVERIFY(screen);
        QVERIFY(test::waitUntil([&] { return !screen->state().searching() && screen->state().rowCount() > 0; }));
        QCOMPARE(screen->countLine(), QStringLiteral("Showing 1 of 1 entry"));
        // Forms are waited for separately, since they load after the entry and its count line are
        // already shown.
        QVERIFY(test::waitUntil([&] { return screen->findChild<QWidget*>(QStringLiteral("lexiconFormTile")) != nullptr; }));
        QVERIFY(screen->findChild<AppHtmlBrowser*>(QStringLiteral("lexiconEntryHtml")));

        // A chip after results keeps the rows and asks for a new search.
        screen->state().changeSettings([](LexiconSearchSettings& s) { s.lexiconField = LexiconSearchField::gloss; });
        QCOMPARE(screen->statusTitle(), QStringLiteral("Ready to search"));
        // Only the start is compared: the old count stays on view, marked as belonging to the
        // previous search.
        QVERIFY(screen->countLine().startsWith(QStringLiteral("Previous results \u00B7 Showing ")));
    }

    void arrowsAndModes()
    {
        test::ShellHarness app;
        auto* screen = searched(app, LexiconSearchMode::verses, QStringLiteral("light"));
        QCOMPARE(screen->state().selectedIndex(), std::optional<int>(0));
        test::runTask(screen->navigateResult(1));
        QCOMPARE(screen->state().selectedIndex(), std::optional<int>(1));
        test::runTask(screen->navigateResult(-1));
        // The second step back is made from row 0. The selection goes 1, 0 and then stays at 0
        // instead of wrapping round or becoming empty.
        test::runTask(screen->navigateResult(-1));
        QCOMPARE(screen->state().selectedIndex(), std::optional<int>(0));
        screen->stepMode(-1);   // Verses is first: nothing to the left
        QCOMPARE(screen->state().mode(), LexiconSearchMode::verses);
        // The step to the left above did nothing, so one step to the right lands on the second
        // mode.
        screen->stepMode(1);
        QCOMPARE(screen->state().mode(), LexiconSearchMode::bible);
    }

    // With ZYV_TEST_SHOTS set, pictures of the Words and Verses modes in both themes.
    void shots()
    {
        // Skipped unless asked for, since it compares nothing and only writes pictures.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("ZYV_TEST_SHOTS not set");
        test::ShellHarness app({}, QSize(1200, 760), true);
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        const std::pair<LexiconSearchMode, const char*> modes[] = {{LexiconSearchMode::bible, "lexicon-words"},
                                                                   {LexiconSearchMode::verses, "lexicon-verses"},
                                                                   {LexiconSearchMode::lexicon, "lexicon-entry"}};
        for (const auto& [mode, name] : modes) {
            screen->state().setMode(mode);
            screen->state().setText(mode == LexiconSearchMode::verses ? QStringLiteral("light") : QStringLiteral("H430"));
            test::runTask(screen->state().search());
            // Prefers the second row so that the selection shows away from the top. A search with
            // a single row keeps the one it has.
            if (screen->state().rowCount() > 1)
                screen->state().select(1);
            // The 300 ms wait keeps the event loop running, which gives late-loading details time
            // to appear.
            test::saveThemeShots(app, QString::fromLatin1(name), [] { QTest::qWait(300); });
        }
    }

    void panesFlipAt720()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        // Two levels up from the list is the widget whose width decides the arrangement, so this
        // line depends on how the panes are nested and has to follow if a level is added.
        auto* host = screen->resultsView()->parentWidget()->parentWidget();
        // The limit is inclusive: 719 stacks the panes and 720 puts them side by side. Testing
        // both neighbours catches a shift of one pixel.
        host->resize(719, 500);   // a visible widget hears its resize at once
        QVERIFY(!screen->panesSideBySide());
        host->resize(720, 500);
        QVERIFY(screen->panesSideBySide());
    }
};

// A Q_OBJECT class defined in a .cpp needs its generated moc code included here, after the class
// is complete.
ZYV_QTEST_MAIN(TestLexiconScreen)
#include "tst_lexicon_screen.moc"
