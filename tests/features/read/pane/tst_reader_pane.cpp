/*
 * Checks the reader pane and what opens from it: height and dragging, the lexicon, versions and
 * notes tabs, the token sheet and the example button. Most tests build a Stage, which writes a
 * small corpus into a temporary directory, opens it read-only and shows a window with a navigator.
 * A test hands a pane or widget its inputs, clicks it, and then reads labels, signals, the
 * clipboard or the page stack. Database answers arrive later, so checks on loaded data wait for a
 * condition first. Expected ids, keys and texts rest on the fixture's Genesis 1:1 and the rows
 * added to it here.
 */
#include "features/read/pane/info_pane.h"
#include "features/read/pane/read_lexicon_summary.h"
#include "features/read/pane/read_notes_content.h"
#include "shared/widgets/see_example_button.h"
#include "features/read/pane/version_token_sheet.h"
#include "features/read/pane/versions_content.h"

#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "data/bible_repository.h"
#include "platform/async/spawn.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/lexicon_entry_actions.h"
#include "shared/widgets/resource_note_text.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zyv;
using namespace std::chrono_literals;

namespace {

// Two ancient versions of Genesis 1:1 in the fixture's (empty) version tables: a Greek one whose id does
// not name the Septuagint, with tokens and no verse text, and a Peshitta with text only. Two
// entries share the key G5000 so that a token can have two.
void addVersions(const QString& path)
{
    // The inserts without a column list follow the tables' column order, so a change to those
    // tables must be repeated here. Only verse 1 gets mappings, which makes verse 2 a verse
    // without ancient versions. The spaces in ' G3056 ' and ' in ' are deliberate: the token sheet
    // test expects both values trimmed. The third token has NULL for key, morphology and lemma,
    // for the case without a link.
    auto db = sql::Database::open(path);
    db->execScript(QStringLiteral(R"SQL(
INSERT INTO version_sources VALUES ('og-gen', 'Old Greek', 'OG', 'grc', 'ltr', 1),
  ('Peshitta-OT', 'Peshitta', 'PESH', 'syc', 'rtl', 2);
INSERT INTO version_source_verses VALUES (1, 'og-gen', 'Gen 1:1', ''),
  (2, 'Peshitta-OT', 'Gen 1:1', 'ܒܪܫܝܬ ܒܪܐ ܐܠܗܐ');
INSERT INTO version_verse_mappings (version_id, source_verse_id, app_book_id, app_chapter, app_verse, display_order)
VALUES ('og-gen', 1, 1, 1, 1, 1), ('Peshitta-OT', 2, 1, 1, 1, 1);
INSERT INTO version_source_tokens VALUES (1, 1, 1, 'Ἐν', 'G5000', 'PREP', 'ἐν'),
  (2, 1, 2, 'ἀρχῇ', ' G3056 ', 'N-DSF', 'ἀρχή'),
  (3, 1, 3, 'καὶ', NULL, NULL, NULL);
INSERT INTO lexicon_entries (lexicon_id, corpus_id, dstr, e_strong, lemma, gloss)
VALUES (900, 2, 'G5000A', 'G5000', 'ἐν', ' in '), (901, 2, 'G5000B', 'G5000', 'ἐν', 'among');
)SQL"));
}

// The file must already be complete, since this connection is read-only.
std::shared_ptr<BibleRepository> repositoryOver(const QString& path)
{
    // The lambda below takes the worker as a parameter and captures nothing. A coroutine keeps its
    // parameters in its own frame, whereas captures would die with the temporary lambda.
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    return std::make_shared<BibleRepository>(
        PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
}

// Finding an example fails at its first query.
class FailingRepository final : public BibleRepository {
public:
    using BibleRepository::BibleRepository;
    // Overrides the lookup that the example search makes first, so the failure comes before any
    // example is found.
    QCoro::Task<std::optional<StrongsDetails>> strongsDetails(QString) override
    {
        throw std::runtime_error("corpus gone");
        // Not reached, but the co_return makes this function a coroutine. The exception is
        // therefore stored in the returned task and comes out where the task is awaited, not at
        // the call.
        co_return std::nullopt;
    }
};

// A window with a page stack: pushed routes are recorded and shown as labels; the pane (or any
// widget under test) sits on the first page.
struct Stage {
    // The member order matters at the end of a test: members die in reverse, so the window and its
    // widgets go before the repository they point to, and the directory is removed last.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<BibleRepository> repository;
    QWidget window;
    Navigator* navigator = nullptr;
    QWidget* page = nullptr;
    QVBoxLayout* pageLayout = nullptr;
    // Holds only routes made by the route factory. The first page is pushed as a finished Route
    // and does not appear here, so an empty list means that no named page was opened.
    std::vector<RouteSettings> pushed;

    Stage()
    {
        path = dir.filePath(QStringLiteral("corpus.sqlite"));
        test::writeFixtureCorpus(path);
        // Both writers must finish before repositoryOver opens the file read-only.
        addVersions(path);
        repository = repositoryOver(path);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        // Not kept in a variable: snack() finds it again through the navigator.
        new SnackBarHost(navigator);
        // Stands in for the app's real pages: any route name gives a page with that name as its
        // label, so tests can check where a link leads, and with which arguments, without building
        // the target.
        navigator->setRouteFactory([this](const RouteSettings& s) {
            pushed.push_back(s);
            auto* label = new QLabel(s.name);
            return std::make_unique<Route>(s, RouteKind::page, label);
        });
        page = new QWidget;
        pageLayout = new QVBoxLayout(page);
        // The page stack starts at depth 1 with this page. Its name "/read" is also the name of
        // the page an example opens, so tests that tell them apart check the depth as well.
        spawn(navigator->push(std::make_unique<Route>(RouteSettings{QStringLiteral("/read"), {}}, RouteKind::page, page)));
        window.resize(900, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    QString snack() const { return SnackBarHost::of(navigator)->currentText(); }
    QString topName() const { return navigator->top()->name(); }

    // A pane on the page, and a context with room for its content.
    InfoPane* addPane()
    {
        auto* pane = new InfoPane(repository.get(), nullptr);
        pageLayout->addWidget(pane);
        return pane;
    }
    static InfoPaneContext roomyContext()
    {
        InfoPaneContext context;
        context.height = 400;
        context.maxHeight = 500;
        return context;
    }

    // The index counts from 0 within the verse: in Genesis 1:1, index 1 is the word with key H1254
    // and index 2 the one with H430. An index past the end throws from at().
    VerseWord word(int book, int chapter, int verse, int index)
    {
        return test::runTask(repository->verseWords(book, chapter, verse)).at(static_cast<size_t>(index));
    }
    // The result is dereferenced unchecked, so the key must have an entry in the fixture.
    LexiconLookup lookup(const QString& key) { return *test::runTask(repository->lexiconByDstr(key)); }
};

// The root itself is not tested for being hidden, only the widgets below it. The texts come back
// as set on the labels, with any markup still in them.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    // Shown unless the label or a widget between it and the root was hidden (layouts show new
    // children only on their next pass).
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        bool hidden = false;
        for (const QWidget* w = label; w && w != root; w = w->parentWidget())
            hidden = hidden || w->isHidden();
        if (!hidden)
            texts << label->text();
    }
    return texts;
}

// Compares whole label texts, not parts of them, so expected strings must include markup such as
// <b> and every space.
bool showsText(const QWidget* root, const QString& text) { return labelTexts(root).contains(text); }

// Delivers the event before returning, so signals it causes can be counted on the next line. A
// move names no button of its own and reports the held one only through the buttons argument; for
// a release, pass NoButton there, as the button is no longer down.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, and QFETCH
// reads a column by its name, so variable and column names must match.
class TestReaderPane : public QObject {
    Q_OBJECT

private slots:
    // ---- pane frame ----

    void heightRule_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("body");
        QTest::addColumn<double>("keyboard");
        QTest::addColumn<double>("height");
        // The keyboard leaves 600 - 300 = 300 of the body, and the pane gets 298 of that, although
        // 400 was stored.
        QTest::newRow("keyboard on a 600 body") << 400.0 << 600.0 << 300.0 << 298.0;
        // A body of 200 allows at most 130. That is less than the 180 which the fourth row is
        // raised to, so here the maximum wins over both the minimum and the stored 220.
        QTest::newRow("minimum equals maximum") << 220.0 << 200.0 << 0.0 << 130.0;
        QTest::newRow("stored fits") << 220.0 << 800.0 << 0.0 << 220.0;
        QTest::newRow("below the minimum") << 100.0 << 800.0 << 0.0 << 180.0;
        // The keyboard is taller than the body, 300 against 40, and the height stops at 0 instead
        // of turning negative.
        QTest::newRow("keyboard over a tiny body") << 220.0 << 40.0 << 300.0 << 0.0;
    }

    void heightRule()
    {
        QFETCH(double, stored);
        QFETCH(double, body);
        QFETCH(double, keyboard);
        QFETCH(double, height);
        QCOMPARE(readerPaneHeight(stored, body, keyboard), height);
    }

    void dragIsClampedAndTabsReport()
    {
        Stage stage;
        auto* pane = new InfoPane(stage.repository.get(), nullptr);
        // The stretch goes in above the pane, which keeps the pane at the bottom of the page. That
        // is why this test does not use addPane().
        stage.pageLayout->addStretch(1);
        stage.pageLayout->addWidget(pane);
        InfoPaneContext context;
        context.height = 220;
        context.maxHeight = 300;
        pane->setContext(context);
        // Lets the layout apply the new height before it is measured.
        QCoreApplication::processEvents();
        QCOMPARE(pane->height(), 220);

        QSignalSpy heights(pane, &InfoPane::heightChangeRequested);
        QWidget* handle = pane->dragHandle();
        // The pane's bottom edge in the handle's own coordinates. A pointer at bottom - 250 thus
        // asks for a height of 250, whatever the handle's position in the window.
        const int bottom = handle->mapFromGlobal(pane->mapToGlobal(QPoint(0, pane->height()))).y();
        sendMouse(handle, QEvent::MouseButtonPress, QPoint(10, 5), Qt::LeftButton);
        sendMouse(handle, QEvent::MouseMove, QPoint(10, bottom - 1000), Qt::LeftButton);   // far above the maximum
        sendMouse(handle, QEvent::MouseMove, QPoint(10, bottom - 250), Qt::LeftButton);
        sendMouse(handle, QEvent::MouseMove, QPoint(10, bottom - 20), Qt::LeftButton);     // down past the minimum
        sendMouse(handle, QEvent::MouseButtonRelease, QPoint(10, bottom - 20), Qt::NoButton);
        // The three moves and the release each report a height, while the press reports none: the
        // first value is already the 300 of the first move.
        QCOMPARE(heights.size(), 4);
        QCOMPARE(heights.at(0).at(0).toDouble(), 300.0);
        QCOMPARE(heights.at(1).at(0).toDouble(), 250.0);
        // The pointer is only 20 above the bottom edge, so the minimum of 180 is reported.
        QCOMPARE(heights.at(2).at(0).toDouble(), 180.0);

        context.maxHeight = 150;   // the minimum is the maximum when that is smaller
        pane->setContext(context);
        QCOMPARE(draggedReaderPaneHeight(500, 490, 150), 150.0);

        QSignalSpy modes(pane, &InfoPane::modeChosen);
        QSignalSpy closes(pane, &InfoPane::closeRequested);
        pane->tabButton(ReaderPaneMode::notes)->click();
        pane->tabButton(ReaderPaneMode::english)->click();
        pane->closeButton()->click();
        QCOMPARE(modes.size(), 2);
        QCOMPARE(modes.at(0).at(0).value<ReaderPaneMode>(), ReaderPaneMode::notes);
        QCOMPARE(modes.at(1).at(0).value<ReaderPaneMode>(), ReaderPaneMode::english);
        QCOMPARE(closes.size(), 1);
        QCOMPARE(pane->closeButton()->accessibleName(), QStringLiteral("Close"));
        // The pane reports a click on a tab but does not switch by itself. Its context still holds
        // the default mode, so the lexicon tab stays current after two clicks on other tabs.
        QVERIFY(pane->tabButton(ReaderPaneMode::lexicon)->property("current").toBool());
    }

    // ---- lexicon tab ----

    void summaryWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        // These rows sit on both sides of the limit: 419 is still compact, 420 is the first width
        // with floating actions.
        QTest::newRow("419") << 419 << true;
        QTest::newRow("420") << 420 << false;
    }

    void summaryWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        Stage stage;
        const VerseWord word = stage.word(1, 1, 1, 2);   // אֱלֹהִים H430
        const LexiconLookup lookup = stage.lookup(QStringLiteral("H430"));
        auto* actions = new LexiconEntryActions(lookup.entry, {});
        auto* summary = new ReadLexiconSummary(stage.repository.get(), word, lookup.entry, actions, stage.page->font());
        summary->setParent(stage.page);
        // The summary gets a fixed geometry and is not added to the page's layout, which would
        // otherwise choose the width.
        summary->setGeometry(0, 0, width, 120);
        summary->show();
        QCoreApplication::processEvents();
        QCOMPARE(summary->isCompact(), compact);
        if (compact) {
            // Beside the first row, inside the word info.
            QVERIFY(summary->wordInfo()->isAncestorOf(actions));
        } else {
            // Floating at the top right, clear of the centred word info.
            QCOMPARE(actions->parentWidget(), summary);
            // QRect::right() is left + width - 1, so an action row that touches the right edge of
            // a summary 420 wide has its right at 419.
            QCOMPARE(actions->geometry().right(), width - 1);
            QCOMPARE(actions->geometry().top(), 0);
            QVERIFY(summary->wordInfo()->geometry().right() <= width - ReadLexiconSummary::kActionsClearance);
        }
    }

    void lexiconTabStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("no word") << "none" << "Select a word to view lexicon details.";
        QTest::newRow("keyless word") << "keyless" << "This word does not include a Strong's key.";
        QTest::newRow("no entry") << "missing" << "No lexicon entry found for H430.";
        QTest::newRow("fallback") << "fallback" << "Showing fallback entry for requested key H1254.";
    }

    void lexiconTabStates()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        Stage stage;
        auto* pane = stage.addPane();
        // The mode is left at its default, which shows the lexicon tab.
        InfoPaneContext context = Stage::roomyContext();
        context.abbreviation = QStringLiteral("Gen");
        VerseWord word = stage.word(1, 1, 1, 2);
        if (state == QLatin1String("keyless")) {
            // A key of spaces only counts as no key.
            word.strongsKey = QStringLiteral("  ");
            context.selectedWord = word;
        } else if (state == QLatin1String("missing")) {
            // The word has the key H430, but the context carries no lookup, and this is what the
            // tab reports as a missing entry.
            context.selectedWord = word;
        } else if (state == QLatin1String("fallback")) {
            context.selectedWord = stage.word(1, 1, 1, 1);
            // Builds the fallback by hand: the entry found under H1254A is presented as the answer
            // to a request for H1254. The two keys differ, so the test can see which one the
            // message names.
            LexiconLookup lookup = stage.lookup(QStringLiteral("H1254A"));
            lookup.requestedKey = QStringLiteral("H1254");
            lookup.isFallback = true;
            context.lookup = lookup;
        }
        pane->setContext(context);
        ReadLexiconContent* content = pane->lexiconContent();
        QVERIFY(content);
        // On a failure the message lists all label texts that are shown, separated by bars.
        QVERIFY2(showsText(content, message), qPrintable(labelTexts(content).join(QLatin1Char('|'))));
        if (state == QLatin1String("keyless")) {
            // The summary still shows the word's own values, without an action row.
            QVERIFY(!content->actionRow());
            QVERIFY(showsText(content, QStringLiteral("אֱלֹהִ֑ים")));
            QVERIFY(showsText(content, QStringLiteral("God")));
            QVERIFY(showsText(content, QStringLiteral("HNcmpa")));
        }
        if (state == QLatin1String("fallback")) {
            // The key asked for, not the entry's own.
            QVERIFY(!showsText(content, QStringLiteral("Showing fallback entry for requested key H1254A.")));
            QVERIFY(content->actionRow());
        }
    }

    void wordTargetCopiesAndLateLookup()
    {
        Stage stage;
        auto* pane = stage.addPane();
        InfoPaneContext context = Stage::roomyContext();
        context.abbreviation = QStringLiteral("Gen");
        context.selectedWord = stage.word(1, 1, 1, 2);
        pane->setContext(context);
        QVERIFY(showsText(pane->lexiconContent(), QStringLiteral("No lexicon entry found for H430.")));

        // The lookup arrives after the selection.
        context.lookup = stage.lookup(QStringLiteral("H430"));
        pane->setContext(context);
        // Fetched again after the new context, because the content may have been rebuilt for it.
        ReadLexiconContent* content = pane->lexiconContent();
        QVERIFY(content->actionRow());
        auto* heading = content->findChild<LexiconEntryHeadingText*>();
        QVERIFY(heading);
        QCOMPARE(heading->plainText(), QStringLiteral("H430  אֱלֹהִים"));
        // The frequency is loaded separately and appears after the entry, so it has to be waited
        // for.
        QVERIFY(test::waitUntil([&] { return showsText(content, QStringLiteral("2x")); }));   // total frequency

        const auto targets = content->actionRow()->pageActions()->targets();
        QCOMPARE(targets.size(), size_t(2));
        // The link uses the word's id in the corpus, 3 for index 2, and not its position in the
        // verse.
        QCOMPARE(targets[0].appLink, QStringLiteral("zyv://word/3"));
        QCOMPARE(targets[1].appLink, QStringLiteral("zyv://strongs/H430"));
        QStringList labels;
        for (const auto& option : targets[0].copyOptions)
            labels << option.label;
        QCOMPARE(labels, (QStringList{"Copy Word", "Copy Gloss", "Copy Strong's", "Copy Morph", "Copy Whole Block"}));
        // The block joins the word as written in the verse, gloss, key, morphology and the entry's
        // lemma with bars. The last part has no accent, which tells it from the first.
        QCOMPARE(targets[0].copyOptions[4].value, QStringLiteral("אֱלֹהִ֑ים | God | H430 | HNcmpa | אֱלֹהִים"));

        // The same context again keeps the tab as it is.
        pane->setContext(context);
        QCOMPARE(pane->lexiconContent(), content);

        VerseWord glossless = *context.selectedWord;
        glossless.gloss = QStringLiteral(" ");
        // A gloss of spaces is left out together with its bar, so four parts remain and no empty
        // place shows.
        QCOMPARE(wordCopyBlock(glossless, context.lookup->entry), QStringLiteral("אֱלֹהִ֑ים | H430 | HNcmpa | אֱלֹהִים"));
        // With a blank abbreviation the label falls back to the book number: book 1, chapter 1,
        // verse 1 gives "1 1:1".
        QCOMPARE(selectedWordReferenceLabel(QStringLiteral(" "), glossless), QStringLiteral("1 1:1"));
    }

    // ---- versions tab ----

    void versionKinds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("lxx");
        QTest::addColumn<bool>("peshitta");
        // The id says nothing about the Septuagint, so the language alone must decide. The spaces
        // and capitals in " GRC " show that the code is trimmed and compared without regard to
        // case.
        QTest::newRow("greek without lxx in id") << "og-gen" << " GRC " << true << false;
        QTest::newRow("septuagint id") << "Rahlfs-Septuagint" << "gr" << true << false;
        QTest::newRow("peshitta id any case") << "PeShItTa-NT" << "syc" << false << true;
        // The id gives no hint here either; the language code is enough.
        QTest::newRow("syriac language") << "p1" << "syr" << false << true;
        QTest::newRow("neither") << "vulgate" << "lat" << false << false;
    }

    void versionKinds()
    {
        QFETCH(QString, id);
        QFETCH(QString, language);
        QFETCH(bool, lxx);
        QFETCH(bool, peshitta);
        VerseVersionText version;
        version.versionId = id;
        version.languageCode = language;
        QCOMPARE(isLxxVersion(version), lxx);
        QCOMPARE(isPeshittaNtVersion(version), peshitta);
    }

    void versionsTab()
    {
        Stage stage;
        auto* pane = stage.addPane();
        InfoPaneContext context = Stage::roomyContext();
        context.mode = ReaderPaneMode::english;
        context.bookId = 1;
        context.chapter = 1;
        context.verse = 1;
        pane->setContext(context);
        VersionsContent* versions = pane->versionsContent();
        // Must be checked right after setContext, before any event is processed. The English line
        // does not wait for the database and is already shown at this point.
        QVERIFY(versions->isLoading());
        QCOMPARE(versions->englishBlock()->plainText(), QStringLiteral("WEB: No English fragments for this verse."));
        QVERIFY(test::waitUntil([&] { return !versions->isLoading(); }));
        QCOMPARE(versions->blocks().size(), size_t(2));
        QCOMPARE(versions->englishBlock()->plainText(), QStringLiteral("WEB: No English fragments for this verse."));

        // The Greek version reads as one run with its label first; the Peshitta in the Hebrew font.
        AncientVersionBlock* greek = versions->blocks()[0];
        QVERIFY(greek->label());
        QCOMPARE(greek->label()->text(), QStringLiteral("OG:"));
        // Being a child of the token run, the label flows on one line with the tokens instead of
        // standing above them.
        QCOMPARE(greek->label()->parentWidget(), greek->tokenRun());
        QCOMPARE(greek->tokenButtons().size(), size_t(3));
        QCOMPARE(greek->tokenStyle().families().first(), QStringLiteral("Noto Serif"));
        AncientVersionBlock* peshitta = versions->blocks()[1];
        // The Peshitta has verse text but no tokens in the fixture, so it is shown as a text block
        // with nothing to click.
        QVERIFY(peshitta->tokenButtons().empty());
        QCOMPARE(peshitta->tokenStyle().families().first(), QStringLiteral("SBL Hebrew"));
        // One and a half times the pane's text size, rounded to whole pixels: a size of 16 would
        // give 24.
        QCOMPARE(peshitta->tokenStyle().pixelSize(), qRound(pane->contentStyle().pixelSize() * 1.5));
        auto* text = peshitta->findChild<VersionTextBlock*>();
        QCOMPARE(text->plainText(), QStringLiteral("PESH: ܒܪܫܝܬ ܒܪܐ ܐܠܗܐ"));
        QCOMPARE(text->layoutDirection(), Qt::RightToLeft);

        // Redraws and tab switches ask nothing again for the same verse.
        context.english = QStringLiteral("In the beginning");
        pane->setContext(context);
        context.mode = ReaderPaneMode::lexicon;
        pane->setContext(context);
        context.mode = ReaderPaneMode::english;
        pane->setContext(context);
        // Counts the queries since the widget was made. The same pointer is used before and after
        // the tab switches, so this also relies on the pane keeping its versions widget while
        // another tab is open.
        QCOMPARE(versions->queryCount(), 1);
        QCOMPARE(versions->englishBlock()->plainText(), QStringLiteral("WEB: In the beginning"));
        QCOMPARE(versions->blocks().size(), size_t(2));

        // Verse 1 asked, then verse 2 at once: verse 1's answer is dropped, not shown on the way.
        QSignalSpy shown(versions, &VersionsContent::versionsShown);
        versions->setVerse(1, 1, 1, {});
        versions->setVerse(1, 1, 2, {});
        QVERIFY(test::waitUntil([&] { return !versions->isLoading(); }));
        // Leaves time for a late answer, so that a second signal would be counted below.
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1);
        // Verse 2 has no versions in the fixture. An empty list therefore also shows that the two
        // blocks of verse 1 were removed.
        QVERIFY(versions->blocks().empty());
    }

    void tokenSheet_data()
    {
        QTest::addColumn<int>("token");
        QTest::addColumn<QString>("lexiconArgument");   // empty: no key, no link
        // G5000 is shared by two entries, and the link must carry this common key, not G5000A or
        // G5000B.
        QTest::newRow("key with two entries") << 0 << "G5000";
        QTest::newRow("key with one entry") << 1 << "G3056";
        QTest::newRow("no key") << 2 << "";
    }

    void tokenSheet()
    {
        QFETCH(int, token);
        QFETCH(QString, lexiconArgument);
        Stage stage;
        auto* versions = new VersionsContent(stage.repository.get(), stage.page->font(), QColor());
        stage.pageLayout->addWidget(versions);
        versions->setVerse(1, 1, 1, QStringLiteral("In the beginning"));
        // The blocks are empty until the query has answered, so the token buttons may be reached
        // only after this wait.
        QVERIFY(test::waitUntil([&] { return versions->blocks().size() == 2; }));
        versions->blocks()[0]->tokenButtons()[static_cast<size_t>(token)]->click();
        QVERIFY(test::waitUntil([&] { return stage.topName() == VersionTokenSheet::kRouteName; }));
        auto* sheet = qobject_cast<VersionTokenSheet*>(stage.navigator->top()->content());
        QVERIFY(sheet);

        // Is null for the token without a key, since no link label is made for it. It must not be
        // clicked before the check below.
        auto* link = sheet->findChild<QLabel*>(QStringLiteral("tokenStrongsLink"));
        QCOMPARE(sheet->copyButton(QStringLiteral("Copy Strong's"))->isEnabled(), !lexiconArgument.isEmpty());
        if (lexiconArgument.isEmpty()) {
            QVERIFY(!link);
            QVERIFY(!sheet->copyButton(QStringLiteral("Copy morphology"))->isEnabled());
            // No verse text: the surfaces joined by spaces.
            sheet->copyButton(QStringLiteral("Copy entire verse"))->click();
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ἐν ἀρχῇ καὶ"));
            // Copying closes the sheet by itself, and the confirmation appears on the page under
            // it.
            QVERIFY(test::waitUntil([&] { return stage.topName() == QLatin1String("/read"); }));
            QCOMPARE(stage.snack(), QStringLiteral("Copied to clipboard."));
            return;
        }
        // The glosses of both entries are trimmed and joined: ' in ' and 'among' become "in /
        // among". The tags belong to the label's text and are compared too.
        if (token == 0)
            QVERIFY(showsText(sheet, QStringLiteral("<b>Gloss: </b>in / among")));
        QTest::mouseClick(link, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return stage.topName() == QLatin1String("/lexicon"); }));
        QCOMPARE(stage.pushed.back().arguments.toString(), lexiconArgument);
        // Depth 2 is the first page plus the lexicon page; with the sheet still open it would be
        // 3.
        QCOMPARE(stage.navigator->depth(), 2);   // the sheet is closed
    }

    // ---- notes tab ----

    void notesTyping()
    {
        Stage stage;
        auto* pane = stage.addPane();
        QSignalSpy saves(pane, &InfoPane::saveNoteRequested);
        InfoPaneContext context = Stage::roomyContext();
        context.mode = ReaderPaneMode::notes;
        pane->setContext(context);
        QVERIFY(showsText(pane->notesContent(), QStringLiteral("No notes for this selection.")));

        const VerseWord first = stage.word(1, 1, 1, 0);
        context.selectedWord = first;
        context.userNote = QStringLiteral("saved");
        pane->setContext(context);
        QPlainTextEdit* field = pane->notesContent()->noteField();
        QCOMPARE(field->toPlainText(), QStringLiteral("saved"));
        field->setPlainText(QStringLiteral("typing"));

        // A redraw with the same word and saved note keeps the typing, even when the notes change.
        context.resourceNotes = QStringLiteral("about the verse");
        pane->setContext(context);
        // Compares the field object itself: a newly built field would start from the saved note
        // and lose the typing.
        QCOMPARE(pane->notesContent()->noteField(), field);
        QCOMPARE(field->toPlainText(), QStringLiteral("typing"));
        // The label for the new notes is shown only once the layout has run.
        QCoreApplication::processEvents();
        QVERIFY(showsText(pane->notesContent(), QStringLiteral("about the verse")));

        pane->notesContent()->saveButton()->click();
        QCOMPARE(saves.size(), 1);
        // The signal carries the typed text, not the "saved" text in the context. The pane asks
        // for the save and leaves the storing to its listener.
        QCOMPARE(saves.at(0).at(0).toString(), QStringLiteral("typing"));

        // Another word discards it.
        field->setPlainText(QStringLiteral("more typing"));
        // The typing is replaced because the selected word changes. The note is cleared along with
        // it, so the field must come up empty and show its placeholder.
        context.selectedWord = stage.word(1, 1, 1, 1);
        context.userNote.reset();
        pane->setContext(context);
        QCOMPARE(pane->notesContent()->noteField()->toPlainText(), QString());
        QCOMPARE(pane->notesContent()->noteField()->placeholderText(), QStringLiteral("Add a note for this word"));
    }

    void notesResourceText_data()
    {
        const QString citation = QStringLiteral("<!-- zyv:ot-nt-citations:v1 -->Quoted in Heb 1:10<!-- /zyv:ot-nt-citations -->");
        QTest::addColumn<QString>("wordNotes");
        QTest::addColumn<QString>("verseBlocks");
        QTest::addColumn<QString>("shown");   // empty: no resource text at all
        // The marked citation block is cut out of the word's own notes. Nothing else is left and
        // there are no verse blocks, so no resource text appears.
        QTest::newRow("only verse blocks") << citation << "" << "";
        // Cutting the block leaves " plain note", which is trimmed and put after the verse blocks
        // on a new line: "blocks\nplain note".
        QTest::newRow("verse blocks then the word's own") << (citation + QStringLiteral(" plain note")) << "blocks"
                                                          << "blocks\nplain note";
        QTest::newRow("no notes") << "" << "" << "";
    }

    void notesResourceText()
    {
        QFETCH(QString, wordNotes);
        QFETCH(QString, verseBlocks);
        QFETCH(QString, shown);
        VerseWord word;
        word.wordId = 7;
        word.originalWord = QStringLiteral("בָּרָ֣א");
        // For the row without notes the field stays as VerseWord sets it up, instead of holding an
        // empty text.
        if (!wordNotes.isEmpty())
            word.notes = wordNotes;
        QCOMPARE(ReadNotesContent::resourceTextFor(word, verseBlocks), shown);
        ReadNotesContent content([](QString) {});
        // The verse notes are filled in for every row, yet the rows with an empty result expect no
        // text at all: while a word is selected, they do not take the place of its own notes.
        content.setInputs({word, QStringLiteral("verse notes"), verseBlocks, std::nullopt});
        QCOMPARE(content.noteText() != nullptr, !shown.isEmpty());
        QVERIFY(content.noteField());
    }

    // ---- example button ----

    void seeExampleTimesTheWholeVisit()
    {
        Stage stage;
        int starts = 0;
        std::optional<std::chrono::milliseconds> spent;
        // The spaces around the key do not disable the button; only a key that is blank after
        // trimming does, as the last test shows.
        auto* button = new SeeExampleButton(stage.repository.get(), QStringLiteral(" H430 "), [&] { ++starts; },
                                            [&](std::chrono::milliseconds ms) { spent = ms; });
        stage.pageLayout->addWidget(button);
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(starts, 1);
        // Disabled while the visit lasts, so a second click cannot start another one.
        QVERIFY(!button->isEnabled());
        QVERIFY(test::waitUntil([&] { return stage.topName() == QLatin1String("/read"); }));
        // The first page is named "/read" too, so the wait above cannot tell the two apart. Depth
        // 2 shows that the example's page lies on top of it.
        QCOMPARE(stage.navigator->depth(), 2);   // the progress dialog is closed
        const auto example = stage.pushed.back().arguments.value<VerseReference>();
        QCOMPARE(example.bookId, 1);
        QTest::qWait(300);
        QVERIFY(!spent);   // still reading the example
        stage.navigator->pop();
        QVERIFY(test::waitUntil([&] { return spent.has_value(); }));
        // The time runs until the example's page is closed, so it includes the 300 ms of reading
        // above and not just the search.
        QVERIFY(*spent >= 300ms);
        QVERIFY(button->isEnabled());
    }

    // The button's page leaves while the example is searched: the Read page does not open over
    // the page below, and the visit still ends.
    void seeExampleAfterThePageLeft()
    {
        Stage stage;
        std::optional<std::chrono::milliseconds> spent;
        auto* page = new QWidget;
        auto* button = new SeeExampleButton(stage.repository.get(), QStringLiteral("H430"), {},
                                            [&](std::chrono::milliseconds ms) { spent = ms; }, page);
        // This route is built here and not by the factory, so it is not recorded in pushed. The
        // check for an empty list below depends on that.
        spawn(stage.navigator->push(std::make_unique<Route>(RouteSettings{QStringLiteral("/lexicon"), {}},
                                                            RouteKind::page, page)));
        button->click();
        QCOMPARE(stage.navigator->depth(), 3);   // the progress dialog over the button's page
        // Takes away both the dialog and the button's page, together with the button, before the
        // search has answered.
        stage.navigator->popUntil([&](const Route& route) { return route.content() == stage.page; });
        QVERIFY(test::waitUntil([&] { return spent.has_value(); }));
        QVERIFY(stage.pushed.empty());
        QCOMPARE(stage.navigator->depth(), 1);
        QCOMPARE(stage.navigator->top()->content(), stage.page);
    }

    void seeExampleFailureAndBlankKey()
    {
        Stage stage;
        // Reads the same corpus file as the Stage's repository; only the overridden lookup
        // differs.
        auto failing = std::make_shared<FailingRepository>(
            PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(
                std::make_shared<DbWorker>(sql::Database::open(stage.path, {sql::OpenMode::ReadOnly})))));
        std::optional<std::chrono::milliseconds> spent;
        auto* button = new SeeExampleButton(failing.get(), QStringLiteral("H430"), {},
                                            [&](std::chrono::milliseconds ms) { spent = ms; });
        auto* blank = new SeeExampleButton(stage.repository.get(), QStringLiteral("  "));
        stage.pageLayout->addWidget(button);
        stage.pageLayout->addWidget(blank);
        QVERIFY(!blank->isEnabled());
        button->click();
        // The end of the visit is reported after a failure as well, so a caller that counts time
        // gets its matching end.
        QVERIFY(test::waitUntil([&] { return spent.has_value(); }));
        QCOMPARE(stage.snack(), QStringLiteral("Unable to load an example. Please try again."));
        QCOMPARE(stage.navigator->depth(), 1);   // no progress dialog left open
        // Enabled again, so the learner can follow the message and try once more.
        QVERIFY(button->isEnabled());
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
ZYV_TEST_MAIN(TestReaderPane)
#include "tst_reader_pane.moc"
