// VODAVU's round set over small packs: which entries a scope plays, what counts as a fair
// distractor, due words first, the mode order, and a set replayed from a seed.
#include "games/vodavu/vodavu_game.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace tst_vodavu_rounds {

namespace {

// Builds a playable entry: the picture path is made from the key and so is never blank. With the
// defaults, entries share one language, one category and one frequency, so a test varies just what
// it is about.
VodavuImageEntry entry(const QString& key, const QString& lemma, const QString& gloss, const QString& picture,
                       BiblicalLanguage language = BiblicalLanguage::hebrew, const QString& category = QStringLiteral("c"),
                       int64_t frequency = 100)
{
    VodavuImageEntry e;
    e.lexiconKey = key;
    e.baseStrongs = key;
    e.language = language;
    e.lemma = lemma;
    e.gloss = gloss;
    e.frequency = frequency;
    e.visualCategory = category;
    e.imageConcept = picture;
    e.imagePath = QStringLiteral("images/") + key + QStringLiteral(".png");
    return e;
}

// Four words with nothing in common, the smallest pack that gives rounds: one target and three
// others. Tests rely on H8121 being last.
std::vector<VodavuImageEntry> fourHebrew()
{
    return {entry("H5483", "סוּס", "horse", "a running horse"), entry("H3899", "לֶחֶם", "bread", "a loaf"),
            entry("H2719", "חֶרֶב", "sword", "a dagger"), entry("H8121", "שֶׁמֶשׁ", "sun", "the shining sun")};
}

// Three words under the keys prefix1 to prefix3. One language alone is thus one word short of the
// four choices a round needs.
std::vector<VodavuImageEntry> threeOf(BiblicalLanguage language, const QString& prefix)
{
    return {entry(prefix + "1", "alpha", "lion", "a lion", language), entry(prefix + "2", "beta", "stone", "a rock", language),
            entry(prefix + "3", "gamma", "lamp", "an oil lamp", language)};
}

VodavuImagePack packOf(std::vector<VodavuImageEntry> entries)
{
    VodavuImagePack pack;
    pack.rootPath = QStringLiteral("/pack");
    // The size must be read before the entries are moved away on the next line.
    pack.imageCount = int64_t(entries.size());
    pack.entries = std::move(entries);
    return pack;
}

// Gives the message of a failed build, or an empty string when the set was built. Other exceptions
// pass through and fail the test.
QString failureOf(const VodavuImagePack& pack, const StudyScope& scope, int maxRounds = 100)
{
    std::mt19937 random(7);
    try {
        VodavuRoundSet::fromPack(pack, &random, {}, maxRounds, scope);
    } catch (const VodavuRoundBuildException& e) {
        return e.message();
    }
    return {};
}

// Sorted, so that two groups compare equal whatever their order. Repeated keys stay in, so a
// choice offered twice would show up.
QStringList keysOf(const std::vector<VodavuImageEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.lexiconKey;
    out.sort();
    return out;
}

} // namespace

class TestVodavuRounds : public QObject {
    Q_OBJECT
private slots:
    void fourUnrelatedWordsMakeFourAlternatingRounds();
    void buildFailures_data();
    void buildFailures();
    void frequencyRangesWinOverBounds();
    void fairDistractors_data();
    void fairDistractors();
    void relatedMeaningsExpandOneStep();
    void aSmallCategoryWithoutThreeFairOthersGivesNoRound();
    void dueWordsComeFirst();
    void seededSetReplays();
};

// With exactly four entries each round has to offer all of them, which makes the choices
// predictable although their order is shuffled.
void TestVodavuRounds::fourUnrelatedWordsMakeFourAlternatingRounds()
{
    std::mt19937 random(1);
    const auto set = VodavuRoundSet::fromPack(packOf(fourHebrew()), &random, {}, 4, StudyScope());
    QCOMPARE(set.rounds.size(), size_t(4));
    const QStringList all = keysOf(fourHebrew());
    for (size_t i = 0; i < set.rounds.size(); ++i) {
        const VodavuRound& r = set.rounds[i];
        // The kinds alternate from the first round on: index 0 shows a picture, index 1 a word,
        // and so on.
        QCOMPARE(r.mode, i % 2 ? VodavuPromptMode::wordToImage : VodavuPromptMode::imageToWord);
        QCOMPARE(keysOf(r.choices), all);
        QCOMPARE(r.id, QStringLiteral("vodavu.") + r.target.lexiconKey + QLatin1Char('.') + toText(r.mode));
        QVERIFY(r.isCorrect(r.target));
    }
    // The text carries the type name as well, so a round id reads like
    // "vodavu.H5483.VodavuPromptMode.imageToWord".
    QCOMPARE(toText(VodavuPromptMode::imageToWord), QStringLiteral("VodavuPromptMode.imageToWord"));
}

// The two messages mark different stages. Fewer than four playable entries left by the scope is
// "too few": 0 for the unknown language, 3 when one picture is missing. Enough entries but no
// round that can be made is "no fair rounds".
void TestVodavuRounds::buildFailures_data()
{
    QTest::addColumn<QString>("pack");
    QTest::addColumn<QString>("scopeKind");
    QTest::addColumn<int>("maxRounds");
    QTest::addColumn<QString>("failure");   // empty: builds exactly `rounds`
    QTest::addColumn<int>("rounds");
    const QString tooFew = VodavuRoundSet::kTooFewText;
    const QString unfair = VodavuRoundSet::kNoFairRoundsText;
    // Six entries pass the first count, but the choices of a round stay within one language, and
    // each language offers a target just two others.
    QTest::newRow("three and three in two languages") << "3H3G" << "" << 10 << unfair << 0;
    QTest::newRow("a language code nobody has") << "4H" << "X" << 10 << tooFew << 0;
    // The four entries still count as playable, so the empty list limits what may be a target, not
    // what is in scope.
    QTest::newRow("deck targets present but empty") << "4H" << "emptyTargets" << 10 << unfair << 0;
    QTest::newRow("an entry without a picture is not playable") << "3H+noImage" << "" << 10 << tooFew << 0;
    QTest::newRow("at most one round") << "4H" << "" << 1 << "" << 1;
    // The limit has a floor of one: 0 gives the same single round as 1.
    QTest::newRow("a cap of none still builds one") << "4H" << "" << 0 << "" << 1;
    QTest::newRow("Hebrew code keeps Hebrew") << "4H" << "H" << 10 << "" << 4;
    QTest::newRow("deck of the four keys, zero-padded") << "4H" << "deck" << 10 << "" << 4;
}

void TestVodavuRounds::buildFailures()
{
    QFETCH(QString, pack);
    QFETCH(QString, scopeKind);
    QFETCH(int, maxRounds);
    QFETCH(QString, failure);
    QFETCH(int, rounds);
    std::vector<VodavuImageEntry> entries;
    if (pack == QLatin1String("3H3G")) {
        entries = threeOf(BiblicalLanguage::hebrew, "H");
        for (auto& e : threeOf(BiblicalLanguage::greek, "G"))
            entries.push_back(e);
    } else {
        entries = fourHebrew();
        // This blanks the picture of H8121. A path of nothing but spaces counts as no picture,
        // which leaves three entries.
        if (pack.endsWith(QLatin1String("noImage")))
            entries.back().imagePath = QStringLiteral(" ");
    }
    StudyScope scope;
    if (scopeKind == QLatin1String("X") || scopeKind == QLatin1String("H"))
        scope.languageCodes = {scopeKind};
    // An empty list that is present allows no target. Left unset, as in the other rows, it sets no
    // limit.
    if (scopeKind == QLatin1String("emptyTargets"))
        scope.deckTargetKeys = QStringList{};
    if (scopeKind == QLatin1String("deck")) {
        scope.source = StudyScopeSource::deck;
        // The pack holds H5483 and H8121, so these keys match only if a lower-case letter and
        // leading zeros make no difference.
        scope.deckStrongKeys = {"h05483", "H3899", "H2719", "H08121"};
    }
    // A failing row ends here, so its value for rounds is never used.
    if (!failure.isEmpty()) {
        QCOMPARE(failureOf(packOf(entries), scope, maxRounds), failure);
        return;
    }
    // Any seed would do: just the number of rounds is compared, not their order.
    std::mt19937 random(3);
    QCOMPARE(int(VodavuRoundSet::fromPack(packOf(entries), &random, {}, maxRounds, scope).rounds.size()), rounds);
}

// Both ends of a range count: 20 passes for 10 to 20, and 21 doesn't. While a range is set the
// minimum of 50 is ignored. Once the ranges are cleared it applies again and turns 20 away.
void TestVodavuRounds::frequencyRangesWinOverBounds()
{
    StudyScope scope;
    scope.frequencyRanges = {FrequencyRange{10, 20}};
    scope.minFrequency = 50;
    QVERIFY(VodavuRoundSet::entryMatchesScope(entry("H1", "a", "b", "c", BiblicalLanguage::hebrew, "c", 20), scope));
    QVERIFY(!VodavuRoundSet::entryMatchesScope(entry("H1", "a", "b", "c", BiblicalLanguage::hebrew, "c", 21), scope));
    scope.frequencyRanges.clear();
    QVERIFY(!VodavuRoundSet::entryMatchesScope(entry("H1", "a", "b", "c", BiblicalLanguage::hebrew, "c", 20), scope));
}

// A candidate is unfair if it could also pass for the answer. Each row after the first changes one
// thing: the same key, the same lemma once the points are gone, a related meaning, or a word
// shared by the picture descriptions.
void TestVodavuRounds::fairDistractors_data()
{
    QTest::addColumn<QStringList>("target");      // key, lemma, gloss, concept
    QTest::addColumn<QStringList>("candidate");
    QTest::addColumn<bool>("fair");
    QTest::newRow("unrelated") << QStringList{"H1", "סוּס", "horse", "a horse"} << QStringList{"H2", "לֶחֶם", "bread", "a loaf"}
                               << true;
    QTest::newRow("the same key") << QStringList{"H1", "סוּס", "horse", "a horse"}
                                  << QStringList{"H1", "לֶחֶם", "bread", "a loaf"} << false;
    QTest::newRow("pointed and unpointed spelling") << QStringList{"H1", "סוּס", "horse", "a horse"}
                                                    << QStringList{"H9", "סוס", "mare", "a mare"} << false;
    // No word is shared here. The pair clashes through the related meanings that are added to the
    // words of each entry.
    QTest::newRow("books and a scroll") << QStringList{"G1", "βίβλος", "books", "a codex"}
                                        << QStringList{"G2", "κεφαλίς", "roll", "a scroll"} << false;
    // Lemma and gloss both differ, so "hand" and "hand's" must come out as the same word for the
    // pair to be refused.
    QTest::newRow("a shared concept word") << QStringList{"H1", "יָד", "power", "an open hand"}
                                           << QStringList{"H2", "כַּף", "hollow", "a hand's hollow"} << false;
}

void TestVodavuRounds::fairDistractors()
{
    QFETCH(QStringList, target);
    QFETCH(QStringList, candidate);
    QFETCH(bool, fair);
    const auto t = entry(target[0], target[1], target[2], target[3]);
    const auto c = entry(candidate[0], candidate[1], candidate[2], candidate[3]);
    QCOMPARE(VodavuRoundSet::isStrongDistractor(t, c), fair);
    // Fairness has to hold in both directions, so the pair is tried again with the roles swapped.
    QCOMPARE(VodavuRoundSet::isStrongDistractor(c, t), fair);
}

void TestVodavuRounds::relatedMeaningsExpandOneStep()
{
    const auto e = entry("H1", "a", "", "picture of a hand holding a palm leaf");
    // The gloss is empty, so the words come from the picture description. "tree" isn't in it and
    // is added as a related meaning, while "picture", "of", "a" and "holding" are dropped.
    QCOMPARE(VodavuRoundSet::semanticTokens(e), (QSet<QString>{"hand", "palm", "leaf", "tree"}));
    // "Images" and "objects" are dropped as filler. The final s goes even from "glass", which does
    // no harm as long as both sides of a comparison are shortened alike.
    QCOMPARE(VodavuRoundSet::textTokens(QStringLiteral("Images of glass objects")), (QSet<QString>{"glas"}));
    // Vowel points and the accent are removed, leaving the bare letters, so differently pointed
    // spellings compare equal.
    QCOMPARE(VodavuRoundSet::normalizedLemma(QStringLiteral("בְּרֵאשִׁ֖ית")), QStringLiteral("בראשית"));
    // Only combining marks go: a precomposed Greek accent stays.
    QCOMPARE(VodavuRoundSet::normalizedLemma(QStringLiteral("Λόγος")), QStringLiteral("λόγος"));
    QCOMPARE(VodavuRoundSet::textTokens(QStringLiteral("picture of the horse")), QSet<QString>{"horse"});
}

void TestVodavuRounds::aSmallCategoryWithoutThreeFairOthersGivesNoRound()
{
    // A category of exactly four: the target "hand" has only two fair others there ("palm" names
    // the same thing), though the language holds more fair entries.
    std::vector<VodavuImageEntry> entries{
        entry("H1", "יָד", "hand", "an open hand", BiblicalLanguage::hebrew, "body"),
        entry("H2", "כַּף", "palm", "a palm", BiblicalLanguage::hebrew, "body"),
        entry("H3", "עַיִן", "eye", "an eye", BiblicalLanguage::hebrew, "body"),
        entry("H4", "אֹזֶן", "ear", "an ear", BiblicalLanguage::hebrew, "body"),
        entry("H5", "סוּס", "horse", "a horse", BiblicalLanguage::hebrew, "animals"),
        entry("H6", "לֶחֶם", "bread", "a loaf", BiblicalLanguage::hebrew, "food"),
    };
    std::mt19937 random(5);
    // The limit of 100 is far above the six entries, so a word missing from the targets was
    // refused, not cut off.
    const auto set = VodavuRoundSet::fromPack(packOf(entries), &random, {}, 100, StudyScope());
    QStringList targets;
    for (const auto& r : set.rounds)
        targets << r.target.lexiconKey;
    QVERIFY(!targets.contains("H1"));
    // The same clash seen from the other side: "palm" is left with just H3 and H4.
    QVERIFY(!targets.contains("H2"));
    // H3 needs H1, H2 and H4 as its others. Choices are weighed against the target, not against
    // one another, so "hand" and "palm" may stand together here.
    QVERIFY(targets.contains("H3"));
    QVERIFY(targets.contains("H5"));   // its own category is small: the language serves
}

// Two of six words are due and must fill the first two rounds. By chance alone that happens for 1
// in 15 draws, so twelve seeds in a row leave little room for luck.
void TestVodavuRounds::dueWordsComeFirst()
{
    auto entries = fourHebrew();
    entries.push_back(entry("H6", "עַיִן", "eye", "an eye"));
    entries.push_back(entry("H7", "אֹזֶן", "ear", "an ear"));
    for (uint32_t seed = 0; seed < 12; ++seed) {
        std::mt19937 random(seed);
        const auto set = VodavuRoundSet::fromPack(packOf(entries), &random, {"H6", "H2719"}, 100, StudyScope());
        // Compared as a set, because the order of the two due words between themselves is left to
        // the shuffle.
        const QSet<QString> firstTwo{set.rounds[0].target.lexiconKey, set.rounds[1].target.lexiconKey};
        QCOMPARE(firstTwo, (QSet<QString>{"H6", "H2719"}));
    }
}

// Five words give each target four possible others for three places, so the seed decides the order
// of rounds, which words are offered and where they stand.
void TestVodavuRounds::seededSetReplays()
{
    auto entries = fourHebrew();
    entries.push_back(entry("H6", "עַיִן", "eye", "an eye"));
    std::mt19937 random(42);
    const auto set = VodavuRoundSet::fromPack(packOf(entries), &random, {}, 100, StudyScope());
    QStringList shown;
    for (const auto& r : set.rounds) {
        QStringList choices;
        for (const auto& c : r.choices)
            choices << c.lexiconKey;
        // One line per round: its id, a colon, then the choice keys in the order shown. Unlike
        // keysOf, nothing is sorted, since the order is what is being checked.
        shown << r.id + QLatin1Char(':') + choices.join(QLatin1Char(','));
    }
    // The rounds of seed 42 (libstdc++'s shuffle): a change of the draw order or of the rules shows here.
    const QStringList golden{
        "vodavu.H6.VodavuPromptMode.imageToWord:H6,H8121,H3899,H2719",
        "vodavu.H5483.VodavuPromptMode.wordToImage:H3899,H2719,H5483,H8121",
        "vodavu.H2719.VodavuPromptMode.imageToWord:H8121,H3899,H2719,H6",
        "vodavu.H8121.VodavuPromptMode.wordToImage:H2719,H3899,H8121,H6",
        "vodavu.H3899.VodavuPromptMode.imageToWord:H2719,H3899,H5483,H8121",
    };
    QCOMPARE(shown, golden);
}

ZYV_QTEST_APPLESS_MAIN(TestVodavuRounds)
} // namespace tst_vodavu_rounds
#include "tst_vodavu_rounds.moc"
