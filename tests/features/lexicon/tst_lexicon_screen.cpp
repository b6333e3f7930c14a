#include "features/lexicon/lexicon_screen.h"
#include "shared/widgets/app_html_browser.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QLineEdit>
#include <QTest>

using namespace zyv;

class TestLexiconScreen : public QObject {
    Q_OBJECT

private slots:
    void freshScreenAsksForAQuery()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        QVERIFY(screen);
        QCOMPARE(screen->objectName(), QStringLiteral("lexiconScreen"));
        QCOMPARE(screen->statusTitle(), QStringLiteral("Search lexicon"));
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
        QVERIFY(screen->countLine().startsWith(QStringLiteral("Showing ")));
        QVERIFY(test::waitUntil([&] { return screen->findChild<QWidget*>(QStringLiteral("lexiconFormTile")) != nullptr; }));
        QVERIFY(screen->findChild<AppHtmlBrowser*>(QStringLiteral("lexiconEntryHtml")));

        // A chip after results keeps the rows and asks for a new search.
        screen->state().changeSettings([](LexiconSearchSettings& s) { s.lexiconField = LexiconSearchField::gloss; });
        QCOMPARE(screen->statusTitle(), QStringLiteral("Ready to search"));
        QVERIFY(screen->countLine().startsWith(QStringLiteral("Previous results \u00B7 Showing ")));
    }

    void arrowsAndModes()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        screen->state().setMode(LexiconSearchMode::verses);
        screen->state().setText(QStringLiteral("light"));
        test::runTask(screen->state().search());
        QCOMPARE(screen->state().selectedIndex(), std::optional<int>(0));
        test::runTask(screen->navigateResult(1));
        QCOMPARE(screen->state().selectedIndex(), std::optional<int>(1));
        test::runTask(screen->navigateResult(-1));
        test::runTask(screen->navigateResult(-1));
        QCOMPARE(screen->state().selectedIndex(), std::optional<int>(0));
        screen->stepMode(-1);   // Verses is first: nothing to the left
        QCOMPARE(screen->state().mode(), LexiconSearchMode::verses);
        screen->stepMode(1);
        QCOMPARE(screen->state().mode(), LexiconSearchMode::bible);
    }

    void panesFlipAt720()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("/lexicon"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        auto* host = screen->resultsView()->parentWidget()->parentWidget();
        host->resize(719, 500);   // a visible widget hears its resize at once
        QVERIFY(!screen->panesSideBySide());
        host->resize(720, 500);
        QVERIFY(screen->panesSideBySide());
    }
};

QTEST_MAIN(TestLexiconScreen)
#include "tst_lexicon_screen.moc"
