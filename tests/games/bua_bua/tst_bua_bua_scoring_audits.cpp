// The two audits of a BUA-BUA leg: the scope audit against the fixture corpus and a real deck
// store, the semantic audit against assets made to measure, and the frame test of the support.
#include "bua_bua_scoring_fixture.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "data/bible_repository.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/bua_bua/bua_bua_scoring_scope.h"
#include "platform/async/db_worker.h"
#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// The fixture corpus, answering the verification query itself unless a test scripts it.
class ScriptedBible final : public BibleRepository {
public:
    using BibleRepository::BibleRepository;

    // Scripts the verification query: corpus passes it to the real repository, none yields no
    // value, failure throws, and doubled gives every key it returns at least two entries with
    // different glosses.
    enum class Answer { corpus, none, failure, doubled };
    Answer answer = Answer::corpus;
    // Filters in call order, recorded whichever answer is scripted, so an empty list proves that
    // the corpus was not queried at all.
    std::vector<StudyScopeFilter> asked;

    QCoro::Task<std::optional<std::vector<LexiconEntry>>> completeLexicalEntriesForStudyScope(
        StudyScopeFilter filter) override
    {
        // The copy has to be taken before the next line moves the filter away. Because this
        // override is a plain function and not a coroutine, the recording happens at the call
        // itself.
        asked.push_back(filter);
        return answerFor(this, std::move(filter));
    }

private:
    // A static coroutine with explicit arguments: the filter is held by value in the coroutine
    // frame, while self is a bare pointer, so the repository must outlive the task.
    static QCoro::Task<std::optional<std::vector<LexiconEntry>>> answerFor(ScriptedBible* self, StudyScopeFilter filter)
    {
        if (self->answer == Answer::none)
            co_return std::nullopt;
        // Thrown inside the coroutine, so the exception is kept in the task and reaches the caller
        // when it awaits the result, not when it makes the call.
        if (self->answer == Answer::failure)
            throw std::runtime_error("the corpus is gone");
        auto entries = co_await self->BibleRepository::completeLexicalEntriesForStudyScope(std::move(filter));
        if (entries && self->answer == Answer::doubled) {
            // Looping over a copy is necessary because push_back may reallocate the vector and
            // invalidate the iterators of a loop over it.
            const std::vector<LexiconEntry> first = *entries;
            for (LexiconEntry copy : first) {
                // The key stays the same and just the gloss changes, which makes the two entries
                // for one key disagree.
                copy.gloss = QStringLiteral("another sense");
                entries->push_back(copy);
            }
        }
        co_return entries;
    }
};

// The order of the members matters. The user database opens a file inside dir, and decks is built
// from that database, so each must be declared after what it needs. Destruction runs in reverse
// and closes the database before the directory is removed.
struct ScopeFixture {
    QTemporaryDir dir;
    std::shared_ptr<ScriptedBible> bible;
    std::unique_ptr<UserDatabase> users = UserDatabase::openAt(dir.filePath(QStringLiteral("user.sqlite")));
    std::shared_ptr<SqliteVocabDeckRepository> decks = std::make_shared<SqliteVocabDeckRepository>(*users);
    std::shared_ptr<StudyScopePoolBuilder> pools;

    // With withDecks false the pool builder gets no deck repository, although decks itself still
    // exists and deck() can still save to it. That separates a missing repository from an empty
    // deck.
    explicit ScopeFixture(bool withDecks = true)
    {
        const QString corpus = dir.filePath(QStringLiteral("corpus.sqlite"));
        // The corpus must be written before the next step, since a read-only SQLite connection
        // cannot create the file.
        writeFixtureCorpus(corpus, true);
        auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
        // The worker is passed as an argument rather than captured: parameters are copied into the
        // coroutine frame, while a capture would live in the temporary closure, which dies at the
        // end of this statement.
        bible = std::make_shared<ScriptedBible>(
            PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
        StudyScopePoolDependencies dependencies;
        dependencies.repository = bible;
        if (withDecks)
            dependencies.deckRepository = decks;
        pools = std::make_shared<StudyScopePoolBuilder>(std::move(dependencies));
    }

    // Stores a deck whose name equals its id, then its items in list order from 0. An item id
    // joins deck and key, such as genesisH7225, so the same key can stand in several decks but
    // should appear once per list.
    void deck(const QString& id, const QStringList& keys)
    {
        VocabDeck deck;
        deck.deckId = id;
        deck.name = id;
        // The deck goes in first because the items saved below refer to it by id.
        decks->saveDeck(deck);
        int order = 0;
        for (const QString& key : keys) {
            VocabDeckItem item;
            item.itemId = id + key;
            item.deckId = id;
            item.strongsKey = key;
            item.sortOrder = order++;
            decks->saveItem(item);
        }
    }

    // Runs the scope audit to its end and returns just the scopeAudit part of the new pool's
    // record. The given puzzle is not changed; the result is read from the audited copy.
    json audit(const BuaBuaPuzzle& puzzle, const StudyScope& scope)
    {
        // The same scope fills both scope arguments. The 3 and "initial" come back in the record
        // as request.sessionDifficulty and stage, which the corpus test checks.
        const BuaBuaPuzzle audited =
            runTask(BuaBuaScoringScope::audit(puzzle, pools, 3, StudyScopePoolResult{}, scope, {}, scope, "initial"));
        return audited.scoringPool().record().at("scopeAudit");
    }
};

// Five pairs: three plain lexical ones, one from the lxx source that is answered in Greek, and one
// whose source is a context fallback. The last two are meant to be excluded for reasons of their
// own, whatever the corpus or deck says.
std::vector<BuaBuaPair> fixturePairs()
{
    BuaBuaPair lxx = buaBuaPair("lxx:H430", "אֱלֹהִים", "θεός");
    lxx.answerLanguage = BiblicalLanguage::greek;
    lxx.source = QStringLiteral("lxx");
    BuaBuaPair context = buaBuaPair("H776", "אֶרֶץ", "earth");
    context.source = QStringLiteral("context_or_word_fallback");
    // The lexical pairs keep this order in the corpus query (H7225, H8064, H1961), so reordering
    // them breaks the check on strongsKeys.
    return {buaBuaPair("H7225", "רֵאשִׁית", "beginning"), buaBuaPair("H8064", "שָׁמַיִם", "sky"),
            buaBuaPair("H1961", "הָיָה", "be"), lxx, context};
}

// A scope limited by language alone. The code "H" is also what the corpus filter must carry; tests
// add difficulty or a deck on top.
StudyScope hebrew()
{
    StudyScope scope;
    scope.languageCode = QStringLiteral("H");
    return scope;
}

// Turns a JSON list of strings into a QStringList in the same order, so comparisons made with it
// are sensitive to order.
QStringList texts(const json& list)
{
    QStringList out;
    for (const json& value : list)
        out << textOf(value);
    return out;
}

} // namespace

// Each slot builds its own fixture or assets, so scripted answers, saved decks and edited rules do
// not leak from one test into the next.
class TestBuaBuaScoringAudits : public QObject {
    Q_OBJECT
private slots:
    void scopeAuditVerifiesAgainstTheCorpus();
    void scopeAuditGlobalReasons_data();
    void scopeAuditGlobalReasons();
    void deckMembership();
    void semanticAuditReasons();
    void semanticAuditAfterScopeAudit();
    void confusablePairsLoseSupport();
    void frameExclusions();
};

void TestBuaBuaScoringAudits::scopeAuditVerifiesAgainstTheCorpus()
{
    ScopeFixture f;
    StudyScope scope = hebrew();
    scope.difficulty = StudyDifficulty::medium;
    const json audit = f.audit(buaBuaScheduledPuzzle(fixturePairs()), scope);
    // The verified ids come out in text order, H1961 before H7225, although the puzzle lists H7225
    // first.
    QCOMPARE(texts(audit.at("verifiedIds")), QStringList({"H1961", "H7225"}));
    // Two verified ids and these three exclusions account for all five pairs. H8064 is put to the
    // corpus like the verified two but is not confirmed, so it gets the general reason.
    const json expected = {{"H776", "unverified_context_or_caller_source"},
                           {"H8064", "outside_verified_scope_or_source"},
                           {"lxx:H430", "written_language_answer"}};
    QCOMPARE_JSON(audit.at("exclusions"), expected);
    QCOMPARE_JSON(audit.at("request").at("manual"), json(true));
    QCOMPARE_JSON(audit.at("request").at("sessionDifficulty"), json(3));
    // Null means that no deck limits the scope. It differs from 0, which the deck test expects for
    // a deck that exists but has no items.
    QCOMPARE_JSON(audit.at("deckMembershipCount"), json(nullptr));
    QCOMPARE_JSON(audit.at("stage"), json("initial"));
    // Only the lexical candidates were asked of the corpus, with the selection scope's filter.
    QCOMPARE(f.bible->asked.size(), size_t(1));
    QCOMPARE(f.bible->asked.front().strongsKeys, QStringList({"H7225", "H8064", "H1961"}));
    QCOMPARE(f.bible->asked.front().languageCode, std::optional<QString>("H"));
}

void TestBuaBuaScoringAudits::scopeAuditGlobalReasons_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no answer") << int(ScriptedBible::Answer::none) << "lexical_scope_verification_unavailable";
    QTest::newRow("a failing query") << int(ScriptedBible::Answer::failure) << "scope_verification_failed";
    // An empty reason stands for no global failure: the query succeeded, so the pairs fall back to
    // the ordinary per-pair reason.
    QTest::newRow("two entries for one key") << int(ScriptedBible::Answer::doubled) << "";
}

void TestBuaBuaScoringAudits::scopeAuditGlobalReasons()
{
    QFETCH(int, answer);
    QFETCH(QString, reason);
    ScopeFixture f;
    // Set before the audit runs, since the script is read when the query is answered. The data
    // column holds an int, hence the cast back to the enum.
    f.bible->answer = ScriptedBible::Answer(answer);
    const json audit = f.audit(buaBuaScheduledPuzzle(fixturePairs()), hebrew());
    // Holds for the doubled answer too: a key with two differing entries is not verified by either
    // of them.
    QVERIFY(audit.at("verifiedIds").empty());
    const json& exclusions = audit.at("exclusions");
    // Pairs with a reason of their own keep it.
    QCOMPARE_JSON(exclusions.at("lxx:H430"), json("written_language_answer"));
    // For the doubled row this gives outside_verified_scope_or_source; the other two rows use
    // their own reason unchanged.
    const QString verification = reason.isEmpty() ? QStringLiteral("outside_verified_scope_or_source") : reason;
    QCOMPARE_JSON(exclusions.at("H7225"), jsonText(verification));
    QCOMPARE_JSON(exclusions.at("H1961"), jsonText(verification));
}

// Takes one scope through three states: a deck without items, a deck with one item, and a builder
// that has no deck repository.
void TestBuaBuaScoringAudits::deckMembership()
{
    ScopeFixture f;
    // Saved without items, so the deck is found and its membership is a known 0.
    f.deck("empty", {});
    f.deck("genesis", {"H7225"});
    StudyScope scope = hebrew();
    scope.source = StudyScopeSource::deck;
    scope.deckId = QStringLiteral("empty");
    json audit = f.audit(buaBuaScheduledPuzzle(fixturePairs()), scope);
    QCOMPARE_JSON(audit.at("deckMembershipCount"), json(0));
    QCOMPARE_JSON(audit.at("exclusions").at("H7225"), json("outside_active_deck"));
    // The pair's own reason wins over the deck: lxx:H430 is not in the deck either, yet it is not
    // reported as outside_active_deck.
    QCOMPARE_JSON(audit.at("exclusions").at("lxx:H430"), json("written_language_answer"));
    QVERIFY(audit.at("request").at("scope").is_object());

    // The deck was saved as genesis, without the spaces. The count of 1 below shows that the
    // padded id still finds it.
    scope.deckId = QStringLiteral(" genesis ");
    audit = f.audit(buaBuaScheduledPuzzle(fixturePairs()), scope);
    QCOMPARE_JSON(audit.at("deckMembershipCount"), json(1));
    QCOMPARE(texts(audit.at("verifiedIds")), QStringList({"H7225"}));
    QCOMPARE_JSON(audit.at("exclusions").at("H1961"), json("outside_active_deck"));

    // The scope still names a deck, but nothing can look it up. Unknown membership excludes the
    // pairs instead of letting them through as if no deck were set.
    ScopeFixture noDecks(false);
    audit = noDecks.audit(buaBuaScheduledPuzzle(fixturePairs()), scope);
    QCOMPARE_JSON(audit.at("exclusions").at("H7225"), json("deck_membership_unavailable"));
    QCOMPARE_JSON(audit.at("deckMembershipCount"), json(nullptr));
    // The missing membership settles the result before the corpus is consulted, so no query is
    // recorded.
    QVERIFY(noDecks.bible->asked.empty());
}

void TestBuaBuaScoringAudits::semanticAuditReasons()
{
    std::vector<BuaBuaFixtureUnit> units = buaBuaFixtureUnits();
    // Shares its text with H1004, so that prompt now has two catalog glosses, house and home, and
    // a player could not tell which is meant.
    units.push_back({"H", "H1005", "בַּיִת", "home"});   // a second gloss of בַּיִת
    units.push_back({"H", "H5104", "", ""});           // no canonical text
    BuaBuaFixtureAssets assets(units);
    // The list put into this slot of the H2719 entry comes back word for word as the exclusion
    // reason of that pair.
    assets.rules["entries"]["H2719"][9] = json::array({"blank_lemma_or_gloss"});
    // Edited rules have to be sealed before semantics() is called. The confusable test edits no
    // rules and goes without this step.
    assets.seal();
    const BuaBuaScoringSemantics semantics = assets.semantics();

    BuaBuaPair lxx = buaBuaPair("lxx:G3056", "λόγος", "דָּבָר", BiblicalLanguage::greek);
    lxx.answerLanguage = BiblicalLanguage::hebrew;
    lxx.source = QStringLiteral("lxx");
    BuaBuaPair context = buaBuaPair("H3899", "לֶחֶם", "bread");
    context.source = QStringLiteral("context_or_word_fallback");
    // Two pairs under one id with different glosses. Neither is preferred: the id is excluded
    // once, for both.
    BuaBuaPair conflicting = buaBuaPair("H4428", "מֶלֶךְ", "king");
    BuaBuaPair conflictingCopy = buaBuaPair("H4428", "מֶלֶךְ", "ruler");
    const std::vector<BuaBuaPair> pairs = {
        buaBuaPair("H4325", "מַיִם", "water"),           // supported
        lxx,
        buaBuaPair("G2316", "θεός", "God"),             // placed in greek, drawn as hebrew
        buaBuaPair("H1004", "בַּיִת", "house"),          // a prompt with two glosses
        buaBuaPair("H68", "אֶבֶן", "rock"),              // not the catalog's gloss
        buaBuaPair("H5104", "נָהָר", "river"),
        buaBuaPair("H2719", "חֶרֶב", "sword"),           // its binding excludes it
        context,
        conflicting,
        conflictingCopy,
        buaBuaPair("G3056", "λόγοι", "word", BiblicalLanguage::greek),
    };
    // The last argument names H4325, whose pair is otherwise sound. That is why it ends as
    // duplicate_source_identity and no pair at all is supported.
    const BuaBuaScoringSupport support = semantics.audit(buaBuaScheduledPuzzle(pairs, buaBuaSelectionPayload(), {"H4325"}));
    const json audit = support.pool().record().at("semanticAudit");
    // Eleven pairs give ten entries, because the two H4428 pairs share one id.
    const json expected = {{"H4428", "conflicting_scheduled_identity"},
                           {"H4325", "duplicate_source_identity"},
                           {"lxx:G3056", "written_language_answer"},
                           {"G2316", "unclassified_or_wrong_language"},
                           {"H1004", "competing_canonical_glosses"},
                           {"H68", "noncanonical_gloss"},
                           {"H5104", "canonical_text_unavailable"},
                           {"H2719", "blank_lemma_or_gloss"},
                           {"H3899", "unverified_context_or_caller_source"},
                           {"G3056", "noncanonical_prompt"}};
    QCOMPARE_JSON(audit.at("exclusions"), expected);
    QVERIFY(support.supportedPairs().isEmpty());
    QVERIFY(audit.at("supportedTargets").empty());
    // Excluded pairs are bound as well. The eleven pairs carry nine different Strong's keys once
    // the lxx: prefix is set aside: H4428 is listed twice and G3056 stands under two ids.
    QCOMPARE(audit.at("sourceBindings").size(), size_t(9));
    QCOMPARE_JSON(audit.at("catalogChecksum"), jsonText(assets.pins.catalog));
    QCOMPARE_JSON(audit.at("sourceReviewChecksum"), json("review"));
}

void TestBuaBuaScoringAudits::semanticAuditAfterScopeAudit()
{
    BuaBuaFixtureAssets assets;
    // Records H4325 as a reviewed alternative of H1004, with a witness for it. It must be in the
    // rules before seal().
    assets.rules["finalAlternativeReviews"]["H1004"] =
        buaBuaReview({"H4325"}, json::array({buaBuaWitness({"H4325"}, "house", "בַּיִת")}));
    assets.seal();
    const BuaBuaScoringSemantics semantics = assets.semantics();
    const std::vector<BuaBuaPair> pairs = {buaBuaPair("H1004", "בַּיִת", "house"), buaBuaPair("H4325", "מַיִם", "water"),
                                           buaBuaPair("H68", "אֶבֶן", "stone"), buaBuaPair("H2719", "חֶרֶב", "sword")};
    const BuaBuaPuzzle puzzle = buaBuaScheduledPuzzle(pairs);

    // Without a scope audit no scope rule applies.
    BuaBuaScoringSupport support = semantics.audit(puzzle);
    QCOMPARE(support.supportedPairs().size(), qsizetype(4));
    QCOMPARE(support.alternatives().value("H1004"), QSet<QString>({"H4325"}));
    json audit = support.pool().record().at("semanticAudit");
    // Targets are sorted as text, not by number, so H68 comes after H4325.
    QCOMPARE_JSON(audit.at("supportedTargets"),
             json::array({"hebrew:H1004:gloss", "hebrew:H2719:gloss", "hebrew:H4325:gloss", "hebrew:H68:gloss"}));
    QVERIFY(audit.at("finalAlternativeReviews").contains("H1004"));
    QVERIFY(support.pool().containsGlossTarget("H68", "hebrew"));

    // A handmade scope audit that leaves H2719 in neither list, to show what happens to a pair the
    // scope audit says nothing about.
    const json scope = {{"verifiedIds", json::array({"H1004", "H4325"})}, {"exclusions", {{"H68", "outside_active_deck"}}}};
    const BuaBuaPuzzle scoped = puzzle.withScoringPool(puzzle.scoringPool().withScopeAudit(scope));
    support = semantics.audit(scoped);
    audit = support.pool().record().at("semanticAudit");
    // H68 keeps the reason the scope audit gave it, while the unmentioned H2719 is refused as
    // unverified. Of four supported pairs two are left.
    QCOMPARE_JSON(audit.at("exclusions"), json({{"H68", "outside_active_deck"}, {"H2719", "unverified_final_scope"}}));
    QCOMPARE(support.pool().glossTargetCount("hebrew"), 2);
    // The fingerprint stays last and covers both audits.
    json record = support.pool().record();
    QCOMPARE(QString::fromStdString(record.items().begin().key()), QStringLiteral("policy"));
    // In plain alphabetical order scopeAudit and semanticAudit would follow poolFingerprint, so
    // this check depends on the record keeping its own key order.
    QCOMPARE(QString::fromStdString((--record.end()).key()), QStringLiteral("poolFingerprint"));
    const json fingerprint = record.at("poolFingerprint");
    // The fingerprint cannot cover itself. It is taken out before the rest is hashed again, and
    // the result must equal the stored value.
    record.erase("poolFingerprint");
    QCOMPARE_JSON(jsonText(scoringFingerprint(record)), fingerprint);
    QVERIFY(record.contains("scopeAudit"));
}

void TestBuaBuaScoringAudits::confusablePairsLoseSupport()
{
    std::vector<BuaBuaFixtureUnit> units = buaBuaFixtureUnits();
    // Puts houses into the catalog, so that H1005 is canonical and can lose support only through
    // its likeness to H1004.
    units.push_back({"H", "H1005", "בָּתִּים", "houses"});
    const BuaBuaScoringSemantics semantics = BuaBuaFixtureAssets(units).semantics();
    // This gloss also contains the word houses, but the pair fails on its own account and keeps
    // that reason instead of confusable_final_pair.
    BuaBuaPair excluded = buaBuaPair("H68", "אֶבֶן", "houses of stone");   // not the catalog's gloss
    const std::vector<BuaBuaPair> pairs = {buaBuaPair("H1004", "בַּיִת", "house"), buaBuaPair("H1005", "בָּתִּים", "houses"),
                                           buaBuaPair("H4325", "מַיִם", "water"), excluded,
                                           buaBuaPair("H2719", "חֶרֶב", "sword")};
    const BuaBuaScoringSupport support = semantics.audit(buaBuaScheduledPuzzle(pairs));
    const json exclusions = support.pool().record().at("semanticAudit").at("exclusions");
    // Both sides of a confusable pair are dropped, not just the later one.
    QCOMPARE_JSON(exclusions, json({{"H68", "noncanonical_gloss"}, {"H1004", "confusable_final_pair"},
                               {"H1005", "confusable_final_pair"}}));
    QCOMPARE(QSet<QString>(support.supportedPairs().keyBegin(), support.supportedPairs().keyEnd()),
             QSet<QString>({"H4325", "H2719"}));
}

// Checks what may be on screen beside a prompt: the glosses shown must belong to supported pairs,
// bubbles must show the exact text, and no reviewed alternative of the prompt may be visible.
void TestBuaBuaScoringAudits::frameExclusions()
{
    BuaBuaFixtureAssets assets;
    assets.rules["finalAlternativeReviews"]["H1004"] =
        buaBuaReview({"H3899"}, json::array({buaBuaWitness({"H3899"}, "house", "בַּיִת")}));
    assets.seal();
    // The context source makes H4428 unsupported, which gives the frames below a pair that was in
    // the puzzle but did not pass the audit.
    BuaBuaPair context = buaBuaPair("H4428", "מֶלֶךְ", "king");
    context.source = QStringLiteral("context_or_word_fallback");
    const BuaBuaScoringSupport support = assets.semantics().audit(buaBuaScheduledPuzzle(
        {buaBuaPair("H1004", "בַּיִת", "house"), buaBuaPair("H4325", "מַיִם", "water"),
         buaBuaPair("H3899", "לֶחֶם", "bread"), context}));
    // The two helpers differ in the last argument: true makes a prompt bubble, false a gloss
    // bubble.
    const auto word = [](const char* id, const char* text) { return buaBuaBubble(id, QString::fromUtf8(text), true); };
    const auto gloss = [](const char* id, const char* text) { return buaBuaBubble(id, QString::fromUtf8(text), false); };
    using Frame = std::vector<BuaBuaRenderedBubble>;
    const Frame fair = {word("H4325", "מַיִם"), gloss("H4325", "water"), word("H4428", "מֶלֶךְ"), gloss("H1004", "house")};
    QVERIFY(support.allowsFrame("H4325:prompt", fair));
    // Another prompt bubble of an unsupported pair is not looked at; its gloss is.
    QCOMPARE(support.frameExclusion("H4325:prompt", Frame{word("H4325", "מַיִם"), gloss("H4325", "water"),
                                                          gloss("H4428", "king")}),
             std::optional<QString>(BuaBuaScoringSupport::kUnsupportedFrame));
    // The same word without its vowel points is refused: a bubble has to match the pair's prompt
    // text exactly.
    QCOMPARE(support.frameExclusion("H4325:prompt", Frame{word("H4325", "מים"), gloss("H4325", "water")}),
             std::optional<QString>(BuaBuaScoringSupport::kUnsupportedFrame));
    // H3899 is a supported pair, so the frame fails only because its gloss was reviewed as an
    // alternative for H1004.
    QCOMPARE(support.frameExclusion("H1004:prompt", Frame{word("H1004", "בַּיִת"), gloss("H1004", "house"),
                                                          gloss("H3899", "bread")}),
             std::optional<QString>(BuaBuaScoringSupport::kCompetingGloss));
    // The same frame with water in place of bread passes, since H4325 is not listed as an
    // alternative of H1004.
    QVERIFY(support.allowsFrame("H1004:prompt", Frame{word("H1004", "בַּיִת"), gloss("H1004", "house"),
                                                      gloss("H4325", "water")}));
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
ZYV_QTEST_GUILESS_MAIN(TestBuaBuaScoringAudits)
#include "tst_bua_bua_scoring_audits.moc"
