/*
 * Checks how root-identification rounds are built from a morphology pool, with hand-written Hebrew
 * forms instead of a corpus. Short text rows become pool items, the pool goes through the round
 * builder with a seeded random generator, and the tests look at the rounds or at the message of
 * the refusal. The tables of forms and roots are shared by the tests and stay constant, so a test
 * that needs other roots works on its own map. Rounds of a named family are looked up by Strong's
 * key, because their order depends on the draw.
 */
#include "games/veraved/veraved_game.h"

#include "core/user_data/vocab_deck_records.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

// Both messages are compared word for word, so new wording in the builder has to be repeated here.
// The first answers a pool with no usable family or too few distinct roots, the second a pool
// whose families qualify but are all excluded.
const QString kNoFamilies =
    QStringLiteral("VERAVED needs Strong families with roots and multiple forms. Broaden Study Scope and try again.");
const QString kNoRounds = QStringLiteral("VERAVED could not build root-identification rounds from this Study Scope.");

// A context-form item as the morphology pool makes it: word id|form|Strong's key|code.
StudyScopePoolItem formItem(const QString& row, BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    // The row must have four fields. An empty last field still counts, as split keeps empty parts,
    // so "8|ברא|H1254A|" gives an item with an empty code.
    const QStringList p = row.split('|');
    VerseWord w;
    w.wordId = p[0].toLongLong();
    w.corpusId = language == BiblicalLanguage::greek ? 2 : 1;
    w.originalWord = p[1];
    w.strongsKey = p[2];
    w.morphology = p[3];
    StudyScopePoolItem item;
    // Word id and code together, for example "60885:HVqv2ms".
    item.id = p[0] + ':' + p[3];
    item.type = StudyScopePoolType::morphology;
    item.language = language;
    item.prompt = p[1];
    item.answer = p[3];
    item.sourceWord = w;
    item.morphology = p[3];
    return item;
}

// Forms of the corpus: "say" with accents, a maqaf and a paseq; "word" and "create" plainly.
const QStringList kSay = {
    "60885|אֱמֹ֑ר|H559|HVqv2ms",      // אמר
    "23017|אֱמֹ֣ר|H559|HVqv2ms",      // the same letters, another accent
    "95806|אֱמָר־|H559|HVqv2ms",      // with maqaf
    "192473|אֱמֹ֣ר׀|H559|HVqv2ms",    // with paseq
    "22|וַיֹּ֥אמֶר|H559|HC/Vqw3ms",
};
// Words 1 and 3 have the same consonants once the points are gone, so these three rows hold two
// distinct forms, which is still enough for a round.
const QStringList kWord = {"1|דְּבַר|H1697|HNcmsc", "2|הַדָּבָר|H1697|HTd/Ncmsa", "3|דָבָ֣ר|H1697|HNcmsa"};
const QStringList kCreate = {"4|בָּרָ֣א|H1254A|HVqp3ms", "5|יִבְרָא|H1254A|HVqi3ms"};
const QStringList kBe = {"6|הָיָה|H1961|HVqp3ms", "7|הָֽיָה|H1961|HVqp3ms"};   // differ only in meteg

// The map supplies the wrong choices as well as the answers, so a key with no forms in the pool,
// such as H7225, still adds a choice.
const QHash<QString, QString> kRoots = {
    {"H559", "אמר"}, {"H1697", "דבר"}, {"H1254A", "ברא"}, {"H1961", "היה"}, {"H430", "אלה"}, {"H7225", "ראשׁ"},
};

// Families are laid end to end, so row order is pool order, which decides the forms a round takes.
// The minimum of 1 lets these tiny pools past the size check.
StudyScopePoolResult pool(const QList<QStringList>& families)
{
    StudyScopePoolResult result;
    result.type = StudyScopePoolType::morphology;
    result.minimumItems = 1;
    for (const auto& family : families)
        for (const auto& row : family)
            result.items.push_back(formItem(row));
    return result;
}

// The generator is made afresh on each call, so equal arguments give equal rounds. Roots come
// before glosses here but after them in fromPool; both are the same type, so a swap would still
// compile.
VeravedRoundSet build(const StudyScopePoolResult& result, unsigned seed = 1, const QSet<QString>& excluded = {},
                      const QHash<QString, QString>& roots = kRoots, const QHash<QString, QString>& glosses = {})
{
    std::mt19937 random(seed);
    return VeravedRoundSet::fromPool(result, excluded, glosses, roots, 10, &random);
}

// Returns "built" when nothing is thrown, so a comparison with an expected message then fails with
// a readable text.
QString buildError(const StudyScopePoolResult& result, const QSet<QString>& excluded = {},
                   const QHash<QString, QString>& roots = kRoots)
{
    try {
        build(result, 1, excluded, roots);
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QStringLiteral("built");
}

// The result points into the given set, so the caller must keep that set in a variable while using
// it. Null means the family got no round.
const VeravedRound* roundFor(const VeravedRoundSet& set, const QString& key)
{
    for (const auto& round : set.rounds)
        if (round.strongKey == key)
            return &round;
    return nullptr;
}

} // namespace

class TestVeraved : public QObject {
    Q_OBJECT
private slots:
    // Points, accents and the shin dot are combining marks and drop out. Maqaf, paseq and sof
    // pasuq are punctuation and stay, so a form written with one of them has a key of its own.
    // Nothing but marks leaves an empty key.
    void consonantalKey_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("key");
        QTest::newRow("points and an accent") << "אֱמֹ֑ר" << "אמר";
        QTest::newRow("meteg, dagesh") << "הַדָּֽבָר" << "הדבר";
        QTest::newRow("shin dot goes") << "רֹאשׁ" << "ראש";
        QTest::newRow("maqaf stays") << "אֱמָר־" << "אמר־";
        QTest::newRow("paseq stays") << "אֱמֹ֣ר׀" << "אמר׀";
        QTest::newRow("sof pasuq stays") << "הָאָֽרֶץ׃" << "הארץ׃";
        QTest::newRow("trimmed around") << "  דָבָ֣ר " << "דבר";
        QTest::newRow("marks only") << "ְֱ֑" << "";
    }
    void consonantalKey()
    {
        QFETCH(QString, form);
        QFETCH(QString, key);
        QCOMPARE(VeravedRoundSet::consonantalKey(form), key);
    }

    // The first three distinct keys in pool order, spelt with their points and accents; the
    // accent-only variant counts once, the maqaf and paseq forms count apart.
    void formsAreTheFirstThreeDistinctInPoolOrder()
    {
        // Of the five rows of H559, 23017 repeats the key of 60885 and is passed over, and 22
        // comes after three forms are already taken. That leaves 60885, 95806 and 192473, each
        // with its own source word.
        const auto set = build(pool({kSay, kWord}));
        const auto* say = roundFor(set, "H559");
        QVERIFY(say);
        QCOMPARE(say->forms.size(), size_t(3));
        QCOMPARE(say->forms[0].text, QStringLiteral("אֱמֹ֑ר"));
        QCOMPARE(say->forms[1].text, QStringLiteral("אֱמָר־"));
        QCOMPARE(say->forms[2].text, QStringLiteral("אֱמֹ֣ר׀"));
        QCOMPARE(say->forms[1].sourceWord->wordId, int64_t(95806));
        // The id joins key and root, and exclusion goes by it; the content id below names the key
        // alone.
        QCOMPARE(say->id, QStringLiteral("H559:אמר"));
        QCOMPARE(say->root, QStringLiteral("אמר"));
        QCOMPARE(say->promptText(), QStringLiteral("אֱמֹ֑ר אֱמָר־ אֱמֹ֣ר׀"));
        QCOMPARE(say->requiredWordIds(), QStringList({"60885", "95806", "192473"}));
        QCOMPARE(say->contentId(), QStringLiteral("root-family:H559"));
        QCOMPARE(say->language, BiblicalLanguage::hebrew);
    }

    // A family whose forms differ only in points is no family to ask about.
    void pointsOnlyFamilyYieldsNoRound()
    {
        // Without the meteg both rows have one key, and a single distinct form is not enough. In
        // the second pool the same family is dropped quietly while its neighbour still gets a
        // round.
        QCOMPARE(buildError(pool({kBe})), kNoFamilies);
        const auto set = build(pool({kBe, kCreate}));
        QCOMPARE(set.rounds.size(), size_t(1));
        QCOMPARE(set.rounds[0].strongKey, QStringLiteral("H1254A"));
    }

    // Two distinct roots in the map give two choices; four or more give four, all different, the
    // root among them.
    void choiceCounts_data()
    {
        // The expected number is the count of distinct roots, capped at four: 2 gives 2, 3 gives
        // 3, 6 gives 4.
        QTest::addColumn<QStringList>("rootKeys");
        QTest::addColumn<int>("choices");
        QTest::newRow("two roots") << QStringList{"H559", "H1697"} << 2;
        QTest::newRow("three roots") << QStringList{"H559", "H1697", "H1254A"} << 3;
        QTest::newRow("six roots") << kRoots.keys() << 4;
    }
    void choiceCounts()
    {
        QFETCH(QStringList, rootKeys);
        QFETCH(int, choices);
        QHash<QString, QString> roots;
        for (const auto& key : rootKeys)
            roots.insert(key, kRoots.value(key));
        // Wrong choices are drawn at random, so one seed could pass by luck. Each data row has the
        // roots of both families, hence two rounds every time.
        for (unsigned seed = 1; seed <= 12; ++seed) {
            const auto set = build(pool({kSay, kWord}), seed, {}, roots);
            QCOMPARE(set.rounds.size(), size_t(2));
            for (const auto& round : set.rounds) {
                QCOMPARE(round.choices.size(), choices);
                QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), choices);
                QVERIFY(round.choices.contains(round.root));
                QVERIFY(round.isCorrect(round.root));
            }
        }
    }

    // A root repeated under another key is one choice: two keys sharing one root are too few.
    void oneDistinctRootIsTooFew()
    {
        // The spaces around the second root are trimmed before comparing, which leaves one
        // distinct root and so no wrong answer to offer.
        const QHash<QString, QString> roots = {{"H559", "אמר"}, {"H1697", " אמר "}};
        QCOMPARE(buildError(pool({kSay, kWord}), {}, roots), kNoFamilies);
    }

    void excludedIds()
    {
        const auto set = build(pool({kSay, kWord, kCreate}), 3, {"H559:אמר"});
        QCOMPARE(set.rounds.size(), size_t(2));
        QVERIFY(!roundFor(set, "H559"));
        // The key alone, or another root, is not the round's id.
        QCOMPARE(build(pool({kSay}), 3, {"H559", "H559:דבר"}).rounds.size(), size_t(1));
        // Both families qualify and have enough roots; only the exclusions empty the list, so the
        // refusal is about rounds and not about families.
        QCOMPARE(buildError(pool({kSay, kWord}), {"H559:אמר", "H1697:דבר"}), kNoRounds);
    }

    void glossLine()
    {
        const auto set = build(pool({kSay, kWord}), 1, {}, kRoots, {{"H559", "  say "}, {"H1697", ""}});
        QCOMPARE(roundFor(set, "H559")->gloss, QStringLiteral("say"));
        // An empty gloss in the map may come out as absent or as empty text; the test accepts
        // both. With no entry in the map, as below, it must be absent.
        QVERIFY(!roundFor(set, "H1697")->gloss || roundFor(set, "H1697")->gloss->isEmpty());
        const auto bare = build(pool({kSay}), 1, {}, kRoots, {});
        QVERIFY(!bare.rounds[0].gloss);
    }

    // Forms of other languages, without a code or without a root do not count toward a family.
    void candidatesAreHebrewFormsWithARoot()
    {
        StudyScopePoolResult result = pool({kCreate});
        result.items.push_back(formItem("8|ברא|H1254A|", BiblicalLanguage::hebrew));                 // no code
        result.items.push_back(formItem("9|λόγος|G3056|G:N-NSM", BiblicalLanguage::greek));
        result.items.push_back(formItem("10|λόγου|G3056|G:N-GSM", BiblicalLanguage::greek));
        result.items.push_back(formItem("11|אֱלֹהִים|H430|HNcmpa"));
        result.items.push_back(formItem("12|אֱלֹהֵי|H430|HNcmpc"));
        QHash<QString, QString> roots = kRoots;
        // The Greek family gets a root and has two different forms, so only its language can keep
        // it out. H430 likewise has two good forms and loses only its root.
        roots.insert("G3056", "λεγ");
        roots.remove("H430");
        const auto set = build(result, 5, {}, roots);
        QCOMPARE(set.rounds.size(), size_t(1));
        QCOMPARE(set.rounds[0].strongKey, QStringLiteral("H1254A"));
        QCOMPARE(set.rounds[0].forms.size(), size_t(2));
    }

    // Rounds are compared by position, so the seed must fix their order as well as the order of
    // the choices.
    void seededDrawsRepeat()
    {
        const auto a = build(pool({kSay, kWord, kCreate}), 7);
        const auto b = build(pool({kSay, kWord, kCreate}), 7);
        QCOMPARE(a.rounds.size(), b.rounds.size());
        for (size_t i = 0; i < a.rounds.size(); ++i) {
            QCOMPARE(a.rounds[i].id, b.rounds[i].id);
            QCOMPARE(a.rounds[i].choices, b.rounds[i].choices);
        }
    }

    void poolBelowItsMinimum()
    {
        // The count in the message is of pool items, five rows of one family, not of families or
        // distinct forms.
        StudyScopePoolResult result = pool({kSay});
        result.minimumItems = 10;
        QCOMPARE(buildError(result), QStringLiteral("Only 5 matching items. Broaden Study Scope and try again."));
    }

    // A deck card without a round blocks the leg.
    void scheduledTargetsAreRequired()
    {
        // H559 can be asked about, but H1961 has a single distinct form. One required key without
        // a round is enough to stop the build, and the exception names just that key.
        StudyScopePoolResult result = pool({kSay, kBe});
        result.requiredTargetKeys = {"H559", "H1961"};
        try {
            build(result);
            QFAIL("built");
        } catch (const VocabDeckPlanBlocked& blocked) {
            QCOMPARE(blocked.blockedKeys(), QStringList{"H1961"});
        }
    }
};

ZYV_QTEST_GUILESS_MAIN(TestVeraved)
#include "tst_veraved.moc"
