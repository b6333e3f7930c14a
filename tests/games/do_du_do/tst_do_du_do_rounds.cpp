// DO-DU-DO's rounds: the answer letters of an English name, the rounds of a set of pools, the
// scopes a leg reads at each level (over scripted pools), the map place index and the tile rows.
#include "core/maps/historical_map_pack.h"
#include "games/do_du_do/do_du_do_leg.h"
#include "games/do_du_do/mi_ma_mu_game.h"
#include "support/game_hooks_fixture.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Builds a proper-name item. The key goes in as the item id, which doDuDoCandidate turns into both
// the round id and the Strong's key. The Hebrew default matters only to tests that compare lemmas,
// and those pass their own.
StudyScopePoolItem nameItem(const QString& key, const QString& english, const QString& original = QStringLiteral("אַבְרָם"))
{
    StudyScopePoolItem item;
    item.id = key;
    item.type = StudyScopePoolType::properName;
    item.prompt = original;
    item.answer = english;
    item.detail = QStringLiteral("Gen 12:1");
    return item;
}

// Book names travel as context items with a "book:" id, so they take part in a leg without posing
// as proper names.
StudyScopePoolItem bookItem(int id, const QString& english)
{
    StudyScopePoolItem item;
    item.id = QStringLiteral("book:") + QString::number(id);
    item.type = StudyScopePoolType::context;
    item.prompt = QStringLiteral("בְּרֵאשִׁית");
    item.answer = english;
    item.detail = QStringLiteral("Gen");
    return item;
}

StudyScopePoolResult poolOf(StudyScopePoolType type, std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult pool;
    pool.type = type;
    pool.items = std::move(items);
    return pool;
}

// The closing letter keeps the answers apart, since fromPools takes each answer once: names(12)
// gives Namea to Namel, twelve answers. Past 26 the added character is no longer a letter, so a
// count of 30 promises only 26 distinct answers, still plenty for a leg of ten.
StudyScopePoolResult names(int count)
{
    std::vector<StudyScopePoolItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(nameItem(QStringLiteral("H%1").arg(100 + i), QStringLiteral("Name") + QChar(u'a' + i)));
    return poolOf(StudyScopePoolType::properName, std::move(items));
}

// The pools of a leg as scripted: the proper names by the scope's minimum frequency, and the
// scopes every call was made with.
struct ScriptedPools {
    // Kept in call order: the front is the narrowed scope asked for first, the back is the last
    // one asked.
    std::vector<StudyScope> nameScopes;
    int bookCalls = 0;
    // Takes the scope so that a test can answer a narrowed and a wide request differently. The
    // default of 12 is above both the ten rounds of a leg and the ten names under which level 1
    // asks again.
    std::function<int(const StudyScope&)> nameCount = [](const StudyScope&) { return 12; };

    // The lambdas hold a pointer to this object, so it must stay in place and outlive any leg
    // built from the source.
    DoDuDoPoolSource source()
    {
        return DoDuDoPoolSource{
            [this](StudyScope scope) -> QCoro::Task<StudyScopePoolResult> {
                // Recorded before the answer is made, so a pool that returns no names still leaves
                // its scope behind.
                nameScopes.push_back(scope);
                co_return names(nameCount(scope));
            },
            [this](StudyScope) -> QCoro::Task<StudyScopePoolResult> {
                ++bookCalls;
                co_return poolOf(StudyScopePoolType::context, {bookItem(1, QStringLiteral("Genesis"))});
            },
            {},
        };
    }
};

// Alternate labels are not set here; a test that needs them writes them into the pack afterwards.
HistoricalPlace placeOf(const QString& id, const QString& label, QStringList keys = {}, QStringList links = {})
{
    HistoricalPlace p;
    p.id = id;
    p.label = label;
    p.strongsKeys = std::move(keys);
    p.relatedLinks = std::move(links);
    return p;
}

// The answer is made by the game's own two text helpers, so a lookup by answer letters sees
// "Beth-lehem" as BETHLEHEM. Id and tiles stay unset. Without a key, the round can be matched by
// its name alone.
DoDuDoRound roundOf(const QString& english, std::optional<QString> key = std::nullopt)
{
    DoDuDoRound round;
    round.englishText = english;
    round.answer = doDuDoNormalizeAnswer(doDuDoAnswerInputText(english));
    round.strongsKey = std::move(key);
    return round;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and a _data suffix. Pure
// functions are called directly; the leg tests run whole legs over ScriptedPools and then look at
// the scopes it recorded.
class TestDoDuDoRounds : public QObject {
    Q_OBJECT

private slots:
    void answersSpellTheLettersOutsideParentheses_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("answer");   // empty: no round
        QTest::newRow("hyphen and explanation") << "Beth-lehem (house of bread)" << "BETHLEHEM";
        QTest::newRow("apostrophe and digits") << "Ja'akov 2" << "JAAKOV";
        // Accented capitals and vowels are dropped, not folded to their base letter: É and ï both
        // go, leaving P, H, R, A, M.
        QTest::newRow("accented letters vanish") << "Éphraïm" << "PHRAM";
        QTest::newRow("leading parenthesis") << "(the) Red Sea" << "REDSEA";
        QTest::newRow("two letters") << "Og" << "";
        QTest::newRow("only an explanation") << "(unknown)" << "";
    }
    void answersSpellTheLettersOutsideParentheses()
    {
        QFETCH(QString, english);
        QFETCH(QString, answer);
        // The blanks around key and name are there to show what gets trimmed: the English text and
        // the Strong's key are, the id is not.
        const std::optional<DoDuDoRound> round = doDuDoCandidate(nameItem(QStringLiteral(" H1 "), QStringLiteral(" ") + english));
        QCOMPARE(round.has_value(), !answer.isEmpty());
        // Rows with an empty answer end here; there is no round to look into.
        if (!round)
            return;
        QCOMPARE(round->answer, answer);
        QCOMPARE(round->englishText, english);   // trimmed, parentheses kept for the reveal
        // The round id keeps the item id as given, blanks included, while the key below is
        // trimmed. Exclusions are matched on this id, so it cannot be rebuilt from the trimmed
        // key.
        QCOMPARE(round->id, QStringLiteral("properName: H1 :") + answer);
        QCOMPARE(round->strongsKey, std::optional(QStringLiteral("H1")));
        QCOMPARE(round->kindLabel, QStringLiteral("Proper name"));
    }

    // Every letter of the answer is one tile; two names of the same letters give one round.
    void roundsTakeEachAnswerOnce()
    {
        // A fixed seed makes the draw repeatable; the checks below sort first, so they do not
        // depend on the order it yields.
        std::mt19937 random(5);
        // Three of the four items spell ABBA, one of them in the other pool, and Og is too short.
        // One round is left, so repeats are dropped across pools as well as within one.
        const DoDuDoRoundSet set = DoDuDoRoundSet::fromPools(
            {poolOf(StudyScopePoolType::properName, {nameItem("H1", "Abba"), nameItem("H2", "Og"), nameItem("H3", "ab-ba")}),
             poolOf(StudyScopePoolType::context, {bookItem(1, "ABBA (a book)")})},
            {}, 10, &random);
        QCOMPARE(set.rounds.size(), size_t(1));
        const DoDuDoRound& round = set.rounds.front();
        QCOMPARE(round.answer, QStringLiteral("ABBA"));
        QStringList ids;
        QString letters;
        for (const DoDuDoTile& tile : round.tiles) {
            ids << tile.id;
            letters += tile.letter;
        }
        std::sort(ids.begin(), ids.end());
        // A tile id is the round id, the letter's position and the letter. The position gives the
        // two Bs ids of their own, so one can be used while the other stays free.
        QCOMPARE(ids, (QStringList{round.id + ":0:A", round.id + ":1:B", round.id + ":2:B", round.id + ":3:A"}));
        std::sort(letters.begin(), letters.end());
        QCOMPARE(letters, QStringLiteral("AABB"));
    }

    void roundCountAndExclusions()
    {
        const StudyScopePoolResult pool = names(12);
        QCOMPARE(DoDuDoRoundSet::fromPools({pool}, {}, 10).rounds.size(), size_t(10));
        // A limit of zero is raised to one round instead of giving an empty set.
        QCOMPARE(DoDuDoRoundSet::fromPools({pool}, {}, 0).rounds.size(), size_t(1));
        QSet<QString> allButOne;
        // Dereferenced unchecked: every name from names() has enough letters to make a candidate.
        for (const StudyScopePoolItem& item : pool.items)
            allButOne << doDuDoCandidate(item)->id;
        // Copied before the removal below. The set's order can change from run to run, so the
        // check has to hold whichever name is kept.
        const QString kept = *allButOne.begin();
        allButOne.remove(kept);
        // Eleven of the twelve are excluded, so the set is shorter than the ten asked for; a
        // shortage is no error while one round remains.
        const DoDuDoRoundSet left = DoDuDoRoundSet::fromPools({pool}, allButOne, 10);
        QCOMPARE(left.rounds.size(), size_t(1));
        QCOMPARE(left.rounds.front().id, kept);
        allButOne << kept;
        QVERIFY_THROWS_EXCEPTION(DoDuDoRoundBuildException, DoDuDoRoundSet::fromPools({pool}, allButOne, 10));
        // Throws just as an exhausted pool does: the only name is too short to become a round.
        QVERIFY_THROWS_EXCEPTION(DoDuDoRoundBuildException,
                                 DoDuDoRoundSet::fromPools({poolOf(StudyScopePoolType::properName, {nameItem("H1", "Og")})}, {}, 10));
    }

    void levelsNarrowTheScope_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("adaptive");
        QTest::addColumn<int>("minimum");   // -1: none
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("bookCalls");
        QTest::newRow("1") << 1 << false << 50 << -1 << 1;
        QTest::newRow("2") << 2 << false << 20 << -1 << 0;
        QTest::newRow("3") << 3 << false << 8 << 100 << 0;
        QTest::newRow("4") << 4 << false << -1 << 25 << 0;
        QTest::newRow("5") << 5 << false << -1 << 8 << 0;
        // The same level as the row "3", yet neither of its bounds, 8 and 100, is set: an adaptive
        // scope goes out without a frequency range.
        QTest::newRow("adaptive at 3") << 3 << true << -1 << -1 << 0;
    }
    void levelsNarrowTheScope()
    {
        QFETCH(int, level);
        QFETCH(bool, adaptive);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, bookCalls);
        GameHooksFixture f;
        ScriptedPools pools;
        DoDuDoLegRequest request;
        request.difficulty = level;
        // Level and adaptiveness come in separately: the level through the request, adaptiveness
        // through the scope's difficulty.
        request.scope.difficulty = adaptive ? StudyDifficulty::adaptive : StudyDifficulty::medium;
        // Set so that the check for an empty list below proves the leg clears it; a verb filter
        // would otherwise shut out the names.
        request.scope.partOfSpeechCodes = {QStringLiteral("V")};
        const std::vector<DoDuDoRound> leg = runTask(buildDoDuDoLeg(f.context(), pools.source(), request));
        QCOMPARE(leg.size(), size_t(10));
        // Twelve names are enough at level 1 too, so no row triggers the second, wider request.
        QCOMPARE(pools.nameScopes.size(), size_t(1));
        const StudyScope& asked = pools.nameScopes.front();
        QCOMPARE(asked.minFrequency.value_or(-1), minimum);
        QCOMPARE(asked.maxFrequency.value_or(-1), maximum);
        QVERIFY(asked.partOfSpeechCodes.isEmpty());
        QVERIFY(!asked.excludeProperNouns);
        QCOMPARE(asked.formSource, StudyFormSource::lexical);
        QCOMPARE(pools.bookCalls, bookCalls);
    }

    // Level 1 replaces a narrowed pool of fewer than ten names by the whole content scope's.
    void levelOneFallsBackToTheContentScope_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("narrowed");
        QTest::addColumn<int>("calls");
        QTest::newRow("level 1, 9 names") << 1 << 9 << 2;
        QTest::newRow("level 1, 10 names") << 1 << 10 << 1;
        QTest::newRow("level 2, 9 names") << 2 << 9 << 1;
    }
    void levelOneFallsBackToTheContentScope()
    {
        QFETCH(int, level);
        QFETCH(int, narrowed);
        QFETCH(int, calls);
        GameHooksFixture f;
        ScriptedPools pools;
        // The minimum frequency tells the two requests apart: the narrowed scopes of levels 1 and
        // 2 carry one (50 and 20), the content scope does not and gets 30 names.
        pools.nameCount = [narrowed](const StudyScope& scope) { return scope.minFrequency ? narrowed : 30; };
        DoDuDoLegRequest request;
        request.difficulty = level;
        request.scope.difficulty = StudyDifficulty::medium;
        runTask(buildDoDuDoLeg(f.context(), pools.source(), request));
        QCOMPARE(int(pools.nameScopes.size()), calls);
        // After a single call the last scope is still the narrowed one; after two it is the
        // content scope, which has no minimum.
        QCOMPARE(pools.nameScopes.back().minFrequency.has_value(), calls == 1);
    }

    void emptyPoolsAskToBroaden()
    {
        GameHooksFixture f;
        ScriptedPools pools;
        pools.nameCount = [](const StudyScope&) { return 0; };
        DoDuDoLegRequest request;
        // Level 2 reads no books and has no fallback. At level 1 the scripted Genesis would still
        // make a round and nothing would be thrown.
        request.difficulty = 2;
        request.scope.difficulty = StudyDifficulty::medium;
        try {
            runTask(buildDoDuDoLeg(f.context(), pools.source(), request));
            QFAIL("no error");
        } catch (const DoDuDoRoundBuildException& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("DO-DU-DO needs lexical proper names or book names. Broaden Study Scope and try again."));
        }
    }

    // A word the text tags as a name takes its number's name sense: never MERCHANT for Canaan.
    void properNamesSpellNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("answer");   // empty: left out
        // The item's English is lower case, which prompts the lookup; the entry marked as a name
        // then replaces it.
        QTest::newRow("a common-noun sense takes the name of its number") << "H3667B" << "merchant" << "CANAAN";
        QTest::newRow("the name sense stays") << "H3667A" << "Canaan" << "CANAAN";
        QTest::newRow("no name sense of the lemma: left out") << "H7585" << "grave" << "";
        QTest::newRow("a name in lower case by its own entry stays") << "H6876" << "of Tyre" << "OFTYRE";
    }
    void properNamesSpellNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, answer);
        const auto entry = [](const char* dstr, const char* lemma, const char* gloss, const char* morphology) {
            LexiconEntry e;
            e.dstr = QString::fromLatin1(dstr);
            e.lemma = QString::fromUtf8(lemma);
            e.gloss = QString::fromLatin1(gloss);
            e.morphology = QString::fromLatin1(morphology);
            return e;
        };
        // Records each family looked up, so the test can tell a name that was checked from one
        // passed through.
        QStringList asked;
        DoDuDoPoolSource source;
        // Asked with the bare number: the key H3667B arrives as H3667, which brings back all
        // senses of that number.
        source.senses = [&](QString family) -> QCoro::Task<std::vector<LexiconEntry>> {
            asked << family;
            // The common noun is listed first on purpose: taking the first entry would keep
            // "merchant", so the choice has to rest on the morphology, H:Np against H:N.
            if (family == u"H3667")
                co_return std::vector<LexiconEntry>{entry("H3667B", "כְּנַ֫עַן", "merchant", "H:N"),
                                                    entry("H3667A", "כְּנַ֫עַן", "Canaan", "H:Np")};
            if (family == u"H7585")
                co_return std::vector<LexiconEntry>{entry("H7585", "שְׁאוֹל", "grave", "H:N")};
            // Lower case like "merchant", but its own morphology, H:Ng, marks a name, so the item
            // is kept with its text unchanged.
            co_return std::vector<LexiconEntry>{entry("H6876", "צֹרִי", "of Tyre", "H:Ng")};
        };
        // The Canaan lemma is written here without the accent its lexicon entries carry, so the
        // match has to hold despite that mark.
        const QString lemma = key == u"H7585" ? QStringLiteral("שְׁאוֹל")
                              : key == u"H6876" ? QStringLiteral("צֹרִי")
                                                : QStringLiteral("כְּנַעַן");
        const StudyScopePoolResult named = runTask(doDuDoNamedSenses(
            poolOf(StudyScopePoolType::properName, {nameItem(key, english, lemma)}), source));
        QCOMPARE(asked.size(), english.front().isLower() ? 1 : 0);   // names in capitals are not looked up
        if (answer.isEmpty()) {
            QVERIFY(named.items.empty());
            return;
        }
        QCOMPARE(int(named.items.size()), 1);
        const auto round = doDuDoCandidate(named.items.front());
        QVERIFY(round);
        QCOMPARE(round->answer, answer);
        QCOMPARE(round->kindLabel, QStringLiteral("Proper name"));
    }

    void placeIndex_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("place");   // empty: no pin
        // Ramah-2 lists H1008 too, but Bethel comes earlier in the pack and keeps the key.
        // "Unrelated" is no place's label, so this row can match by key alone.
        QTest::newRow("key listed lower case with a blank") << "Unrelated" << "H1008" << "bethel";
        // The pack lists H0430. An index made by fromPack compares keys as written apart from case
        // and blanks, so H430 finds nothing.
        QTest::newRow("leading zeros kept apart") << "Unrelated" << "H430" << "";
        QTest::newRow("key of a related link") << "Unrelated" << "H3389" << "jerusalem";
        QTest::newRow("parenthesised name by its bare name") << "Jericho (city of palms)" << "" << "jericho";
        QTest::newRow("alternate label") << "Ephrath" << "" << "bethlehem";
        QTest::newRow("first place keeps a term") << "Ramah" << "" << "ramah-1";
        QTest::newRow("by the answer letters") << "Beth-lehem" << "" << "bethlehem";
    }
    void placeIndex()
    {
        QFETCH(QString, english);
        QFETCH(QString, key);
        QFETCH(QString, place);
        HistoricalMapPack pack;
        // The order is part of the test: the first place to claim a key or name keeps it, and the
        // alternate label below is set by position.
        pack.places = {placeOf("bethel", "Bethel", {" h1008 ", "not a key"}),
                       placeOf("elohim-hill", "Unknown hill", {"H0430"}),
                       placeOf("jerusalem", "Jerusalem", {}, {"zyv://strongs/h3389", "https://example.org/H1"}),
                       placeOf("jericho", "Jericho"),
                       placeOf("bethlehem", "Bethlehem", {}, {}),
                       placeOf("ramah-1", "Ramah"),
                       placeOf("ramah-2", "Ramah", {"H1008"})};
        // Index 4 is Bethlehem; a place inserted before it would move the label to another one.
        pack.places[4].alternateLabels = {QStringLiteral("Ephrath")};
        const DoDuDoMapPlaceIndex index = DoDuDoMapPlaceIndex::fromPack(pack);
        const auto found = index.placeIdFor(roundOf(english, key.isEmpty() ? std::nullopt : std::optional(key)));
        QCOMPARE(found.value_or(QString()), place);
        if (!place.isEmpty()) {
            // Safe to dereference: a missing place would have failed the comparison above and left
            // the test.
            const HistoricalMapRouteArgs args = doDuDoMapRouteArgs(*found);
            QCOMPARE(args.kind, HistoricalMapTargetKind::place);
            QVERIFY(!args.openDetails && !args.fallbackYear);
        }
    }

    void tileRows_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("rows");
        // Rows add up to the tile count and differ by one tile at most: 7 gives 4 and 3, while 11
        // gives 4, 3, 4.
        QTest::newRow("7 in two rows") << 7 << 400 << QList<int>{4, 3};
        QTest::newRow("11 in three rows") << 11 << 300 << QList<int>{4, 3, 4};
        QTest::newRow("10 in three rows") << 10 << 240 << QList<int>{3, 4, 3};
        QTest::newRow("one row") << 5 << 400 << QList<int>{5};
        // One pixel below the limit, each tile gets a row of its own.
        QTest::newRow("under 116 px") << 3 << 115 << QList<int>{1, 1, 1};
        // No tiles means no rows at all, not one empty row.
        QTest::newRow("no tiles") << 0 << 400 << QList<int>{};
    }
    void tileRows()
    {
        QFETCH(int, tiles);
        QFETCH(int, width);
        QFETCH(QList<int>, rows);
        const std::vector<int> lengths = doDuDoTileRows(tiles, width);
        QCOMPARE(QList<int>(lengths.begin(), lengths.end()), rows);
    }
};

ZYV_TEST_MAIN(TestDoDuDoRounds)
#include "tst_do_du_do_rounds.moc"
