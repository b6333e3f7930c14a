/*
 * Follows a candidate word from its key through the lexicon to a stored card, and checks what is
 * kept when the same word is added again. AddFixture links the parts: the service asks the lookup,
 * the lookup asks KeyedBible, and the result is written to the deck repository of DeckFixture.
 * Most tests create deck "d" first, add candidates, then compare the returned card with the stored
 * one or with the keys KeyedBible was asked for. The last test resolves the same services from the
 * application's container instead.
 */
#include "../../core/user_data/vocab_deck_fixture.h"
#include "app/app_component.h"
#include "ui/service_container.h"
#include "app/zyv_app.h"
#include "platform/http/zyv_api_config.h"
#include "core/user_data/vocab_deck_csv.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "core/user_data/vocab_mastery_service.h"
#include "data/app_database.h"
#include "core/vocab_decks/shared_vocab_deck_service.h"
#include "data/bible_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "models/lexicon_entry.h"
#include "support/task_runner.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// A corpus that knows a few entries by their exact key and records what it was asked.
class KeyedBible final : public BibleRepository {
public:
    // The base class wants a pending connection, so a coroutine that yields an empty one is
    // started on the spot. The override below answers from the table and does not use it. The
    // lambda captures nothing, so its coroutine does not depend on the temporary lambda object.
    KeyedBible() : BibleRepository(PendingCorpusConnection([]() -> QCoro::Task<CorpusConnection> { co_return CorpusConnection(); }())) {}
    QStringList asked;
    QHash<QString, LexiconEntry> entries;

    QCoro::Task<std::optional<LexiconEntry>> lexiconEntryForStrong(QString key) override
    {
        // Logged before the table is checked, so misses show up as well and a test can see which
        // spellings were tried, in order.
        asked << key;
        if (entries.contains(key))
            co_return entries.value(key);
        co_return std::nullopt;
    }
};

VocabDeckCandidate candidate(const QString& key, std::optional<QString> gloss = std::nullopt)
{
    VocabDeckCandidate c;
    c.strongsKey = key;
    c.gloss = std::move(gloss);
    c.source = VocabDeckCandidateSource::lexicon;
    return c;
}

// Declaration order matters: bible is built before lookup, and lookup before service, while decks
// and clock come ready from the base.
struct AddFixture : DeckFixture {
    std::shared_ptr<KeyedBible> bible = std::make_shared<KeyedBible>();
    BibleVocabDeckLexiconLookup lookup{bible};
    LexiconAddToVocabDeckService service{decks, lookup, clock};

    AddFixture()
    {
        // The three keys cover a padded number, a plain one and one with a letter suffix. The
        // first pair names the type, and the other two braces are converted to it.
        for (const auto& [key, gloss] : {std::pair{"H0001", "father"}, {"H7225", "beginning"}, {"H42B", "sense"}}) {
            LexiconEntry e;
            e.dstr = QString::fromLatin1(key);
            e.gloss = QString::fromLatin1(gloss);
            e.lemma = QStringLiteral("lemma of ") + e.dstr;
            e.transliteration = QStringLiteral("tr");
            bible->entries.insert(e.dstr, e);
        }
    }

    // Runs the coroutine to its end and hands back the card, or nothing when the candidate was
    // refused.
    std::optional<VocabDeckItem> add(const QString& deckId, const VocabDeckCandidate& c, std::optional<QString> notes = {})
    {
        return runTask(service.addCandidate(deckId, c, notes));
    }
};

} // namespace

class TestAddToVocabDeckService : public QObject {
    Q_OBJECT
private slots:
    void createDeck();
    void lookupForms_data();
    void lookupForms();
    void addTwiceUpdatesInPlace();
    void removedCardIsRevived();
    void refusedCandidatesWriteNothing();
    void containerServesTheDeckEntries();
};

// Text of blanks counts as missing: the name falls back to a default and the description is
// dropped. A name with content is only trimmed, so " Psalms " becomes "Psalms".
void TestAddToVocabDeckService::createDeck()
{
    AddFixture f;
    VocabDeckSettings settings;
    settings.description = QStringLiteral("   ");
    settings.studyOrderMode = VocabDeckStudyOrderMode::curriculum;
    const VocabDeck deck = f.service.createDeck(QStringLiteral("   "), settings);
    QCOMPARE(deck.name, QStringLiteral("Untitled Deck"));
    QVERIFY(!deck.description);
    QCOMPARE(f.decks.deck(deck.deckId), std::optional(deck));
    QCOMPARE(f.service.createDeck(QStringLiteral(" Psalms ")).name, QStringLiteral("Psalms"));
}

// The asked column lists the spellings in the order tried, up to the first hit. h1 is upper-cased
// to H1, misses, and hits as H0001; H7225 hits at once; G5 misses in both forms, so no card is
// made.
void TestAddToVocabDeckService::lookupForms_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("stored");
    QTest::newRow("padded entry") << "h1" << "H1|H0001" << "H0001";
    QTest::newRow("exact") << "H7225" << "H7225" << "H7225";
    QTest::newRow("zeros dropped") << "H0042B" << "H0042B|H42B" << "H42B";
    QTest::newRow("unknown") << "G5" << "G5|G0005" << "";
}

void TestAddToVocabDeckService::lookupForms()
{
    QFETCH(QString, key);
    AddFixture f;
    f.deck(QStringLiteral("d"));
    const auto card = f.add(QStringLiteral("d"), candidate(key));
    QTEST(f.bible->asked.join(QLatin1Char('|')), "asked");
    // A refused candidate becomes an empty string here, which matches the empty stored column of
    // the unknown key.
    QTEST(card ? card->strongsKey : QString(), "stored");
    if (card) {
        QCOMPARE(card->addedFrom, std::optional<QString>(QStringLiteral("lexicon")));
        QCOMPARE(f.decks.itemByStrong(QStringLiteral("d"), card->strongsKey), card);
    }
}

void TestAddToVocabDeckService::addTwiceUpdatesInPlace()
{
    AddFixture f;
    f.deck(QStringLiteral("d"));
    const auto first = f.add(QStringLiteral("d"), candidate(QStringLiteral("H7225"), QStringLiteral("  ")));
    QCOMPARE(first->gloss, std::optional<QString>(QStringLiteral("beginning")));   // blank gloss: the lexicon's
    // Moving the clock on makes the second update time differ from the creation time, so the
    // checks can tell the two apart.
    f.now = f.now.addSeconds(60);
    const auto same = f.add(QStringLiteral("d"), candidate(QStringLiteral("h7225")));
    QCOMPARE(same->itemId, first->itemId);
    QCOMPARE(same->createdAt, first->createdAt);
    QCOMPARE(same->updatedAt, f.now);
    QCOMPARE(same->gloss, first->gloss);
    // A gloss with content replaces the stored one after trimming, whereas the add before it
    // brought none and left "beginning" in place.
    const auto renamed = f.add(QStringLiteral("d"), candidate(QStringLiteral("H7225"), QStringLiteral(" start ")));
    QCOMPARE(renamed->gloss, std::optional<QString>(QStringLiteral("start")));
    QCOMPARE(f.decks.items(QStringLiteral("d")).size(), size_t(1));
}

// Adding a removed word again must bring back the old row with its id. The second add passes no
// note, so "my note" can only come from that row.
void TestAddToVocabDeckService::removedCardIsRevived()
{
    AddFixture f;
    f.deck(QStringLiteral("d"));
    const auto first = f.add(QStringLiteral("d"), candidate(QStringLiteral("H7225")), QStringLiteral("my note"));
    f.decks.removeItem(QStringLiteral("d"), QStringLiteral("H7225"));
    const auto back = f.add(QStringLiteral("d"), candidate(QStringLiteral("H7225")));
    QCOMPARE(back->itemId, first->itemId);
    QCOMPARE(back->notes, std::optional<QString>(QStringLiteral("my note")));
    QVERIFY(!back->isDeleted());
    QCOMPARE(f.decks.items(QStringLiteral("d")).size(), size_t(1));
}

void TestAddToVocabDeckService::refusedCandidatesWriteNothing()
{
    AddFixture f;
    f.deck(QStringLiteral("d"));
    QVERIFY(!f.add(QStringLiteral("d"), candidate(QStringLiteral("X12"))));
    QVERIFY(f.bible->asked.isEmpty());   // an invalid key never reaches the corpus
    // One unknown key in the middle must not stop the batch: H9999 is skipped, the others are
    // saved in the order given, and H1 is stored in the lexicon's spelling.
    const auto saved = runTask(f.service.addCandidates(
        QStringLiteral("d"), {candidate(QStringLiteral("H1")), candidate(QStringLiteral("H9999")), candidate(QStringLiteral("H7225"))}));
    QCOMPARE(saved.size(), size_t(2));
    QCOMPARE(saved[0].strongsKey, QStringLiteral("H0001"));
    QCOMPARE(saved[1].strongsKey, QStringLiteral("H7225"));
    QCOMPARE(f.decks.items(QStringLiteral("d")).size(), size_t(2));
}

void TestAddToVocabDeckService::containerServesTheDeckEntries()
{
    const ZYVApiConfig config = ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9/api/v1"));
    ServiceContainer services;
    registerServices(services, config);
    auto& add = services.get<AddToVocabDeckService>();
    // The container is asked for the interface, so the cast shows which implementation was
    // registered behind it.
    QVERIFY(dynamic_cast<LexiconAddToVocabDeckService*>(&add));
    const VocabDeck deck = add.createDeck(QStringLiteral("Psalms"));
    QCOMPARE(services.get<VocabDeckRepository>().deck(deck.deckId)->name, QStringLiteral("Psalms"));
    // Comparing addresses shows that the service and the container share one repository object,
    // not two over the same data.
    QCOMPARE(&add.decks(), &services.get<VocabDeckRepository>());
    QVERIFY(services.get<VocabDeckCsvService>().exportDeck(deck.deckId).startsWith(QStringLiteral("deck_name,")));
    QVERIFY(services.get<VocabDeckStudyPlanner>().planItems(deck.deckId, 5, LanguageSkill::vocabulary).empty());
    // The results are dropped on purpose: being able to resolve these two services is the whole
    // check.
    services.get<SharedVocabDeckService>();
    services.get<VocabMasteryService>();
    // Comes last because the references taken above belong to objects of the container.
    services.dispose();
}

ZYV_TEST_MAIN(TestAddToVocabDeckService)
#include "tst_add_to_vocab_deck_service.moc"
