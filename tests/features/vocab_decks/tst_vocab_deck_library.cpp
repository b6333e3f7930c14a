// The deck library screen: its selection, layouts, list and detail texts, and each deck operation
// against the real store, CSV service and a fake sharing server.
#include "features/vocab_decks/deck_library_data.h"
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

// Reply body for the shared deck lookup in sharedLinkOnEmptyLibrary. Its name and its itemCount of
// 2 are what that test expects back as the banner's title and "2 items", so change them together.
const char* kSharedDeck = R"({"sharedDeckId":"s-9","name":"Shared Psalms","itemCount":2,
  "items":[{"strongsKey":"H7225"},{"strongsKey":"H430"}]})";

// Writes one card per key straight to the store, bypassing the screen. The position in keys
// becomes sortOrder, starting at 0, and the cards share one timestamp, so their order can't be
// told from the times. The item id is built from deck id and key, so keys must not repeat within a
// deck.
void addItems(DeckServices& decks, const VocabDeck& deck, const QStringList& keys)
{
    const UtcTime now = UtcTime::now();
    for (int i = 0; i < keys.size(); ++i) {
        VocabDeckItem item;
        item.itemId = deck.deckId + u'-' + keys[i];
        item.deckId = deck.deckId;
        item.strongsKey = keys[i];
        item.sortOrder = i;
        item.createdAt = now;
        item.updatedAt = now;
        decks.store.saveItem(item);
    }
}

// Reads the keys back from the store in the order it returns them, so a test checks what was saved
// rather than what the screen has drawn.
QStringList keysOf(DeckServices& decks, const QString& deckId)
{
    QStringList out;
    for (const auto& item : decks.store.items(deckId))
        out << item.strongsKey;
    return out;
}

// Searches under the body the screen has at the time of the call. Callers use the index as the row
// number, and should call again after a reload or a selection instead of keeping an old list.
QList<QToolButton*> itemButtons(VocabDeckLibraryScreen* screen, const QString& objectName)
{
    return screen->body()->findChildren<QToolButton*>(objectName);
}

} // namespace

// Apart from subtitle and masteredPercent, which call the text functions directly, each test
// builds its own LibraryFixture, so no decks carry over. Decks go into the store before f.open(),
// and the newest one is shown unless something else is selected. For an operation that reloads,
// the test notes f.loads->count() first, acts, then waits with f.reloaded(before); taking the
// count after the action could miss the load.
class TestVocabDeckLibrary : public QObject {
    Q_OBJECT

private slots:
    // Deck ids exist only once the test body has created its decks, so the first column holds
    // markers that initialSelection() turns into real ids. "nope" is passed on as it stands.
    void initialSelection_data()
    {
        QTest::addColumn<QString>("deckId");   // "deleted", "second" or another text
        QTest::addColumn<QString>("shown");
        QTest::newRow("no id") << "" << "Newest";
        QTest::newRow("a deck's id, padded") << "second" << "Older";
        QTest::newRow("a deleted deck") << "deleted" << "Newest";
        QTest::newRow("an id of no deck") << "nope" << "Newest";
    }

    void initialSelection()
    {
        QFETCH(QString, deckId);
        QFETCH(QString, shown);
        LibraryFixture f;
        // Created and then soft deleted, so three decks are made but the screen must list two. Its
        // id stays available for the row that opens the screen on a deleted deck.
        const VocabDeck gone = f.decks.deck(QStringLiteral("Gone"));
        f.decks.store.softDeleteDeck(gone.deckId);
        const VocabDeck older = f.decks.deck(QStringLiteral("Older"));
        // Keeps the creation times of the two decks apart. Made within the same clock tick,
        // neither would be clearly the newest, and the default selection could go either way.
        QTest::qWait(5);
        f.decks.deck(QStringLiteral("Newest"));
        VocabDeckRouteArgs args;
        // The "second" row puts two spaces before the id and one after, so Older is found only if
        // the screen trims the id. With an empty marker args.deckId stays unset.
        if (deckId == QStringLiteral("deleted"))
            args.deckId = gone.deckId;
        else if (deckId == QStringLiteral("second"))
            args.deckId = QStringLiteral("  ") + older.deckId + QStringLiteral(" ");
        else if (!deckId.isEmpty())
            args.deckId = deckId;
        auto* screen = f.open(args);
        QCOMPARE(screen->data().decks.size(), size_t(2));
        QCOMPARE(screen->shownDeck()->name, shown);
        QCOMPARE(screen->body()->findChild<QLabel*>(QStringLiteral("deckDetailName"))->text(), shown);
    }

    void sharedLinkOnEmptyLibrary()
    {
        LibraryFixture f;
        // The reply is registered before the screen opens, because opening is what starts the
        // lookup. The path has the bare key while the route argument is " psalms ", so the request
        // matches only once the key has been trimmed.
        f.server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/vocab-decks/shared/psalms"), 200, kSharedDeck);
        VocabDeckRouteArgs args;
        args.sharedDeckKey = QStringLiteral(" psalms ");
        auto* screen = f.open(args);
        auto* banner = screen->banner();
        QVERIFY(banner);
        QVERIFY(waitUntil([&] { return banner->state() == SharedDeckLinkBanner::State::loaded; }));
        QCOMPARE(banner->titleText(), QStringLiteral("Shared Psalms"));
        QCOMPARE(banner->detailText(), QStringLiteral("2 items"));
        // A shared link doesn't stand in for decks of one's own: the body is still the
        // empty-library one, with the banner shown above it.
        QCOMPARE(screen->body()->objectName(), QStringLiteral("deckLibraryEmpty"));
        // A body laid in after the screen is shown appears on the next turn of the event loop.
        QVERIFY(waitUntil([&] { return banner->isVisible() && screen->body()->isVisible(); }));
        // QRect::bottom() is the last row inside the rectangle, so a banner at y 0 with height 60
        // has bottom 59 and a body directly below has top 60. The positions mean something only
        // after the wait above, once both widgets are laid out.
        QVERIFY(banner->geometry().bottom() <= screen->body()->geometry().top());
        QCOMPARE(screen->body()->findChild<QLabel*>(QStringLiteral("deckLibraryEmptyTitle"))->text(),
                 QStringLiteral("No vocabulary decks yet"));
        // The pattern is anchored at both ends, so longer texts in the body that merely contain
        // "Create" or "Import CSV" are dropped and just the two labels are compared, in order.
        QCOMPARE(LibraryFixture::textsOf(screen->body(), {}).filter(QRegularExpression("^(Create|Import CSV)$")),
                 (QStringList{"Create", "Import CSV"}));
    }

    void itemMoves()
    {
        // One is created first and Three later, so Three is the newest and is the deck shown on
        // opening. One is kept for the single-card check at the end.
        LibraryFixture f;
        const VocabDeck one = f.decks.deck(QStringLiteral("One"));
        addItems(f.decks, one, {"H430"});
        QTest::qWait(5);
        const VocabDeck three = f.decks.deck(QStringLiteral("Three"));
        addItems(f.decks, three, {"H1", "H2", "H3"});
        auto* screen = f.open();

        // The first and last rows cannot move past the ends.
        const auto ups = itemButtons(screen, QStringLiteral("moveUpButton"));
        const auto downs = itemButtons(screen, QStringLiteral("moveDownButton"));
        QCOMPARE(ups.size(), 3);
        QVERIFY(!ups[0]->isEnabled() && ups[1]->isEnabled() && downs[1]->isEnabled() && !downs[2]->isEnabled());
        auto before = f.loads->count();
        // Moving row 0 down swaps it with row 1, turning H1, H2, H3 into H2, H1, H3. The keys are
        // read after the reload, by which time the new order has been saved.
        downs[0]->click();
        QVERIFY(f.reloaded(before));
        QCOMPARE(keysOf(f.decks, three.deckId), (QStringList{"H2", "H1", "H3"}));

        // A card removed meanwhile does not move, and nothing else does either.
        const VocabDeckItem second = f.decks.store.items(three.deckId)[1];
        // The copy taken above is H1, which sits at row 1 after the swap. Removing it directly in
        // the store leaves the screen unaware, so the copy handed to moveItem is out of date.
        f.decks.store.removeItem(three.deckId, second.strongsKey);
        before = f.loads->count();
        // The -1 asks for a move up. H1 is gone from the store, so H2 and H3 keep their places,
        // and the unchanged load count shows that a move with no effect doesn't trigger a reload.
        runTask(screen->moveItem(three, second, -1));
        QCOMPARE(keysOf(f.decks, three.deckId), (QStringList{"H2", "H3"}));
        QCOMPARE(f.loads->count(), before);

        // Exactly one card: neither move is offered.
        screen->selectDeck(one.deckId);
        // Selecting a deck redraws the body at once, so the same lookup now finds the one row of
        // deck One. That row is both first and last, which disables both moves, while removal
        // stays possible.
        QCOMPARE(itemButtons(screen, QStringLiteral("moveUpButton")).size(), 1);
        QVERIFY(!itemButtons(screen, QStringLiteral("moveUpButton"))[0]->isEnabled());
        QVERIFY(!itemButtons(screen, QStringLiteral("moveDownButton"))[0]->isEnabled());
        QVERIFY(itemButtons(screen, QStringLiteral("removeItemButton"))[0]->isEnabled());
    }

    void itemRowsAndProgress()
    {
        LibraryFixture f;
        const VocabDeck deck = f.decks.deck(QStringLiteral("Words"));
        addItems(f.decks, deck, {"H430", "H7225"});
        // Row 1 is H7225, since addItems numbered the cards 0 and 1. The changed copy keeps its
        // item id, so saving it updates the card instead of adding a third.
        VocabDeckItem item = f.decks.store.items(deck.deckId)[1];
        item.lemma = QStringLiteral(" רֵאשִׁית ");
        item.gloss = QStringLiteral("beginning");
        // A reference of nothing but spaces counts as missing, so the subtitle expected below is
        // the gloss alone with no separator after it.
        item.sampleReference = QStringLiteral("  ");
        item.sortOrder = 4;   // a gap stays a gap
        f.decks.store.saveItem(item);
        auto* screen = f.open();
        QStringList titles, badges;
        // U+200E is the invisible left-to-right mark. It is stripped so that the comparison covers
        // the visible text: the lemma without its outer spaces, two spaces, then the key, or just
        // the key when there is no lemma.
        for (auto* l : screen->body()->findChildren<QLabel*>(QStringLiteral("deckItemTitle")))
            titles << l->text().remove(QChar(0x200E));
        for (auto* l : screen->body()->findChildren<QLabel*>(QStringLiteral("deckItemBadge")))
            badges << l->text();
        QCOMPARE(titles, (QStringList{"H430", "רֵאשִׁית  H7225"}));
        // The badge is sortOrder plus one, not the row number: 0 gives "1" and 4 gives "5",
        // although the second card is only the second row.
        QCOMPARE(badges, (QStringList{"1", "5"}));
        QCOMPARE(screen->body()->findChild<QLabel*>(QStringLiteral("deckItemSubtitle"))->text(), QStringLiteral("beginning"));
        QCOMPARE(LibraryFixture::textsOf(screen->body()->findChild<QWidget*>(QStringLiteral("deckProgressChips")),
                                         QStringLiteral("deckChip")),
                 (QStringList{"2 items", "0% mastered", "0 due", "0 lapsed"}));

        // Removing the last card leaves the empty text.
        runTask(screen->removeItem(deck, f.decks.store.items(deck.deckId)[0]));
        const auto before = f.loads->count();
        // Row 0 is looked up in the store again. The first removal took H430, so this one takes
        // H7225 and leaves the deck without cards.
        runTask(screen->removeItem(deck, f.decks.store.items(deck.deckId)[0]));
        QVERIFY(f.reloaded(before));
        QVERIFY(screen->body()->findChild<QLabel*>(QStringLiteral("deckNoItems")));
    }

    // The enums travel as ints and are cast back in subtitle(). In the summary column "-" means
    // that no summary is passed, which drops the last part, whereas "0/0" is a real summary of an
    // empty deck and must still be printed.
    void subtitle_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("visibility");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("summary");   // "mastered/total" or "-"
        QTest::addColumn<QString>("expected");
        QTest::newRow("every part") << int(VocabDeckStudyOrderMode::randomMastery) << int(VocabDeckVisibility::privateDeck)
                                    << "hebrew" << "3/20" << "Random Mastery  Private  Hebrew  3/20";
        QTest::newRow("no language, no summary") << int(VocabDeckStudyOrderMode::curriculum)
                                                 << int(VocabDeckVisibility::unlisted) << "" << "-"
                                                 << "Curriculum  Unlisted";
        QTest::newRow("empty deck") << int(VocabDeckStudyOrderMode::curriculum) << int(VocabDeckVisibility::publicDeck)
                                    << "aramaic" << "0/0" << "Curriculum  Public  Aramaic  0/0";
    }

    void subtitle()
    {
        QFETCH(int, order);
        QFETCH(int, visibility);
        QFETCH(QString, language);
        QFETCH(QString, summary);
        QFETCH(QString, expected);
        VocabDeck deck;
        deck.studyOrderMode = VocabDeckStudyOrderMode(order);
        deck.visibility = VocabDeckVisibility(visibility);
        // An empty text leaves deck.language unset, so the language part must vanish along with
        // its two-space separator.
        if (!language.isEmpty())
            deck.language = biblicalLanguageFromId(language);
        std::optional<VocabDeckProgressSummary> s;
        if (summary != QStringLiteral("-")) {
            s = VocabDeckProgressSummary{};
            // section() picks the fields around the slash: "3/20" gives 3 for field 0 and 20 for
            // field 1.
            s->masteredItems = summary.section(u'/', 0, 0).toInt();
            s->totalItems = summary.section(u'/', 1, 1).toInt();
        }
        QCOMPARE(deckSubtitle(deck, s), expected);
    }

    // Pins down the rounding. 1 of 8 is 12.5 and must give 13, and 1 of 200 is 0.5 and must give
    // 1; rounding halves to the nearest even number would give 12 and 0. With no cards the label
    // is 0%, so a total of zero must not be divided by.
    void masteredPercent_data()
    {
        QTest::addColumn<int>("mastered");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no cards") << 0 << 0 << "0% mastered";
        QTest::newRow("half up") << 1 << 8 << "13% mastered";   // 12.5
        QTest::newRow("small half") << 1 << 200 << "1% mastered";   // 0.5
        QTest::newRow("below half") << 1 << 3 << "33% mastered";
        QTest::newRow("above half") << 2 << 3 << "67% mastered";
        QTest::newRow("all") << 20 << 20 << "100% mastered";
    }

    void masteredPercent()
    {
        QFETCH(int, mastered);
        QFETCH(int, total);
        QFETCH(QString, expected);
        VocabDeckProgressSummary s;
        s.masteredItems = mastered;
        s.totalItems = total;
        QCOMPARE(masteredPercentLabel(s), expected);
    }

    void editAndCreateNames()
    {
        LibraryFixture f;
        const VocabDeck deck = f.decks.deck(QStringLiteral("Psalms"));
        auto* screen = f.open();

        // Editing with the name cleared saves it empty, as typed.
        spawn(screen->editDeck(deck), "edit");
        // editDeck() waits for the dialog to be answered, so it is started with spawn() and the
        // dialog is then fetched and driven from here. Running it to its end with runTask() would
        // leave nobody to press Save.
        auto* edit = f.dialog<DeckMetadataDialog>(DeckMetadataDialog::kRouteName);
        QVERIFY(edit);
        QCOMPARE(edit->nameField()->text(), QStringLiteral("Psalms"));
        edit->nameField()->clear();
        auto before = f.loads->count();
        edit->findChild<QPushButton*>(QStringLiteral("deckMetadataSave"))->click();
        QVERIFY(f.reloaded(before));
        QCOMPARE(f.decks.store.deck(deck.deckId)->name, QString());

        // Creating with a blank name gives "Untitled Deck", and selects it.
        spawn(screen->editDeck(), "create");
        auto* create = f.dialog<DeckMetadataDialog>(DeckMetadataDialog::kRouteName);
        QVERIFY(create);
        // Three spaces count as blank. Only creation replaces a blank name; the edit above kept an
        // empty one, so the two paths must not share the fallback.
        create->nameField()->setText(QStringLiteral("   "));
        before = f.loads->count();
        create->findChild<QPushButton*>(QStringLiteral("deckMetadataSave"))->click();
        QVERIFY(f.reloaded(before));
        QCOMPARE(screen->data().decks.size(), size_t(2));
        QCOMPARE(screen->shownDeck()->name, QStringLiteral("Untitled Deck"));
    }

    void deleteAsksFirst()
    {
        LibraryFixture f;
        f.decks.deck(QStringLiteral("Older"));
        QTest::qWait(5);
        const VocabDeck deck = f.decks.deck(QStringLiteral("Psalms"));
        auto* screen = f.open();
        // The cancelled round comes first because it must leave the deck in place for the
        // confirmed round, which works on the same deck.
        for (bool confirm : {false, true}) {
            const auto before = f.loads->count();
            f.deckAction(QStringLiteral("Delete"))->click();
            QVERIFY(waitUntil([&] { return f.topRoute() == QStringLiteral("deleteDeckDialog"); }));
            QWidget* box = f.app.navigator().top()->content();
            QCOMPARE(box->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                     QStringLiteral("Archive \"Psalms\" and remove it from your list?"));
            QCOMPARE(LibraryFixture::textsOf(box, QStringLiteral("dialogAction")), (QStringList{"Cancel", "Delete"}));
            const auto buttons = box->findChildren<QPushButton*>(QStringLiteral("dialogAction"));
            // Cancel is index 0 and Delete index 1, the order checked just above.
            buttons[confirm ? 1 : 0]->click();
            // Cancelling starts no load to wait for, so a short fixed wait gives a wrong deletion
            // time to reach the store before the check.
            if (confirm)
                QVERIFY(f.reloaded(before));
            else
                QTest::qWait(30);
            // The store still returns the deck after deletion, marked as deleted, which is why the
            // flag is compared with confirm instead of looking for a missing deck.
            QCOMPARE(f.decks.store.deck(deck.deckId)->isDeleted(), confirm);
        }
        QCOMPARE(screen->shownDeck()->name, QStringLiteral("Older"));
    }

    void importWithoutKeyColumn()
    {
        LibraryFixture f;
        const VocabDeck older = f.decks.deck(QStringLiteral("Older"));
        QTest::qWait(5);
        f.decks.deck(QStringLiteral("Newest"));
        auto* screen = f.open();
        // Older is selected on purpose. Newest is the default, so if the import reset the
        // selection, the last check would see Newest instead.
        screen->selectDeck(older.deckId);
        spawn(screen->importDeck(), "import");
        auto* dialog = f.dialog<CsvImportDialog>(CsvImportDialog::kRouteName);
        QVERIFY(dialog);
        // The header has no key column, so both data rows are skipped. The blank line and the "#
        // note" line aren't counted at all: four lines follow the header, yet the message says 2.
        dialog->csvField()->setPlainText(QStringLiteral("lemma,gloss\nאֱלֹהִים,God\n\n# note\nרֵאשִׁית,beginning\n"));
        const auto before = f.loads->count();
        dialog->findChild<QPushButton*>(QStringLiteral("csvImportSubmit"))->click();
        QVERIFY(f.reloaded(before));
        QCOMPARE(f.app.snackText(), QStringLiteral("Imported 0; skipped 2."));
        QCOMPARE(screen->data().decks.size(), size_t(2));
        QCOMPARE(screen->selectedDeckId(), std::optional<QString>(older.deckId));
    }

    void importIntoTargetCountsDuplicatesAsSkipped()
    {
        LibraryFixture f;
        const VocabDeck deck = f.decks.deck(QStringLiteral("Psalms"));
        auto* screen = f.open();
        f.deckAction(QStringLiteral("Import"))->click();
        auto* dialog = f.dialog<CsvImportDialog>(CsvImportDialog::kRouteName);
        QVERIFY(dialog);
        // Four rows give 3 imported and 2 skipped, five in all. H430 twice and H7225 make the
        // three, while the repeated H430 and the rejected X12 make the two. The deck still ends up
        // with just two cards.
        dialog->csvField()->setPlainText(QStringLiteral("strongs_key\nH430\nH430\nX12\nH7225\n"));
        const auto before = f.loads->count();
        dialog->findChild<QPushButton*>(QStringLiteral("csvImportSubmit"))->click();
        QVERIFY(f.reloaded(before));
        // The repeated row is written again (an update) and also counted among the skipped.
        QCOMPARE(f.app.snackText(), QStringLiteral("Imported 3; skipped 2."));
        QCOMPARE(keysOf(f.decks, deck.deckId), (QStringList{"H430", "H7225"}));
        QCOMPARE(screen->shownDeck()->deckId, deck.deckId);
    }

    void publishPrivateDeck()
    {
        LibraryFixture f;
        f.signIn();
        const VocabDeck deck = f.decks.deck(QStringLiteral("Psalms"));
        // The slug in the reply contains a space, so the link must carry it as %20, both in the
        // message and on the clipboard.
        f.server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/vocab-decks/") + deck.deckId + QStringLiteral("/publish"),
                         200, R"({"sharedDeckId":"s-1","name":"Psalms","visibility":"public","shareSlug":"psalms 1"})");
        auto* screen = f.open();
        QCOMPARE(f.textsOf(screen->body()->findChild<QWidget*>(QStringLiteral("deckActions")), QStringLiteral("deckAction")),
                 (QStringList{"Edit", "Import", "Export", "Publish", "Delete"}));
        const auto before = f.loads->count();
        f.deckAction(QStringLiteral("Publish"))->click();
        QVERIFY(f.reloaded(before));
        const QString link = QStringLiteral("zyv://deck/shared/psalms%201");
        QCOMPARE(f.app.snackText(), QStringLiteral("Published in Shared Decks. Link copied: ") + link);
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        QCOMPARE(f.textsOf(screen->body()->findChild<QWidget*>(QStringLiteral("deckSettingChips")), QStringLiteral("deckChip")),
                 (QStringList{"Random Mastery", "Public"}));
        // Publishing swaps the single Publish action for Update Share, Unpublish and Copy Link, in
        // the same place before Delete.
        QCOMPARE(f.textsOf(screen->body()->findChild<QWidget*>(QStringLiteral("deckActions")), QStringLiteral("deckAction")),
                 (QStringList{"Edit", "Import", "Export", "Update Share", "Unpublish", "Copy Link", "Delete"}));

        // Publishing has already put this link on the clipboard. Without clearing it, the next
        // check would pass even if Copy Link did nothing.
        QGuiApplication::clipboard()->clear();
        f.deckAction(QStringLiteral("Copy Link"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        // The clipboard is checked right after the click, but the message is polled for up to
        // three seconds, as the one from publishing may still be showing.
        QTRY_COMPARE_WITH_TIMEOUT(f.app.snackText(), QStringLiteral("Copied ") + link, 3000);
    }

    void publishSignedOut()
    {
        LibraryFixture f;
        const VocabDeck deck = f.decks.deck(QStringLiteral("Psalms"));
        auto* screen = f.open();
        f.deckAction(QStringLiteral("Publish"))->click();
        // A refused publish doesn't reload the library, so the message is the thing to wait for.
        // The checks after it show that the stored deck is unchanged and that nothing was sent to
        // the server.
        QVERIFY(waitUntil([&] { return !f.app.snackText().isEmpty(); }));
        QCOMPARE(f.app.snackText(), QStringLiteral("Sign in before sharing a deck."));
        QCOMPARE(*f.decks.store.deck(deck.deckId), deck);
        QVERIFY(f.server.requests().empty());
        (void)screen;
    }

    void privateKeepsTheShare()
    {
        LibraryFixture f;
        const VocabDeck deck = f.decks.deck(QStringLiteral("Psalms"), VocabDeckVisibility::publicDeck, QStringLiteral("psalms-1"));
        auto* screen = f.open();
        f.deckAction(QStringLiteral("Edit"))->click();
        auto* edit = f.dialog<DeckMetadataDialog>(DeckMetadataDialog::kRouteName);
        QVERIFY(edit);
        edit->sharingBox()->setCurrentText(QStringLiteral("Private"));
        const auto before = f.loads->count();
        edit->findChild<QPushButton*>(QStringLiteral("deckMetadataSave"))->click();
        QVERIFY(f.reloaded(before));
        const auto saved = *f.decks.store.deck(deck.deckId);
        QCOMPARE(saved.visibility, VocabDeckVisibility::privateDeck);
        // Choosing Private changes the visibility but keeps the slug, so the share can still be
        // managed. The actions follow from that: this private deck offers Update Share and
        // Unpublish, where one never shared offers Publish.
        QCOMPARE(saved.shareSlug, std::optional<QString>(QStringLiteral("psalms-1")));
        QCOMPARE(f.textsOf(screen->body()->findChild<QWidget*>(QStringLiteral("deckSettingChips")), QStringLiteral("deckChip")),
                 (QStringList{"Random Mastery", "Private"}));
        QVERIFY(f.deckAction(QStringLiteral("Update Share")) && f.deckAction(QStringLiteral("Unpublish")));
    }

    // The two widths sit on either side of the limit: 860 is the first width with two panes.
    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("twoPanes");
        QTest::newRow("859") << 859 << false;
        QTest::newRow("860") << 860 << true;
    }

    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, twoPanes);
        LibraryFixture f(QSize(width, 700));
        f.decks.deck(QStringLiteral("Older"));
        QTest::qWait(5);
        f.decks.deck(QStringLiteral("Newest"));
        auto* screen = f.open();
        QCOMPARE(screen->isTwoPane(), twoPanes);
        // The heading belongs to the single-column layout, so its presence must be the opposite of
        // twoPanes.
        QCOMPARE(bool(screen->body()->findChild<QLabel*>(QStringLiteral("myDecksHeading"))), !twoPanes);
        if (twoPanes)
            QCOMPARE(screen->body()->findChild<QWidget*>(QStringLiteral("deckListPane"))->width(),
                     VocabDeckLibraryScreen::kDeckListWidth);
    }

    void widthAndSelectionRedrawWithoutReload()
    {
        LibraryFixture f(QSize(1000, 700));
        const VocabDeck older = f.decks.deck(QStringLiteral("Older"));
        QTest::qWait(5);
        f.decks.deck(QStringLiteral("Newest"));
        auto* screen = f.open();
        QVERIFY(screen->isTwoPane());
        const auto loads = f.loads->count();
        // Going from 1000 to 700 crosses the 860 limit. The layout follows later, through the
        // event loop, hence the wait before looking for anything in the new body.
        f.app.window.resize(700, 700);
        QVERIFY(waitUntil([&] { return !screen->isTwoPane(); }));
        QVERIFY(screen->body()->findChild<QLabel*>(QStringLiteral("myDecksHeading")));
        // Tiles are looked up after the layout change, since the redraw may have replaced earlier
        // ones, and are matched by their deckId property instead of by their text.
        QAbstractButton* olderTile = nullptr;
        for (auto* tile : screen->body()->findChildren<QAbstractButton*>(QStringLiteral("deckTile")))
            if (tile->property("deckId").toString() == older.deckId)
                olderTile = tile;
        QVERIFY(olderTile);
        olderTile->click();
        QCOMPARE(screen->shownDeck()->deckId, older.deckId);
        QCOMPARE(screen->body()->findChild<QLabel*>(QStringLiteral("deckDetailName"))->text(), QStringLiteral("Older"));
        // Neither the resize nor the selection may read the store again; both redraw from the data
        // already loaded.
        QCOMPARE(f.loads->count(), loads);
    }

    void lastLoadStartedIsShown()
    {
        LibraryFixture f;
        f.decks.deck(QStringLiteral("First"));
        auto* screen = f.open();
        const auto before = f.loads->count();
        // Second is saved while this load is still running, so the load may have missed it. The
        // refresh after it must replace this one: the count rises by one, not two, and both decks
        // are in the data shown.
        screen->refresh();
        QVERIFY(screen->isLoading());
        f.decks.deck(QStringLiteral("Second"));
        screen->refresh();
        QVERIFY(f.reloaded(before));
        QCOMPARE(f.loads->count(), before + 1);   // the earlier load gave way
        QCOMPARE(screen->data().decks.size(), size_t(2));
    }
};

ZYV_TEST_MAIN(TestVocabDeckLibrary)
#include "tst_vocab_deck_library.moc"
