// The BUA-BUA puzzle: pairs from a pool and from LXX entries, fair selection, copies and release
// slots, the matching rule, and the record of the selection that every puzzle carries.
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "games/bua_bua/bua_bua_game.h"
#include "support/test_home.h"

#include <QTest>

#include <random>

using namespace zyv;

namespace tst_bua_bua_puzzle {

namespace {

// The detail given to every item is what a pair later carries as its reference.
StudyScopePoolItem item(const QString& key, const QString& lemma, const QString& gloss,
                        BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    StudyScopePoolItem i;
    i.id = key;
    i.language = language;
    i.prompt = lemma;
    i.answer = gloss;
    i.detail = QStringLiteral("Gen 1:1");
    return i;
}

// A minimum of 1 is met even by the pools of two or three words used below.
StudyScopePoolResult pool(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult r;
    r.items = std::move(items);
    r.minimumItems = 1;
    return r;
}

// Twenty words no two of which look or mean alike.
std::vector<StudyScopePoolItem> twentyWords()
{
    const std::vector<std::pair<QString, QString>> words = {
        {"בַּיִת", "house"},    {"מַיִם", "water"},   {"לֶחֶם", "bread"},    {"מֶלֶךְ", "king"},
        {"אֶבֶן", "stone"},     {"נָהָר", "river"},   {"חֶרֶב", "sword"},    {"לֵבָב", "heart"},
        {"לַיְלָה", "night"},   {"זָהָב", "gold"},    {"עֵץ", "tree"},       {"סוּס", "horse"},
        {"שַׁעַר", "gate"},     {"אֵשׁ", "fire"},     {"קוֹל", "voice"},     {"דֶּרֶךְ", "road"},
        {"מִדְבָּר", "desert"}, {"יַיִן", "wine"},    {"כִּסֵּא", "throne"}, {"סֵפֶר", "book"}};
    std::vector<StudyScopePoolItem> out;
    // Ids follow the position, H100 for "house" up to H119 for "book". The tests name these ids
    // directly, so new words belong at the end of the list.
    for (size_t i = 0; i < words.size(); ++i)
        out.push_back(item(QStringLiteral("H%1").arg(100 + i), words[i].first, words[i].second));
    return out;
}

// The part of the morphology before the colon tells Hebrew, Aramaic and Greek entries apart, and
// the corpus is 1 for Hebrew and Aramaic lemmas and 2 for Greek ones in these tests.
LexiconEntry lxxEntry(const QString& dstr, const QString& lemma, const std::optional<QString>& lxx, int corpus = 1,
                      const QString& morphology = QStringLiteral("H:N-M"))
{
    LexiconEntry e;
    e.dstr = dstr;
    e.corpusId = corpus;
    e.lemma = lemma;
    e.lxx = lxx;
    e.morphology = morphology;
    return e;
}

// `copies` is the number of pairs in the finished puzzle, repeats included. The generator is local
// and the options hold only a pointer to it, so it has to live until `fromPool` returns.
BuaBuaPuzzle build(const StudyScopePoolResult& p, int copies, uint32_t seed = 7, QSet<QString> excluded = {})
{
    std::mt19937 random(seed);
    BuaBuaPoolBuildOptions options;
    options.pairCount = copies;
    options.excludedPairIds = std::move(excluded);
    options.random = &random;
    return BuaBuaPuzzle::fromPool(p, options);
}

// Gives back a copy, so the caller can keep it without keeping the record.
json exclusions(const BuaBuaPuzzle& puzzle)
{
    return puzzle.scoringPool().record().at("fairSelectionExclusions");
}

// A record without a reason makes `at` throw, so a malformed entry fails the test instead of going
// uncounted.
int countReason(const json& records, const char* reason)
{
    return int(std::count_if(records.begin(), records.end(),
                             [&](const json& r) { return textOf(r.at("reason")) == QLatin1String(reason); }));
}

} // namespace

// Each test makes its own pool and puzzle; the class has no members through which one could affect
// another.
class TestBuaBuaPuzzle : public QObject {
    Q_OBJECT

private slots:
    void pairKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("duplicate key") << "duplicate";
        QTest::newRow("blank source key") << "blank";
        QTest::newRow("source word without key") << "keyless";
        QTest::newRow("source word key wins") << "source";
    }

    // The key of a pair comes from the item's source word when that has one, otherwise from the
    // item itself. Each row changes one thing in a pool of H100 to H103 and looks at which ids
    // play.
    void pairKeys()
    {
        QFETCH(QString, kind);
        auto items = twentyWords();
        items.resize(4);
        VerseWord word;
        word.wordId = 9;
        if (kind == "duplicate") {
            // Same key as the first item but another word and gloss, so the answer shows which of
            // the two was kept.
            items.push_back(item("H100", "אֹהֶל", "tent"));
        } else if (kind == "blank") {
            // A key of blanks is not the same as no key: the item drops out and does not fall back
            // to its own id.
            word.strongsKey = QStringLiteral("  ");
            items[0].sourceWord = word;
        } else if (kind == "keyless") {
            // The word has an id but no key, so the item keeps H100 and only its source label
            // changes.
            items[0].sourceWord = word;
        } else {
            // The spaces around the key are trimmed, and the result replaces H100 as the id of the
            // pair.
            word.strongsKey = QStringLiteral(" H1004 ");
            items[0].sourceWord = word;
        }
        const BuaBuaPuzzle puzzle = build(pool(items), 6);
        // A set, because six pairs from three or four words repeat some ids.
        QSet<QString> ids;
        for (const BuaBuaPair& pair : puzzle.pairs())
            ids.insert(pair.id);
        const json record = puzzle.scoringPool().record();
        if (kind == "duplicate") {
            // Only the first item of a key plays; the key is listed.
            QCOMPARE(ids, (QSet<QString>{"H100", "H101", "H102", "H103"}));
            QCOMPARE(puzzle.pairById("H100")->answer, QStringLiteral("house"));
            QVERIFY(record.at("duplicateSourceIds") == json::array({"H100"}));
        } else if (kind == "blank") {
            QCOMPARE(ids, (QSet<QString>{"H101", "H102", "H103"}));
        } else if (kind == "keyless") {
            QVERIFY(ids.contains("H100"));
            QCOMPARE(puzzle.pairById("H100")->source, QStringLiteral("context_or_word_fallback"));
        } else {
            QVERIFY(ids.contains("H1004"));
            QVERIFY(!ids.contains("H100"));
            QCOMPARE(puzzle.pairById("H1004")->sourceWord->wordId, 9);
        }
        if (kind != "keyless" && kind != "source")
            QCOMPARE(puzzle.pairById("H101")->source, QStringLiteral("lexical_pool"));
        // H101 is left alone in every row, so its reference must always be the detail of its item.
        QCOMPARE(puzzle.pairById("H101")->reference, std::optional<QString>("Gen 1:1"));
    }

    void lxxEquivalents_data()
    {
        QTest::addColumn<QString>("lxx");
        QTest::addColumn<QString>("answer");
        // The corpus may list several equivalents in one field; only the first becomes the answer.
        QTest::newRow("first of a list") << "γονεύς, μητρόπολις, πατήρ" << "γονεύς";
        // Empty pieces between separators are passed over, so the answer is the first piece with
        // text in it, trimmed.
        QTest::newRow("leading separators") << " ;, ;  πατήρ ; γονεύς" << "πατήρ";
        QTest::newRow("arabic comma") << "،  ἄρτος، σῖτος" << "ἄρτος";
        QTest::newRow("only separators") << " , ; ، " << "";
        QTest::newRow("blank") << "   " << "";
    }

    void lxxEquivalents()
    {
        QFETCH(QString, lxx);
        QFETCH(QString, answer);
        const auto pairs = BuaBuaPuzzle::lxxPairsFromEntries({lxxEntry("H1", "אָב", lxx)});
        // Without a usable equivalent there is no pair at all, rather than a pair with an empty
        // answer.
        QCOMPARE(int(pairs.size()), answer.isEmpty() ? 0 : 1);
        if (!pairs.empty()) {
            QCOMPARE(pairs.front().answer, answer);
            // The prefix keeps an LXX pair apart from the gloss pair of the same word, so both can
            // be in one puzzle.
            QCOMPARE(pairs.front().id, QStringLiteral("lxx:H1"));
            QCOMPARE(pairs.front().source, QStringLiteral("lxx"));
        }
    }

    void lxxRepeatsAndLanguages()
    {
        const auto pairs = BuaBuaPuzzle::lxxPairsFromEntries({
            lxxEntry("H1", "אָב", "πατήρ"),
            lxxEntry("H1", "אָב", "γονεύς"),
            lxxEntry("H1934", "הֲוָא", "εἰμί", 1, "A:V"),
            lxxEntry("G3962", "πατήρ", "אָב", 2, "G:N-M"),
            lxxEntry("H2", "", "πατήρ"),
        });
        // Two of the five entries fall away: the second H1, because the first of a key wins, and
        // H2, which has no lemma.
        QCOMPARE(int(pairs.size()), 3);
        // The corpus lists Greek equivalents under Hebrew and Aramaic lemmas.
        QCOMPARE(pairs[0].promptLanguage, BiblicalLanguage::hebrew);
        QCOMPARE(pairs[0].answerLanguage, std::optional(BiblicalLanguage::greek));
        QCOMPARE(pairs[0].answer, QStringLiteral("πατήρ"));
        // The corpus number is the same as for H1, so it is the morphology that makes this prompt
        // Aramaic.
        QCOMPARE(pairs[1].promptLanguage, BiblicalLanguage::aramaic);
        QCOMPARE(pairs[1].answerLanguage, std::optional(BiblicalLanguage::greek));
        QCOMPARE(pairs[2].promptLanguage, BiblicalLanguage::greek);
        QCOMPARE(pairs[2].answerLanguage, std::optional(BiblicalLanguage::hebrew));
        // Their bubbles carry the same languages.
        auto items = twentyWords();
        items.resize(3);
        BuaBuaPoolBuildOptions options;
        options.lxxEntries = {lxxEntry("H1", "אָב", "πατήρ")};
        std::mt19937 random(3);
        options.random = &random;
        // Three pool words and one LXX pair make four candidates, so a count of 4 has room for
        // each, and the LXX bubbles looked up below must be there.
        options.pairCount = 4;
        const BuaBuaPuzzle puzzle = BuaBuaPuzzle::fromPool(pool(items), options);
        const BuaBuaBubble* prompt = puzzle.bubbleById("lxx:H1:prompt");
        const BuaBuaBubble* answer = puzzle.bubbleById("lxx:H1:answer");
        QVERIFY(prompt && answer);
        QCOMPARE(prompt->language, std::optional(BiblicalLanguage::hebrew));
        QCOMPARE(answer->language, std::optional(BiblicalLanguage::greek));
        // A target reads as prompt language, pair id and answer language. A target with an English
        // answer ends in "gloss" instead.
        QVERIFY(puzzle.scoringPool().record().at("targets").dump().find("hebrew:lxx:H1:greek") != std::string::npos);
    }

    // Two pairs with the same answer would leave the learner no way to tell which match is meant,
    // so only one of them may play.
    void confusablePairs()
    {
        // Nine words glossed alike and two others: one "house" plays, eight are kept out.
        std::vector<StudyScopePoolItem> items;
        const QStringList lemmas = {"בַּיִת", "אֹהֶל", "מִשְׁכָּן", "הֵיכָל", "מָעוֹן", "מְעוֹנָה", "דִּירָה", "מָלוֹן", "סֻכָּה"};
        for (int i = 0; i < lemmas.size(); ++i)
            items.push_back(item(QStringLiteral("H%1").arg(200 + i), lemmas[i], "house"));
        items.push_back(item("H300", "מַיִם", "water"));
        items.push_back(item("H301", "לֶחֶם", "bread"));
        const BuaBuaPuzzle puzzle = build(pool(items), 6);
        const json records = exclusions(puzzle);
        // The nine lemmas all mean "house": one is taken and each of the other eight conflicts
        // with it.
        QCOMPARE(countReason(records, "legacy_confusability"), 8);
        for (const json& r : records)
            QVERIFY(r.contains("conflictsWith"));
        // One "house", "water" and "bread" make three, the smallest number of pairs a puzzle
        // accepts.
        QCOMPARE(int(puzzle.scoringPool().record().at("finalTargetCount")), 3);

        // Without the third word only two fair pairs remain.
        items.pop_back();
        // Ten words are enough before the fairness check and two are left after it, so the message
        // must be the one about fair pairs, not the one about too few pairs.
        try {
            build(pool(items), 6);
            QFAIL("built");
        } catch (const BuaBuaPuzzleBuildException& e) {
            QCOMPARE(e.message(), BuaBuaPuzzle::kTooFewFairPairs);
        }
    }

    void playCopies()
    {
        auto items = twentyWords();
        items.resize(5);
        // Order and slots are drawn at random, so the rules are checked for several seeds.
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            const BuaBuaPuzzle puzzle = build(pool(items), 40, seed);
            QCOMPARE(int(puzzle.pairs().size()), 40);
            QCOMPARE(int(puzzle.bubbles().size()), 80);
            QHash<QString, int> copies;
            for (size_t i = 0; i < puzzle.pairs().size(); ++i) {
                ++copies[puzzle.pairs()[i].id];
                // Two copies of one word never come one after the other in the pair order.
                if (i > 0)
                    QVERIFY(puzzle.pairs()[i].id != puzzle.pairs()[i - 1].id);
            }
            // Forty pairs from five words are shared out evenly, eight each.
            for (const int count : copies)
                QCOMPARE(count, 8);
            // The first copy has the plain id and later ones count from "#2", so eight copies end
            // at "#8" and "#9" must not exist.
            QVERIFY(puzzle.bubbleById("H100:prompt"));
            QVERIFY(puzzle.bubbleById("H100#8:answer"));
            QVERIFY(!puzzle.bubbleById("H100#9:answer"));
            // Ascending distinct slots; a copy's two bubbles at least two slots apart.
            QSet<int> taken;
            for (size_t i = 0; i < puzzle.bubbles().size(); ++i) {
                const BuaBuaBubble& b = puzzle.bubbles()[i];
                QVERIFY(!taken.contains(b.slot));
                taken.insert(b.slot);
                if (i > 0)
                    QVERIFY(b.slot > puzzle.bubbles()[i - 1].slot);
                QVERIFY(b.laneSeed >= 0 && b.laneSeed <= 3);
                // Both endings have seven characters, so cutting seven leaves the copy's name in
                // either case, and the other ending names its partner.
                const QString other = b.id.endsWith(":prompt") ? b.id.chopped(7) + ":answer" : b.id.chopped(7) + ":prompt";
                // With fewer than two slots between them, a prompt and its own answer would enter
                // the board one right after the other.
                QVERIFY(std::abs(puzzle.bubbleById(other)->slot - b.slot) >= 2);
            }
        }
    }

    void studyCap()
    {
        const BuaBuaPuzzle puzzle = build(pool(twentyWords()), 6);
        const json records = exclusions(puzzle);
        // Six of the twenty words are taken and the other 14 are recorded with the cap as the
        // reason, so every word is accounted for.
        QCOMPARE(countReason(records, "pair_cap_unvisited"), 14);
        // No words conflict here, so a word left out by the cap must not be put down to
        // confusability.
        QCOMPARE(countReason(records, "legacy_confusability"), 0);
        QCOMPARE(int(puzzle.pairs().size()), 6);
        // Both counts are taken before the cap, so they stay at twenty while only six pairs play.
        QCOMPARE(int(puzzle.scoringPool().record().at("textEligibleCount")), 20);
        QCOMPARE(int(puzzle.scoringPool().record().at("sourcePairCount")), 20);
    }

    // A match needs the same pair id and opposite sides; which copy a bubble belongs to does not
    // count.
    void matching()
    {
        auto items = twentyWords();
        items.resize(3);
        // Six pairs from three words give two copies of each, so the "#2" bubbles used below
        // exist.
        const BuaBuaPuzzle puzzle = build(pool(items), 6);
        // These refer to bubbles inside `puzzle`, which must outlive them.
        const BuaBuaBubble& copy2Prompt = *puzzle.bubbleById("H100#2:prompt");
        const BuaBuaBubble& copy1Answer = *puzzle.bubbleById("H100:answer");
        const BuaBuaBubble& otherPrompt = *puzzle.bubbleById("H101:prompt");
        // Prompt and answer come from different copies of one word, and the learner may join them
        // all the same.
        QVERIFY(BuaBuaPuzzle::isMatchingPair(copy2Prompt, copy1Answer));
        // The order of the two taps makes no difference.
        QVERIFY(BuaBuaPuzzle::isMatchingPair(copy1Answer, copy2Prompt));
        QVERIFY(!BuaBuaPuzzle::isMatchingPair(copy1Answer, copy1Answer));
        QVERIFY(!BuaBuaPuzzle::isMatchingPair(copy2Prompt, otherPrompt));
        // Same word, but both are prompts, so the copies do not match each other.
        QVERIFY(!BuaBuaPuzzle::isMatchingPair(copy2Prompt, *puzzle.bubbleById("H100:prompt")));
        QCOMPARE(toText(copy2Prompt.side), QStringLiteral("BuaBuaBubbleSide.prompt"));
    }

    void exclusionsAndTooFew()
    {
        const QSet<QString> excluded{"H100", "H101", "H102"};
        // Seventeen words remain for forty pairs, so an excluded word would have many chances to
        // appear if the filter failed.
        const BuaBuaPuzzle puzzle = build(pool(twentyWords()), 40, 7, excluded);
        for (const BuaBuaPair& pair : puzzle.pairs())
            QVERIFY(!excluded.contains(pair.id));
        // A QSet has no fixed order, so the record has to list the ids sorted for its text and
        // fingerprint to be the same on each run.
        QVERIFY(puzzle.scoringPool().record().at("excludedIds") == json::array({"H100", "H101", "H102"}));

        QSet<QString> allButTwo;
        // Starts at 2 and so leaves only H100 and H101, one short of the three pairs needed.
        for (int i = 2; i < 20; ++i)
            allButTwo.insert(QStringLiteral("H%1").arg(100 + i));
        try {
            build(pool(twentyWords()), 6, 7, allButTwo);
            QFAIL("built");
        } catch (const BuaBuaPuzzleBuildException& e) {
            // The shortage is there before any fairness check, which is why this message differs
            // from the one in `confusablePairs`.
            QCOMPARE(e.message(), BuaBuaPuzzle::kTooFewPairs);
        }
    }

    void poolRecord()
    {
        // A pool without targets is refused when it is captured, so no puzzle can carry an empty
        // record.
        try {
            BuaBuaScoringPool::capture({}, {}, json::array(), 6, 3, std::nullopt, {}, 3);
            QFAIL("captured");
        } catch (const ScoringArgumentError& e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid final BUA-BUA pool"));
        }
        // With a target given, the two refusals below do not rest on the empty list above. The
        // first has a count of 0, the second a count of 2 where the last one is 3.
        BuaBuaPoolTarget t{"H1", "hebrew", std::nullopt};
        QVERIFY_THROWS_EXCEPTION(ScoringArgumentError,
                                 BuaBuaScoringPool::capture({}, {}, json::array(), 0, 3, std::nullopt, {t}, 3));
        QVERIFY_THROWS_EXCEPTION(ScoringArgumentError,
                                 BuaBuaScoringPool::capture({}, {}, json::array(), 6, 2, std::nullopt, {t}, 3));

        auto items = twentyWords();
        items.resize(4);
        const BuaBuaPuzzle puzzle = build(pool(items), 6);
        // Each audit returns a new pool, so the calls can be chained and the puzzle's own pool
        // stays without audits.
        const BuaBuaScoringPool audited = puzzle.scoringPool()
                                              .withScopeAudit(json{{"scope", "checked"}})
                                              .withSemanticAudit(json{{"supportedTargets", json::array({"hebrew:H100:gloss"})}});
        const json record = audited.record();
        // The fingerprint stands last, after both audits, and the record keeps its keys in order;
        // an audit added behind it would break this.
        QVERIFY(record.back() == record.at("poolFingerprint"));
        json rest = record;
        // The fingerprint covers everything in the record but itself, so it is taken out before
        // the digest is computed again.
        rest.erase("poolFingerprint");
        QCOMPARE(textOf(record.at("poolFingerprint")), scoringFingerprint(rest));
        QVERIFY(record.contains("scopeAudit") && record.contains("semanticAudit"));
        QCOMPARE(std::prev(record.end()).key(), std::string("poolFingerprint"));
        // The semantic audit's targets are the gloss targets now.
        QVERIFY(audited.containsGlossTarget("H100", "hebrew"));
        QVERIFY(!audited.containsGlossTarget("H101", "hebrew"));
        // The audit supports H100 alone, so one gloss target is left of four, while the next line
        // shows the pool without audits still counting all four.
        QCOMPARE(audited.glossTargetCount("hebrew"), 1);
        QCOMPARE(puzzle.scoringPool().glossTargetCount("hebrew"), 4);
        QCOMPARE(textOf(record.at("selectionStages").at(0)), QStringLiteral("caller-pair-input-unmeasured"));

        const json metadata = puzzle.scoringPool().diagnosticMetadata();
        // Four unlike words and six places leave nothing out, so the list is empty and its summary
        // counts 0.
        QVERIFY(metadata.at("fairSelectionExclusions") == json::array());
        QCOMPARE(int(metadata.at("upstreamExclusionSummaries").at("fairSelectionExclusions").at("count")), 0);
        // The metadata has a fingerprint of its own, made the same way: over all the other fields.
        json undiagnosed = metadata;
        undiagnosed.erase("diagnosticPoolFingerprint");
        QCOMPARE(textOf(metadata.at("diagnosticPoolFingerprint")), scoringFingerprint(undiagnosed));
    }
};

ZYV_TEST_MAIN(TestBuaBuaPuzzle)
} // namespace tst_bua_bua_puzzle
#include "tst_bua_bua_puzzle.moc"
