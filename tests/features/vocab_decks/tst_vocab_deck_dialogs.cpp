// The deck dialogs and the shared-deck banner: what each dialog returns, the import dialog's two
// forms, the export's copy, the shared deck browser's search and single copy, and the banner's
// states, with the library screen acting on them.
#include "features/vocab_decks/shared_deck_link_banner.h"
#include "features/vocab_decks/vocab_deck_dialogs.h"
#include "library_fixture.h"
#include "support/test_home.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using namespace zyv::test;

namespace {

// The tests add "/" and a deck id for one deck, "/copy" after that for a copy made by the server,
// and "?q=" for a search.
const QString kList = QStringLiteral("/api/v1/vocab-decks/shared");

// The ampersand in the first name lets the tests see that it reaches labels and messages
// unchanged. The count of 1 shows that the wording stays "1 items".
const QByteArray kTwoDecks = R"({"decks":[{"sharedDeckId":"s-1","name":"Psalms & Songs","itemCount":2},
  {"sharedDeckId":"s-2","name":"Genesis","itemCount":1}]})";

// Puts id and name into the JSON as they are, so neither may contain a quote or a backslash.
QByteArray deckJson(const char* id, const char* name)
{
    return QByteArray(R"({"sharedDeckId":")") + id + R"(","name":")" + name +
           R"(","itemCount":1,"items":[{"strongsKey":"H430","sortOrder":0}]})";
}

QStringList comboTexts(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Collects the texts of all labels with that object name at any depth, in the order findChildren
// gives them.
QStringList labelTexts(QWidget* root, const QString& objectName)
{
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>(objectName))
        out << l->text();
    return out;
}

} // namespace

// A dialog is tested in one of two ways. Built directly, it shows its fields and states without a
// route; opened through the library screen, its result is also followed into the store, the reload
// and the snack message. A test that needs decks or a server makes its own LibraryFixture, so no
// deck or request passes from one test to the next.
class TestVocabDeckDialogs : public QObject {
    Q_OBJECT

private slots:
    void metadataDraft_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("language");   // as chosen in the dropdown
        QTest::addColumn<QString>("expectedDescription");   // "-": none
        QTest::addColumn<QString>("expectedLanguage");      // id, "-": none
        // An empty language means that the dropdown is not touched, so this row sees the defaults
        // of a new deck.
        QTest::newRow("new, untouched") << false << "" << "" << "" << "-" << "-";
        // The draft trims the description but hands the name on with its spaces.
        QTest::newRow("name as typed, description trimmed")
            << false << "  Psalms " << "  songs  " << "Greek" << "songs" << "greek";
        QTest::newRow("spaces are no description") << true << "Psalms" << "   \n " << "Hebrew" << "-" << "hebrew";
        // Mixed is a choice in the dropdown but not a language: the draft then carries none, even
        // for a deck that had Aramaic.
        QTest::newRow("mixed is no language") << true << "Psalms" << "d" << "Mixed" << "d" << "-";
    }

    void metadataDraft()
    {
        QFETCH(bool, existing);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, language);
        QFETCH(QString, expectedDescription);
        QFETCH(QString, expectedLanguage);
        std::optional<VocabDeck> deck;
        // Each value differs from what a new deck starts with, so a dropdown that ignores the deck
        // is noticed.
        if (existing) {
            deck = VocabDeck{};
            deck->name = QStringLiteral("Old");
            deck->language = BiblicalLanguage::aramaic;
            deck->studyOrderMode = VocabDeckStudyOrderMode::curriculum;
            deck->visibility = VocabDeckVisibility::unlisted;
            deck->defaultPromptMode = VocabPromptMode::context;
        }
        DeckMetadataDialog dialog(deck);
        // Relies on the title being the first label in the dialog; a label created before it would
        // break this check.
        QCOMPARE(dialog.findChildren<QLabel*>().front()->text(), existing ? QStringLiteral("Edit Deck") : QStringLiteral("Create Deck"));
        QCOMPARE(comboTexts(dialog.languageBox()), (QStringList{"Mixed", "Hebrew", "Aramaic", "Greek"}));
        QCOMPARE(comboTexts(dialog.sharingBox()), (QStringList{"Private", "Unlisted", "Public"}));
        QCOMPARE(dialog.languageBox()->currentText(), existing ? QStringLiteral("Aramaic") : QStringLiteral("Mixed"));
        QCOMPARE(dialog.studyOrderBox()->currentText(), existing ? QStringLiteral("Curriculum") : QStringLiteral("Random Mastery"));
        QCOMPARE(dialog.sharingBox()->currentText(), existing ? QStringLiteral("Unlisted") : QStringLiteral("Private"));
        QCOMPARE(dialog.promptBox()->currentText(), existing ? QStringLiteral("Context") : QStringLiteral("Lexical"));
        dialog.nameField()->setText(name);
        dialog.descriptionField()->setPlainText(description);
        if (!language.isEmpty())
            dialog.languageBox()->setCurrentText(language);
        const DeckMetadataDraft draft = dialog.draft();
        QCOMPARE(draft.name, name);
        // The dash stands for no value in the expected columns, so a missing description is told
        // apart from an empty one.
        QCOMPARE(draft.description.value_or(QStringLiteral("-")), expectedDescription);
        QCOMPARE(draft.language ? toWireId(*draft.language) : QStringLiteral("-"), expectedLanguage);
        // The sharing box is never touched here, so the draft must return the deck's own setting,
        // or private for a new deck.
        QCOMPARE(draft.visibility, existing ? VocabDeckVisibility::unlisted : VocabDeckVisibility::privateDeck);
    }

    // Follows an edit from the screen through the dialog to the store. Clearing a value must
    // really remove it, not leave the old language or notes in place.
    void mixedClearsTheDecksLanguage()
    {
        LibraryFixture f;
        VocabDeckSettings settings;
        settings.language = BiblicalLanguage::hebrew;
        settings.description = QStringLiteral("old notes");
        const VocabDeck deck = f.decks.adder->createDeck(QStringLiteral("Psalms"), settings);
        auto* screen = f.open();
        // The edit goes on until the dialog closes, so it is spawned; waiting for it here would
        // keep the test from ever reaching the buttons.
        spawn(screen->editDeck(deck), "edit");
        auto* dialog = f.dialog<DeckMetadataDialog>(DeckMetadataDialog::kRouteName);
        QVERIFY(dialog);
        QVERIFY(waitUntil([&] { return dialog->nameField()->hasFocus(); }));
        dialog->languageBox()->setCurrentText(QStringLiteral("Mixed"));
        dialog->descriptionField()->setPlainText(QStringLiteral("   "));
        // Taken before the click, so that a reload which finishes quickly still counts as a new
        // one.
        const auto before = f.loads->count();
        dialog->findChild<QPushButton*>(QStringLiteral("deckMetadataSave"))->click();
        QVERIFY(f.reloaded(before));
        // Reads the deck from the store again, because `deck` is the copy made before the edit.
        const auto saved = *f.decks.store.deck(deck.deckId);
        QCOMPARE(saved.language, std::nullopt);
        QCOMPARE(saved.description, std::nullopt);
        // With no language left there is no language chip, and just study order and sharing
        // remain.
        QCOMPARE(f.textsOf(screen->body()->findChild<QWidget*>(QStringLiteral("deckSettingChips")), QStringLiteral("deckChip")),
                 (QStringList{"Random Mastery", "Private"}));

        // Cancel changes nothing.
        spawn(screen->editDeck(saved), "edit again");
        dialog = f.dialog<DeckMetadataDialog>(DeckMetadataDialog::kRouteName);
        QVERIFY(dialog);
        dialog->nameField()->setText(QStringLiteral("Other"));
        dialog->findChild<QPushButton*>(QStringLiteral("deckMetadataCancel"))->click();
        // The dialog is gone once the library is the top route again. The name is checked after
        // that, when the cancelled edit can no longer be waiting for input.
        QVERIFY(waitUntil([&] { return f.topRoute() == routes::vocabDecks; }));
        QCOMPARE(f.decks.store.deck(deck.deckId)->name, QStringLiteral("Psalms"));
    }

    // Whether a target deck is given decides the form: without one the only mode is to create a
    // deck, with one there are two ways to fill it.
    void importDialogForms_data()
    {
        QTest::addColumn<bool>("target");
        QTest::addColumn<QStringList>("modes");
        QTest::newRow("new deck") << false << QStringList{"Create new deck"};
        QTest::newRow("into a deck") << true << QStringList{"Append or update", "Replace active items"};
    }

    void importDialogForms()
    {
        QFETCH(bool, target);
        QFETCH(QStringList, modes);
        // An empty VocabDeck is enough, since what counts here is whether a deck is given at all.
        CsvImportDialog dialog(target ? std::optional<VocabDeck>(VocabDeck{}) : std::nullopt);
        // With a target deck the name field does not exist, so deckNameField returns null and
        // callers must check it.
        QCOMPARE(dialog.deckNameField() != nullptr, !target);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("csvDeckNameField")) != nullptr, !target);
        QCOMPARE(comboTexts(dialog.modeBox()), modes);
        dialog.csvField()->setPlainText(QStringLiteral(" strongs_key\nH430 "));
        if (!target)
            dialog.deckNameField()->setText(QStringLiteral("  Genesis "));
        const CsvImportDraft draft = dialog.draft();
        // The CSV text is passed on untouched, with its outer spaces, while the deck name is
        // trimmed.
        QCOMPARE(draft.csvText, QStringLiteral(" strongs_key\nH430 "));
        QCOMPARE(draft.mode, target ? VocabDeckCsvImportMode::appendOrUpdate : VocabDeckCsvImportMode::createDeck);
        QCOMPARE(draft.deckName, target ? std::nullopt : std::optional<QString>(QStringLiteral("Genesis")));
        if (target) {
            // Index 1 is the second entry, "Replace active items"; the draft follows the box as it
            // stands when it is asked.
            dialog.modeBox()->setCurrentIndex(1);
            QCOMPARE(dialog.draft().mode, VocabDeckCsvImportMode::replaceActiveItems);
        }
    }

    // Submitting an empty text is not blocked in the dialog. It goes through the import, which
    // reports one skipped row and creates no deck.
    void emptyImportIsReported()
    {
        LibraryFixture f;
        auto* screen = f.open();
        f.screen->body()->findChild<QPushButton*>(QStringLiteral("emptyImportButton"))->click();
        auto* dialog = f.dialog<CsvImportDialog>(CsvImportDialog::kRouteName);
        QVERIFY(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("csvImportSubmit"))->click();
        // The import ends after the click returns, so the message has to be waited for before it
        // is compared.
        QVERIFY(waitUntil([&] { return !f.app.snackText().isEmpty(); }));
        QCOMPARE(f.app.snackText(), QStringLiteral("Imported 0; skipped 1."));
        QVERIFY(screen->data().decks.empty());
    }

    void exportShowsAndCopies()
    {
        LibraryFixture f;
        const VocabDeck deck = f.decks.deck(QStringLiteral("Psalms & Songs"));
        VocabDeckCandidate word;
        word.strongsKey = QStringLiteral("H430");
        // runTask finishes the work before the screen opens, so the word is already in the deck
        // when it is exported.
        runTask(f.decks.adder->addCandidates(deck.deckId, {word}));
        f.open();
        f.deckAction(QStringLiteral("Export"))->click();
        auto* dialog = f.dialog<CsvExportDialog>(CsvExportDialog::kRouteName);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChildren<QLabel*>().front()->text(), QStringLiteral("Export Psalms & Songs"));
        const QString csv = f.decks.csv->exportDeck(deck.deckId);
        QVERIFY(csv.contains(QStringLiteral("\r\n")));
        // A plain text field keeps its line ends as \n, so the expected text is converted before
        // it is compared with the field.
        QCOMPARE(dialog->csvField()->toPlainText(), QString(csv).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(dialog->csvField()->isReadOnly());
        // Empties the clipboard first, so that text left there earlier cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        dialog->findChild<QPushButton*>(QStringLiteral("csvExportCopy"))->click();
        QVERIFY(waitUntil([&] { return f.topRoute() == routes::vocabDecks; }));
        // The clipboard must hold the CSV with its \r\n line ends. Copying from the field instead
        // would lose them.
        QCOMPARE(QGuiApplication::clipboard()->text(), csv);
    }

    void browserSearch()
    {
        LibraryFixture f;
        f.server.respond(QStringLiteral("GET"), kList, 200, kTwoDecks);
        // The dialog starts its first load on its own, without being opened as a route.
        SharedDeckBrowseDialog dialog(f.decks.shared.get());
        QVERIFY(waitUntil([&] { return !dialog.isLoading(); }));
        QCOMPARE(labelTexts(&dialog, QStringLiteral("sharedDeckName")), (QStringList{"Psalms & Songs", "Genesis"}));
        QCOMPARE(labelTexts(&dialog, QStringLiteral("sharedDeckCount")), (QStringList{"2 items", "1 items"}));
        QCOMPARE(f.server.lastRequest(kList).target, kList);

        dialog.searchField()->setText(QStringLiteral("  psa "));
        // Return starts the search just as the button does further down. The text is trimmed
        // before it goes into the query.
        QTest::keyClick(dialog.searchField(), Qt::Key_Return);
        // Loading must be on as soon as the key is handled; otherwise the wait below could end at
        // once and look at the old request.
        QVERIFY(dialog.isLoading());
        QVERIFY(waitUntil([&] { return !dialog.isLoading(); }));
        QCOMPARE(f.server.lastRequest(kList).target, kList + QStringLiteral("?q=psa"));

        // An empty field lists every deck again.
        dialog.searchField()->clear();
        dialog.findChild<QToolButton*>(QStringLiteral("sharedDeckSearchButton"))->click();
        QVERIFY(waitUntil([&] { return !dialog.isLoading(); }));
        // The request goes to the plain path again, without an empty "q" parameter.
        QCOMPARE(f.server.lastRequest(kList).target, kList);
        QCOMPARE(dialog.copyButtons().size(), size_t(2));
    }

    void browserStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("none found") << 200 << QByteArray(R"({"decks":[]})") << "No shared decks found.";
        // The server's detail "down" is not shown; a failed load has one fixed text.
        QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"down"})") << "Unable to load shared decks.";
    }

    void browserStates()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        LibraryFixture f;
        f.server.respond(QStringLiteral("GET"), kList, status, body);
        SharedDeckBrowseDialog dialog(f.decks.shared.get());
        QVERIFY(waitUntil([&] { return !dialog.isLoading(); }));
        QCOMPARE(dialog.statusText(), text);
        QVERIFY(dialog.copyButtons().empty());
    }

    // Signed out, a copy fetches the deck with a GET and stores it locally. The test holds back
    // the first reply to look at the dialog while that copy is still running.
    void browserCopiesOneAtATime()
    {
        LibraryFixture f;
        f.server.respond(QStringLiteral("GET"), kList, 200, kTwoDecks);
        // This reply waits until release() is called, which keeps the first copy running for as
        // long as the checks need.
        auto held = f.server.hold(QStringLiteral("GET"), kList + QStringLiteral("/s-1"), 200, deckJson("s-1", "Psalms & Songs"));
        f.server.respond(QStringLiteral("GET"), kList + QStringLiteral("/s-2"), 200, deckJson("s-2", "Genesis"));
        auto* screen = f.open();
        spawn(screen->browseSharedDecks(), "browse");
        auto* dialog = f.dialog<SharedDeckBrowseDialog>(SharedDeckBrowseDialog::kRouteName);
        QVERIFY(dialog);
        QVERIFY(waitUntil([&] { return !dialog->isLoading(); }));
        const auto buttons = dialog->copyButtons();
        buttons[0]->click();
        QVERIFY(dialog->isCopying());
        QVERIFY(!buttons[0]->isEnabled() && !buttons[1]->isEnabled());
        // Calls copyDeck directly, past the disabled button, to show that the method itself
        // refuses a second copy. No request for s-2 may reach the server.
        runTask(dialog->copyDeck(QStringLiteral("s-2")));   // refused while the first runs
        QCOMPARE(f.server.requestsTo(kList + QStringLiteral("/s-2")), 0);
        // A search while copying is allowed.
        dialog->search();
        QVERIFY(waitUntil([&] { return !dialog->isLoading(); }));
        // Counted before the reply is released, since the finished copy is what makes the library
        // load again.
        const auto before = f.loads->count();
        held->release();
        QVERIFY(f.reloaded(before));
        QCOMPARE(f.topRoute(), routes::vocabDecks);
        QCOMPARE(f.app.snackText(), QStringLiteral("Copied \"Psalms & Songs\" to My Decks."));
        // The new deck is the only one, it is the one shown, and it remembers the shared id s-1
        // that it came from.
        QCOMPARE(screen->data().decks.size(), size_t(1));
        QCOMPARE(screen->shownDeck()->name, QStringLiteral("Psalms & Songs"));
        QCOMPARE(screen->shownDeck()->sourceDeckId, std::optional<QString>(QStringLiteral("s-1")));
    }

    // Signed in, the copy is a POST to the server. A refusal must leave the dialog ready for
    // another try and the local store empty.
    void browserCopyRefusedStaysOpen()
    {
        LibraryFixture f;
        f.signIn();
        f.server.respond(QStringLiteral("GET"), kList, 200, kTwoDecks);
        f.server.respond(QStringLiteral("POST"), kList + QStringLiteral("/s-1/copy"), 403, R"({"detail":"Deck is private."})");
        f.app.push(QStringLiteral("/page"));
        SharedDeckBrowseDialog dialog(f.decks.shared.get());
        // Puts the dialog under a page of the frame, because the message is then read from that
        // frame.
        dialog.setParent(f.app.top());
        QVERIFY(waitUntil([&] { return !dialog.isLoading(); }));
        runTask(dialog.copyDeck(QStringLiteral("s-1")));
        // Here the server's own detail is shown, unlike the fixed text for a list that cannot be
        // loaded.
        QCOMPARE(f.app.snackText(), QStringLiteral("Deck is private."));
        QVERIFY(!dialog.isCopying());
        QVERIFY(dialog.copyButtons()[0]->isEnabled());
        QVERIFY(f.decks.store.decks().empty());
        // A parent widget deletes its children, and this dialog lives on the stack, so it is taken
        // out again before the end.
        dialog.setParent(nullptr);
    }

    void bannerForUnknownKey()
    {
        LibraryFixture f;
        f.server.respond(QStringLiteral("GET"), kList + QStringLiteral("/gone"), 404, R"({"detail":"Not found."})");
        SharedDeckLinkBanner banner(f.decks.shared.get(), QStringLiteral("gone"));
        // The request starts with the banner, so its first state can be checked before the event
        // loop has delivered any reply.
        QCOMPARE(banner.state(), SharedDeckLinkBanner::State::loading);
        QCOMPARE(banner.detailText(), QStringLiteral("Loading shared deck..."));
        // The key stands in for the title until a name is known, and stays there when loading
        // fails.
        QCOMPARE(banner.titleText(), QStringLiteral("gone"));
        QVERIFY(waitUntil([&] { return banner.state() != SharedDeckLinkBanner::State::loading; }));
        QCOMPARE(banner.state(), SharedDeckLinkBanner::State::failed);
        QCOMPARE(banner.titleText(), QStringLiteral("gone"));
        QCOMPARE(banner.detailText(), QStringLiteral("Unable to load shared deck."));
        // isHidden tells whether the button itself was hidden. isVisible would be false in any
        // case, because the banner is never shown.
        QVERIFY(banner.copyButton()->isHidden());

        // A new key asks again.
        f.server.respond(QStringLiteral("GET"), kList + QStringLiteral("/s-2"), 200, deckJson("s-2", "Genesis"));
        banner.setSharedDeckKey(QStringLiteral("s-2"));
        // The state was failed before, so this wait can end only after the new key has been
        // loaded.
        QVERIFY(waitUntil([&] { return banner.state() == SharedDeckLinkBanner::State::loaded; }));
        QCOMPARE(banner.titleText(), QStringLiteral("Genesis"));
        QCOMPARE(banner.detailText(), QStringLiteral("1 items"));
        QVERIFY(!banner.copyButton()->isHidden());
    }

    void bannerCopySelectsAndReloads()
    {
        LibraryFixture f;
        // A deck is already there, so the check on the shown deck proves that the copy gets
        // selected and is not merely the first one.
        f.decks.deck(QStringLiteral("Mine"));
        f.server.respond(QStringLiteral("GET"), kList + QStringLiteral("/s-2"), 200, deckJson("s-2", "Genesis"));
        VocabDeckRouteArgs args;
        args.sharedDeckKey = QStringLiteral("s-2");
        auto* screen = f.open(args);
        QVERIFY(waitUntil([&] { return screen->banner()->state() == SharedDeckLinkBanner::State::loaded; }));
        // Two rounds show that the button works again after a copy, with 2 decks after the first
        // press and 3 after the second.
        for (int copy = 1; copy <= 2; ++copy) {
            const auto before = f.loads->count();
            screen->banner()->copyButton()->click();
            QVERIFY(screen->banner()->isCopying() && !screen->banner()->copyButton()->isEnabled());
            QVERIFY(f.reloaded(before));
            // The reload and the end of copying are two separate events, so each is waited for
            // before the button is checked and pressed again.
            QVERIFY(waitUntil([&] { return !screen->banner()->isCopying(); }));
            QCOMPARE(f.app.snackText(), QStringLiteral("Copied \"Genesis\" to My Decks."));
            QCOMPARE(screen->data().decks.size(), size_t(1 + copy));   // each press is a new copy
            QCOMPARE(screen->shownDeck()->name, QStringLiteral("Genesis"));
            QVERIFY(screen->banner()->copyButton()->isEnabled());
        }
    }
};

ZYV_TEST_MAIN(TestVocabDeckDialogs)
#include "tst_vocab_deck_dialogs.moc"
