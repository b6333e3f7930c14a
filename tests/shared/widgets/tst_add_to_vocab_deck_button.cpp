// The add-to-deck button and sheet: which words become candidates, one card per key, the sheet's
// deck list and new-deck form, its outcome message, and the content menu and Lexicon that open it,
// all through the real deck services on a user database of their own.
#include "core/user_data/vocab_deck_keys.h"
#include "core/vocab_decks/vocab_candidate_from_verse_word.h"
#include "features/lexicon/lexicon_screen.h"
#include "features/read/pane/read_lexicon_summary.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/content_action_target.h"
#include "shared/widgets/content_actions_region.h"
#include "shared/widgets/pressable_row.h"
#include "support/deck_services_fixture.h"
#include "support/frame_harness.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/service_entries.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace zyv;

namespace {

// Book, chapter and verse are all 1, which is where the sample reference "1 1:1" in the tests
// below comes from. A missing key is passed as nullopt.
VerseWord verseWord(std::optional<QString> key, QString original = QStringLiteral("אֱלֹהִים"))
{
    VerseWord w;
    w.wordId = 7;
    w.corpusId = 1;
    w.bookId = 1;
    w.chapter = 1;
    w.verse = 1;
    w.wordNum = 3;
    w.originalWord = std::move(original);
    w.strongsKey = std::move(key);
    w.gloss = QStringLiteral("God");
    return w;
}

// Only the key is required. The other fields stay unset unless given, so a test can show what the
// title or the stored card does without them.
VocabDeckCandidate candidate(const QString& key, std::optional<QString> original = std::nullopt,
                             std::optional<QString> lemma = std::nullopt, std::optional<QString> gloss = std::nullopt)
{
    VocabDeckCandidate c;
    c.strongsKey = key;
    c.originalWord = std::move(original);
    c.lemma = std::move(lemma);
    c.gloss = std::move(gloss);
    return c;
}

// Gives an empty string when the navigator has no top route, so the waiting loops can call it at
// any moment.
QString topRouteName(const test::FrameDriver& app)
{
    return app.navigator().top() ? app.navigator().top()->name() : QString();
}

// Waits first for the sheet's route to be on top and then for its deck list to finish loading,
// since before that there are no rows to click. Returns null on a timeout or when the top page is
// of another type, so callers must check the result.
AddToVocabDeckSheet* openSheet(test::FrameDriver& app)
{
    if (!test::waitUntil([&] { return topRouteName(app) == AddToVocabDeckSheet::kRouteName; }))
        return nullptr;
    auto* sheet = qobject_cast<AddToVocabDeckSheet*>(app.navigator().top()->content());
    if (sheet && !test::waitUntil([&] { return !sheet->isLoading(); }))
        return nullptr;
    QCoreApplication::processEvents();   // a widget put into a shown layout is shown by a queued call
    return sheet;
}

// A frame with the deck services and a blank page to open the sheet from.
struct SheetFixture {
    // Must stay above app: building the frame calls the lambda that registers these services, and
    // members are destroyed in reverse order, so the frame goes before the services it uses.
    test::DeckServices decks;
    test::FrameHarness app{[this](ServiceContainer& c) { decks.registerIn(c); }};
    SheetFixture() { app.push(QStringLiteral("/page")); }

    // Starts the sheet without waiting for it to close. Processing events once gets it going, but
    // the deck list may still be loading afterwards, so tests go on through openSheet.
    void show(std::vector<VocabDeckCandidate> candidates)
    {
        spawn(showAddToVocabDeckSheet(QPointer<QWidget>(app.top()), std::move(candidates)), "test sheet");
        QCoreApplication::processEvents();
    }
};

} // namespace

// Three set-ups are used: SheetFixture opens the sheet over a blank page, ShellHarness brings up
// the Lexicon screen, and one test builds the services on the real corpus file. In each of them
// the sheet closing is seen as the earlier route being on top again, and its outcome is read from
// the snack text.
class TestAddToVocabDeckButton : public QObject {
    Q_OBJECT

private slots:
    void candidateFromVerseWord_data()
    {
        // A QVariant can be invalid, which lets a row stand for a word with no key at all, as
        // distinct from one whose key is unusable.
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QString>("expected");   // empty: no candidate
        QTest::newRow("no key") << QVariant() << "";
        QTest::newRow("not a deck key") << QVariant(QStringLiteral("X12")) << "";
        // Spaces are dropped inside the key as well as around it, and letters are raised: " h
        // 1234a" becomes H1234A.
        QTest::newRow("spaces and case") << QVariant(QStringLiteral(" h 1234a")) << "H1234A";
        QTest::newRow("plain") << QVariant(QStringLiteral("G3056")) << "G3056";
    }

    void candidateFromVerseWord()
    {
        QFETCH(QVariant, key);
        QFETCH(QString, expected);
        const auto word = verseWord(key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt);
        const auto c = vocabCandidateFromVerseWord(word);
        QCOMPARE(c ? c->strongsKey : QString(), expected);
        // The button also accepts an empty optional. It is then disabled but keeps its accessible
        // name, so the same button can be shown for words that cannot be added.
        AddToVocabDeckButton button(c);
        QCOMPARE(button.isEnabled(), !expected.isEmpty());
        QCOMPARE(button.accessibleName(), QStringLiteral("Add to vocabulary deck"));
        if (c) {
            QCOMPARE(c->sampleReference, std::optional<QString>(QStringLiteral("1 1:1")));
            QCOMPARE(c->language, languageForVocabStrongsKey(expected));
        }
    }

    // The n-th key is given the word "wn" and the gloss n, so the gloss in the result tells which
    // of several equal keys was kept.
    void onePerKeyAndTitle_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("kept");   // key=gloss of the kept candidate, in order
        QTest::addColumn<QString>("title");
        QTest::newRow("same key twice") << QStringList{"H7225", "h 7225"} << QStringList{"H7225=2"}
                                        << QStringLiteral("Add w2 H7225");
        // The first and third keys both become H7225. The third one's data wins but takes the
        // first one's place, giving H7225=3 before H430=2. Two candidates are left, so the title
        // shows a count instead of a word.
        QTest::newRow("the later one at the first place")
            << QStringList{"H7225", "H430", "h7225"} << QStringList{"H7225=3", "H430=2"} << QStringLiteral("Add 2 words");
        // X12 is dropped before the title is made, so the one remaining candidate is named by its
        // word, and its gloss is still 2 from its place in the given list.
        QTest::newRow("unusable dropped") << QStringList{"X12", "G26"} << QStringList{"G26=2"}
                                          << QStringLiteral("Add w2 G26");
    }

    void onePerKeyAndTitle()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, kept);
        QFETCH(QString, title);
        std::vector<VocabDeckCandidate> given;
        for (int i = 0; i < keys.size(); ++i)
            given.push_back(candidate(keys[i], QStringLiteral("w%1").arg(i + 1), std::nullopt, QString::number(i + 1)));
        const auto out = distinctVocabCandidates(given);
        QStringList actual;
        for (const auto& c : out)
            actual << c.strongsKey + u'=' + c.gloss.value_or(QString());
        QCOMPARE(actual, kept);
        QCOMPARE(addToVocabDeckSheetTitle(out), title);
    }

    // The title takes the trimmed original word, falls back to the lemma when that is blank, and
    // shows the key alone when both are blank.
    void formLabelOfTitle_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<QString>("title");
        QTest::newRow("word first") << " בָּרָא " << "lemma" << "Add בָּרָא H430";
        QTest::newRow("lemma when the word is blank") << "  " << "אֱלֹהִים" << "Add אֱלֹהִים H430";
        QTest::newRow("key alone") << "" << "" << "Add H430";
    }

    void formLabelOfTitle()
    {
        QFETCH(QString, original);
        QFETCH(QString, lemma);
        QFETCH(QString, title);
        // The key is passed in lower case, so the H430 in each title also shows that the title
        // uses the normalized form.
        QCOMPARE(addToVocabDeckSheetTitle({candidate(QStringLiteral("h430"), original, lemma)}), title);
    }

    void nothingUsableOpensNothing_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("empty list") << QStringList{};
        QTest::newRow("unusable keys") << QStringList{"X12", ""};
    }

    // With no usable candidate the call must end quietly: no sheet and no message.
    void nothingUsableOpensNothing()
    {
        QFETCH(QStringList, keys);
        SheetFixture f;
        std::vector<VocabDeckCandidate> given;
        for (const auto& k : keys)
            given.push_back(candidate(k));
        f.show(given);
        // There is no event to wait for when nothing should happen, so the test gives a wrongly
        // opened sheet 50 ms to appear before it looks.
        QTest::qWait(50);
        QCOMPARE(topRouteName(f.app), QStringLiteral("/page"));
        QVERIFY(f.app.snackText().isEmpty());
    }

    // Follows one sheet from the empty state through a refused blank name and a cancelled form to
    // a created deck, so each step depends on the state the previous one left.
    void noDecksThenNewDeck()
    {
        SheetFixture f;
        f.show({candidate(QStringLiteral("H430"), QStringLiteral("אֱלֹהִים"))});
        auto* sheet = openSheet(f.app);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Add אֱלֹהִים H430"));
        auto* empty = sheet->findChild<QLabel*>(QStringLiteral("addToDeckEmpty"));
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("Create a deck to save this word."));

        sheet->findChild<QPushButton*>(QStringLiteral("newDeckButton"))->click();
        QVERIFY(sheet->isNewDeckFormShown() && sheet->newDeckField()->isVisible());
        // A blank name does nothing and says nothing.
        sheet->newDeckField()->setText(QStringLiteral("   "));
        sheet->findChild<QPushButton*>(QStringLiteral("createDeckAndAdd"))->click();
        // Creating a deck may finish after the click returns, so a short wait comes before
        // checking that no deck was made and the sheet is still open.
        QTest::qWait(30);
        QVERIFY(f.decks.store.decks().empty());
        QCOMPARE(topRouteName(f.app), AddToVocabDeckSheet::kRouteName);
        // Cancel hides the form and keeps the text.
        sheet->newDeckField()->setText(QStringLiteral("  Torah words "));
        sheet->findChild<QPushButton*>(QStringLiteral("newDeckCancel"))->click();
        QVERIFY(!sheet->isNewDeckFormShown());
        sheet->showNewDeckForm(true);
        QCOMPARE(sheet->newDeckField()->text(), QStringLiteral("  Torah words "));

        // Uses the text that survived the cancel. The spaces around it are trimmed, so "  Torah
        // words " is both stored and announced as "Torah words".
        sheet->findChild<QPushButton*>(QStringLiteral("createDeckAndAdd"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(f.app) == QStringLiteral("/page"); }));
        QCOMPARE(f.app.snackText(), QStringLiteral("Added 1 of 1 to Torah words."));
        const auto all = f.decks.store.decks();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].name, QStringLiteral("Torah words"));
        QCOMPARE(all[0].visibility, VocabDeckVisibility::privateDeck);
        QCOMPARE(all[0].studyOrderMode, VocabDeckStudyOrderMode::randomMastery);
        QCOMPARE(all[0].language, std::nullopt);   // the defaults: not the word's language
        QCOMPARE(f.decks.store.items(all[0].deckId).size(), size_t(1));
    }

    void refusedWordsLowerTheCount()
    {
        SheetFixture f;
        const VocabDeck older = f.decks.deck(QStringLiteral("Older"));
        // Decks are listed by time of change, so a few milliseconds between the two keep their
        // times apart and put Psalms above Older.
        QTest::qWait(5);
        const VocabDeck psalms = f.decks.deck(QStringLiteral("Psalms"));
        // The title counts the three words offered, while the outcome counts the cards stored: one
        // is refused, which gives "Added 2 of 3" and two items in the deck.
        f.show({candidate(QStringLiteral("H7225")), candidate(QStringLiteral("H9999")), candidate(QStringLiteral("H430"))});
        auto* sheet = openSheet(f.app);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Add 3 words"));
        const auto rows = sheet->findChildren<PressableRow*>(QStringLiteral("addToDeckChoice"));
        QCOMPARE(rows.size(), 2);
        // Most recently changed first, each with its study order.
        QCOMPARE(rows[0]->accessibleName(), QStringLiteral("Psalms"));
        QCOMPARE(rows[0]->findChild<QLabel*>(QStringLiteral("deckStudyOrder"))->text(), QStringLiteral("Random Mastery"));
        rows[0]->click();
        // Checked before any event is processed, so the sheet has to mark itself busy within the
        // click itself. That is what shuts out the second click below, and the empty Older deck at
        // the end confirms it.
        QVERIFY(sheet->isBusy());
        rows[1]->click();   // ignored while the first add runs
        QVERIFY(test::waitUntil([&] { return topRouteName(f.app) == QStringLiteral("/page"); }));
        QCOMPARE(f.app.snackText(), QStringLiteral("Added 2 of 3 to Psalms."));
        QCOMPARE(f.decks.store.items(psalms.deckId).size(), size_t(2));
        QVERIFY(f.decks.store.items(older.deckId).empty());
    }

    void failedAddCanBeTriedAgain()
    {
        SheetFixture f;
        const VocabDeck deck = f.decks.deck(QStringLiteral("Psalms"));
        f.show({candidate(QStringLiteral("H430"))});
        auto* sheet = openSheet(f.app);
        QVERIFY(sheet);
        // The deck goes from under the sheet: the store refuses its cards.
        f.decks.database->database().exec(QStringLiteral("DROP TABLE vocab_deck_items"));
        auto* row = sheet->findChild<PressableRow*>(QStringLiteral("addToDeckChoice"));
        row->click();
        // Waits for the message and not for a route change, because after a failure the sheet
        // stays open.
        QVERIFY(test::waitUntil([&] { return !f.app.snackText().isEmpty(); }));
        QCOMPARE(f.app.snackText(), QStringLiteral("Something went wrong. Please try again."));
        QCOMPARE(topRouteName(f.app), AddToVocabDeckSheet::kRouteName);
        // Both the busy state and the row must be released after the failure, or the learner could
        // not try again without closing the sheet.
        QVERIFY(!sheet->isBusy());
        QVERIFY(row->isEnabled());
        (void)deck;
    }

    void contentMenuOpensTheSheet()
    {
        SheetFixture f;
        auto* label = new QLabel(QStringLiteral("אֱלֹהִים"));
        // The target carries its own reference, "Gen 1:1". The last check of this test expects
        // that text on the candidate, not the "1 1:1" made from the bare verse word.
        auto* region = new ContentActionsRegion(
            contentActionTargetForVerseWord(verseWord(QStringLiteral("H430")), QStringLiteral("zyv://word/7"),
                                            QStringLiteral("Gen 1:1")),
            label, {}, ContentActionsBehavior::deferToChild, f.app.top());
        // No layout places the region here, so it needs a size and a position of its own before
        // the menu can be asked for at a point inside it.
        region->setGeometry(40, 80, 200, 60);
        region->show();
        QMenu* menu = region->showMenuAt(region->mapToGlobal(QPoint(5, 5)));
        QVERIFY(menu);
        QAction* add = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Add to deck"))
                add = a;
        QVERIFY(add);
        // Triggering an action from code does not close its menu the way a mouse click does, so
        // the menu is closed by hand before the sheet is looked for.
        add->trigger();
        menu->close();
        auto* sheet = openSheet(f.app);
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QStringLiteral("Add אֱלֹהִים H430"));
        QCOMPARE(sheet->candidates().front().sampleReference, std::optional<QString>(QStringLiteral("Gen 1:1")));
    }

    void lexiconButtonAddsOneCard()
    {
        test::DeckServices decks;
        test::ShellHarness app([&](ServiceContainer& s) { decks.registerIn(s); });
        app.push(QStringLiteral("zyv://strongs/H430"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        // The detail side is only searched for its button once the search has ended with at least
        // one row.
        QVERIFY(test::waitUntil([&] { return !screen->state().searching() && screen->state().rowCount() > 0; }));
        auto* add = screen->detailWidget()->findChild<AddToVocabDeckButton*>();
        QVERIFY(add && add->isEnabled());
        // Created after the Lexicon is already on screen and still offered, since the sheet loads
        // its deck list when it opens.
        const VocabDeck deck = decks.deck(QStringLiteral("Elohim"));
        // The second round offers a word the deck already holds. It is expected to end with the
        // same message as the first, and the store is checked afterwards for a single card.
        for (int round = 0; round < 2; ++round) {
            add->click();
            auto* sheet = openSheet(app);
            QVERIFY(sheet);
            sheet->findChild<PressableRow*>(QStringLiteral("addToDeckChoice"))->click();
            QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/lexicon"); }));
            QCOMPARE(app.snackText(), QStringLiteral("Added 1 of 1 to Elohim."));
        }
        // The same word offered twice is one card.
        const auto items = decks.store.items(deck.deckId);
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].lemma, std::optional<QString>(QStringLiteral("אֱלֹהִים")));
    }

    void realCorpusReadPaneWordIntoNewDeck()
    {
        const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        // The corpus is built by a separate script, so a checkout without it skips this test
        // instead of failing it.
        if (!QFileInfo(path).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
        test::DeckServices decks(std::nullopt, path);
        test::FrameHarness app([&](ServiceContainer& c) { decks.registerIn(c); });
        app.push(QStringLiteral("/read"));
        // runTask hands back the finished result of the asynchronous query, so the words can be
        // searched directly.
        const auto words = test::runTask(decks.bible->verseWords(1, 1, 1));
        const auto word = std::find_if(words.begin(), words.end(), [](const VerseWord& w) {
            // The corpus key is normalized before it is compared, so the match does not depend on
            // how the key is written there.
            return normalizeVocabStrongsKey(w.strongsKey) == std::optional<QString>(QStringLiteral("H7225"));
        });
        QVERIFY2(word != words.end(), "Genesis 1:1 has no word of H7225");
        const auto lookup = test::runTask(decks.bible->lexiconByDstr(QStringLiteral("H7225")));
        QVERIFY(lookup && lookup->entry.lemma && !lookup->entry.lemma->isEmpty());
        auto* pane = new ReadLexiconContent(decks.bible.get(), QStringLiteral("Gen"), *word, lookup, app.top()->font(),
                                            Qt::black, false, app.top());
        pane->show();
        auto* add = pane->findChild<AddToVocabDeckButton*>();
        QVERIFY(add && add->isEnabled());
        add->click();
        auto* sheet = openSheet(app);
        QVERIFY(sheet);
        // The expected title is built from the word as the corpus holds it, so the test does not
        // fix its exact spelling.
        QCOMPARE(sheet->title(), QStringLiteral("Add ") + word->originalWord.trimmed() + QStringLiteral(" H7225"));
        sheet->showNewDeckForm(true);
        sheet->newDeckField()->setText(QStringLiteral("Genesis 1"));
        sheet->findChild<QPushButton*>(QStringLiteral("createDeckAndAdd"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/read"); }));
        QCOMPARE(app.snackText(), QStringLiteral("Added 1 of 1 to Genesis 1."));
        // The database starts without decks, so the first one is the deck just made through the
        // form.
        const auto deck = decks.store.decks().front();
        const auto items = decks.store.items(deck.deckId);
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].strongsKey, QStringLiteral("H7225"));
        QCOMPARE(items[0].lemma, lookup->entry.lemma);   // filled from the lexicon
        QCOMPARE(items[0].sampleReference, std::optional<QString>(selectedWordReferenceLabel(QStringLiteral("Gen"), *word)));
    }

    // The shell is built here without registering the deck services. The button must still answer
    // a click with a message and leave the sheet closed, instead of failing silently.
    void withoutDeckServicesTheLearnerIsTold()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("zyv://strongs/H430"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        QVERIFY(test::waitUntil([&] { return !screen->state().searching() && screen->state().rowCount() > 0; }));
        screen->detailWidget()->findChild<AddToVocabDeckButton*>()->click();
        QVERIFY(test::waitUntil([&] { return app.snackText() == QStringLiteral("Vocabulary decks are unavailable here."); }));
        QVERIFY(topRouteName(app) != AddToVocabDeckSheet::kRouteName);
    }
};

ZYV_QTEST_MAIN(TestAddToVocabDeckButton)
#include "tst_add_to_vocab_deck_button.moc"
