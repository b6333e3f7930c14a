#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "features/lexicon/lexicon_screen.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "support/shell_test_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "ui/service_entries.h"

#include <QPushButton>
#include <QLineEdit>
#include <QTest>

using namespace zyv;

namespace {

QString topRouteName(test::ShellHarness& app) { return app.navigator().top() ? app.navigator().top()->name() : QString(); }

} // namespace

// The add-to-deck button of the Lexicon screen's entry, through the real deck service on a user
// database in a fresh home.
class TestAddToVocabDeckButton : public QObject {
    Q_OBJECT

private slots:
    void addToDeckThroughTheService()
    {
        test::TestHome home;
        std::unique_ptr<UserDatabase> database = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
        SqliteVocabDeckRepository decks(*database);
        std::unique_ptr<BibleVocabDeckLexiconLookup> lookup;
        test::ShellHarness app([&](ServiceContainer& s) {
            s.addCreated<AddToVocabDeckService>(entries::kAddToVocabDeckService, [&](ServiceContainer& c) -> std::shared_ptr<AddToVocabDeckService> {
                lookup = std::make_unique<BibleVocabDeckLexiconLookup>(c.getShared<BibleRepository>());
                return std::make_shared<LexiconAddToVocabDeckService>(decks, *lookup);
            });
        });
        app.push(QStringLiteral("zyv://strongs/H430"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        QVERIFY(test::waitUntil([&] { return !screen->state().searching() && screen->state().rowCount() > 0; }));
        auto* add = screen->detailWidget()->findChild<AddToVocabDeckButton*>();
        add->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("addToVocabDeck"); }));
        auto* sheet = qobject_cast<AddToVocabDeckSheet*>(app.navigator().top()->content());
        QVERIFY(sheet);
        sheet->newDeckField()->setText(QStringLiteral("Elohim"));
        sheet->findChild<QPushButton*>(QStringLiteral("createDeckAndAdd"))->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/lexicon"); }));
        const auto all = decks.decks();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].name, QStringLiteral("Elohim"));
        const auto items = decks.items(all[0].deckId);
        QCOMPARE(items.size(), size_t(1));
        QVERIFY(items[0].strongsKey.startsWith(QStringLiteral("H")) && items[0].strongsKey.endsWith(QStringLiteral("430")));
        QCOMPARE(app.snackText(), QStringLiteral("Added to Elohim."));

        // An existing deck is offered by name; adding the same word again updates the one card.
        add->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("addToVocabDeck"); }));
        auto* choice = app.navigator().top()->content()->findChild<QPushButton*>(QStringLiteral("addToDeckChoice"));
        QCOMPARE(choice->text(), QStringLiteral("Elohim"));
        choice->click();
        QVERIFY(test::waitUntil([&] { return topRouteName(app) == QStringLiteral("/lexicon"); }));
        QCOMPARE(decks.items(all[0].deckId).size(), size_t(1));
    }

    void withoutDeckServicesTheLearnerIsTold()
    {
        test::ShellHarness app;
        app.push(QStringLiteral("zyv://strongs/H430"));
        auto* screen = qobject_cast<LexiconScreen*>(app.top());
        QVERIFY(test::waitUntil([&] { return !screen->state().searching() && screen->state().rowCount() > 0; }));
        screen->detailWidget()->findChild<AddToVocabDeckButton*>()->click();
        QVERIFY(test::waitUntil([&] { return app.snackText() == QStringLiteral("Vocabulary decks are unavailable here."); }));
        QVERIFY(topRouteName(app) != QStringLiteral("addToVocabDeck"));
    }
};

QTEST_MAIN(TestAddToVocabDeckButton)
#include "tst_add_to_vocab_deck_button.moc"
