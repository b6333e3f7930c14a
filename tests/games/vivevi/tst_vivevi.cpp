#include "games/vivevi/vivevi_game.h"

#include "core/user_data/vocab_deck_records.h"
#include "platform/crypto/crypto.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

// A context-form morphology pool item as the pool builder makes it from a verse word:
// word id|book|chapter|verse|form|Strong's key|code.
StudyScopePoolItem formItem(const QString& row, std::optional<QString> detail = std::nullopt)
{
    const QStringList p = row.split('|');
    VerseWord w;
    w.wordId = p[0].toLongLong();
    w.bookId = p[1].toInt();
    w.corpusId = w.bookId >= 40 ? 2 : 1;
    w.chapter = p[2].toInt();
    w.verse = p[3].toInt();
    w.originalWord = p[4];
    w.strongsKey = p[5];
    w.morphology = p[6];
    StudyScopePoolItem item;
    item.id = p[0] + ':' + p[6];
    item.type = StudyScopePoolType::morphology;
    item.language = p[6].startsWith('G')   ? BiblicalLanguage::greek
                    : p[6].startsWith('A') ? BiblicalLanguage::aramaic
                                           : BiblicalLanguage::hebrew;
    item.prompt = w.originalWord;
    item.answer = p[6];
    item.detail = detail ? *detail
                         : QStringLiteral("%1 %2:%3").arg(w.bookId >= 40 ? "Matt" : "Gen").arg(w.chapter).arg(w.verse);
    item.sourceWord = w;
    item.morphology = p[6];
    return item;
}

// Forms from Genesis and Matthew as the corpus holds them.
const QStringList kHayah = {   // H1961: three letter shapes, one of them twice
    "9|1|1|2|הָיְתָ֥ה|H1961|HVqp3fs", "24|1|1|3|יְהִ֣י|H1961|HVqj3ms", "26|1|1|3|וַֽיְהִי־|H1961|HC/Vqw3ms",
    "59|1|1|6|וִיהִ֣י|H1961|HC/Vqi3ms"};
const QStringList kElohim = {   // H430: one letter shape, four pointings and accents
    "3|1|1|1|אֱלֹהִ֑ים|H430|HNcmpa", "17|1|1|2|אֱלֹהִ֔ים|H430|HNcmpa", "23|1|1|3|אֱלֹהִ֖ים|H430|HNcmpa",
    "41|1|1|5|אֱלֹהִ֤ים׀|H430|HNcmpa"};
const QString kDarkness = "39|1|1|4|הַחֹֽשֶׁךְ׃|H2822|HTd/Ncmsa";    // shares only its first letter
const QString kKind = "142|1|1|12|לְמִינֵ֔הוּ|H4327|HR/Ncmsc/Sp3ms";   // shares three letters, not the first
const QStringList kLego = {
    "305836|40|1|20|λέγων|G3004|G:V-PAP-NSM", "305888|40|1|22|λέγοντος|G3004|G:V-PAP-GSM",
    "305964|40|2|2|λέγοντες|G3004|G:V-PAP-NPM"};

StudyScopePoolResult pool(const QStringList& rows)
{
    StudyScopePoolResult result;
    result.type = StudyScopePoolType::morphology;
    result.minimumItems = 0;
    for (const auto& row : rows)
        result.items.push_back(formItem(row));
    return result;
}

ViveviRoundSet build(const StudyScopePoolResult& result, unsigned seed, int count = 10,
                     const QSet<QString>& excluded = {})
{
    std::mt19937 random(seed);
    return ViveviRoundSet::fromPool(result, excluded, count, &random);
}

QString buildError(const StudyScopePoolResult& result, const QSet<QString>& excluded = {})
{
    try {
        build(result, 1, 10, excluded);
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QStringLiteral("built");
}

const ViveviChoice& oddChoice(const ViveviRound& round)
{
    for (const auto& choice : round.choices)
        if (choice.label == round.answer)
            return choice;
    return round.choices.front();
}

// Three forms of the family, one of another, four distinct labels.
void checkShape(const ViveviRound& round)
{
    QCOMPARE(round.choices.size(), size_t(4));
    QSet<QString> labels;
    int family = 0;
    for (const auto& choice : round.choices) {
        labels.insert(choice.label);
        QCOMPARE(choice.language, round.language);
        if (choice.label == round.answer)
            QCOMPARE(choice.sourceWord.strongsKey->trimmed(), round.oddStrongKey);
        else if (choice.sourceWord.strongsKey->trimmed() == round.familyStrongKey)
            ++family;
    }
    QCOMPARE(labels.size(), 4);
    QCOMPARE(family, 3);
    QVERIFY(round.familyStrongKey != round.oddStrongKey);
    QCOMPARE(round.id, toWireId(round.language) + ':' + round.familyStrongKey + "|odd:" + oddChoice(round).id);
}

} // namespace

Q_DECLARE_METATYPE(StudyScopePoolResult)

class TestVivevi : public QObject {
    Q_OBJECT
private slots:
    void consonantalKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("points and accents") << "אֱלֹהִ֑ים" << "אלהים";
        QTest::newRow("paseq and maqaf") << "אֱלֹהִ֤ים׀ וַֽיְהִי־" << "אלהיםויהי";
        QTest::newRow("sof pasuq") << "הָאָֽרֶץ׃" << "הארץ";
        // Only combining marks go: a precomposed accented letter is a letter of its own.
        QTest::newRow("Greek combining accent") << "Λε\u0301γων," << "λεγων";
        QTest::newRow("Greek precomposed accent") << "Λ\u03ADγων" << "λ\u03ADγων";
        QTest::newRow("symbols and punctuation") << "λογος·+¶" << "λογος";
        QTest::newRow("nothing left") << "־ ׃" << "";
    }
    void consonantalKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(ViveviRoundSet::consonantalKey(text), key);
    }

    void similarity_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("score");
        // Family keys: "abc" and "xyyz".
        QTest::newRow("first letter") << "aqq" << 0;
        QTest::newRow("two shared letters") << "qbc" << 1;
        QTest::newRow("a shared pair of one letter") << "qyyq" << 2;
        QTest::newRow("one shared letter") << "qqz" << 10;
    }
    void similarity()
    {
        QFETCH(QString, candidate);
        QFETCH(int, score);
        QCOMPARE(ViveviRoundSet::distractorSimilarityScore(candidate, {"abc", "xyyz"}), score);
    }

    void failures_data()
    {
        QTest::addColumn<StudyScopePoolResult>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("one family") << pool(kHayah) << ViveviRoundSet::kNoFamilies;
        // Four pointings of one word are one form; the other family has two forms.
        QTest::newRow("points count once") << pool(kElohim + kHayah.mid(0, 2)) << ViveviRoundSet::kNoFamilies;
        // The Greek family is the only one with three forms, and no other family is Greek.
        QTest::newRow("Greek among Hebrew") << pool(kLego + kElohim + kHayah.mid(0, 2)) << ViveviRoundSet::kNoRounds;
        auto small = pool(kHayah + kElohim);
        small.minimumItems = 10;
        QTest::newRow("pool too small") << small << "Only 8 matching items. Broaden Study Scope and try again.";
        // Items without a Strong's key or a code are not forms of a family.
        auto unkeyed = pool(kHayah + kElohim);
        for (auto& item : unkeyed.items)
            if (item.sourceWord->strongsKey == u"H430")
                item.sourceWord->strongsKey = QStringLiteral(" ");
        unkeyed.items[1].answer.reset();
        QTest::newRow("unkeyed") << unkeyed << ViveviRoundSet::kNoFamilies;
    }
    void failures()
    {
        QFETCH(StudyScopePoolResult, result);
        QFETCH(QString, error);
        QCOMPARE(buildError(result), error);
    }

    // Keys are compared as written: H430 and H0430 are two families.
    void keysAreNotNormalised()
    {
        auto result = pool(kHayah);
        result.items.push_back(formItem(kElohim[0]));
        result.items.back().sourceWord->strongsKey = QStringLiteral("H1961 ");   // trimmed: the same family
        QCOMPARE(buildError(result), ViveviRoundSet::kNoFamilies);
        result.items.back().sourceWord->strongsKey = QStringLiteral("H01961");
        for (unsigned seed = 0; seed < 4; ++seed) {
            const auto set = build(result, seed);
            QCOMPARE(set.rounds.size(), size_t(1));
            checkShape(set.rounds[0]);
            QCOMPARE(set.rounds[0].familyStrongKey, QStringLiteral("H1961"));
            QCOMPARE(set.rounds[0].oddStrongKey, QStringLiteral("H01961"));
        }
    }

    // Only H1961 has three letter shapes: every round shows it, with one of the others as the
    // odd form; a family gives one round per build.
    void roundsOfTheEligibleFamily()
    {
        const auto result = pool(kHayah + kElohim + QStringList{kDarkness});
        for (unsigned seed = 0; seed < 12; ++seed) {
            const auto set = build(result, seed);
            QCOMPARE(set.rounds.size(), size_t(1));
            const auto& round = set.rounds[0];
            checkShape(round);
            QCOMPARE(round.familyStrongKey, QStringLiteral("H1961"));
            QCOMPARE(round.language, BiblicalLanguage::hebrew);
            // וַֽיְהִי־ and וִיהִ֣י read alike: at most one of them is shown.
            int vayhi = 0;
            for (const auto& choice : round.choices)
                vayhi += ViveviRoundSet::consonantalKey(choice.label) == u"ויהי";
            QVERIFY(vayhi <= 1);
        }
    }

    // A form sharing only its first letter with a shown form looks more alike than one sharing
    // three letters but not the first.
    void firstLetterRanksFirst()
    {
        const auto result = pool(kHayah.mid(0, 3) + QStringList{kKind, kDarkness});
        for (unsigned seed = 0; seed < 16; ++seed) {
            const auto set = build(result, seed);
            QCOMPARE(set.rounds.size(), size_t(1));
            QCOMPARE(set.rounds[0].oddStrongKey, QStringLiteral("H2822"));
        }
        // With targets, the best-ranked candidate that is a target.
        auto targeted = result;
        targeted.targetIds = QSet<QString>{"142:HR/Ncmsc/Sp3ms"};
        for (unsigned seed = 0; seed < 8; ++seed)
            QCOMPARE(build(targeted, seed).rounds[0].oddStrongKey, QStringLiteral("H4327"));
        targeted.targetIds = QSet<QString>{"9:HVqp3fs"};   // a family form is never the odd one
        QCOMPARE(buildError(targeted), ViveviRoundSet::kNoRounds);
    }

    // An odd form written like a shown one: both carry their reference; with one reference the
    // family cannot be asked.
    void equalTextsCarryTheirReferences()
    {
        auto result = pool(kHayah.mid(0, 3));
        StudyScopePoolItem twin = formItem("7000|1|9|9|יְהִ֣י|H3068|HNcmsa");   // written as form 24
        result.items.push_back(twin);
        const auto set = build(result, 3);
        QCOMPARE(set.rounds.size(), size_t(1));
        QStringList labels = set.rounds[0].labels();
        labels.sort();
        QCOMPARE(labels, (QStringList{"הָיְתָ֥ה", "וַֽיְהִי־", "יְהִ֣י · Gen 1:3", "יְהִ֣י · Gen 9:9"}));
        QCOMPARE(set.rounds[0].answer, QStringLiteral("יְהִ֣י · Gen 9:9"));

        result.items.back().detail = QStringLiteral("Gen 1:3");
        QCOMPARE(buildError(result), ViveviRoundSet::kNoRounds);
        result.items.back().detail.reset();   // the key stands in for a missing reference
        QCOMPARE(build(result, 3).rounds[0].answer, QStringLiteral("יְהִ֣י · 7000:HNcmsa"));
    }

    void excludedRoundsAndCount()
    {
        const auto result = pool(kHayah + kElohim.mid(0, 1) + kLego + QStringList{"305530|40|1|2|καὶ|G2532|G:CONJ"});
        const auto all = build(result, 7);
        QCOMPARE(all.rounds.size(), size_t(2));   // one Hebrew, one Greek
        QSet<QString> ids;
        for (const auto& round : all.rounds) {
            checkShape(round);
            ids.insert(round.id);
        }
        QCOMPARE(build(result, 7, 1).rounds.size(), size_t(1));
        QCOMPARE(build(result, 7, 0).rounds.size(), size_t(1));   // none wanted still gives one
        const auto rest = build(result, 7, 10, {all.rounds[0].id});
        QCOMPARE(rest.rounds.size(), size_t(1));
        QCOMPARE(rest.rounds[0].id, all.rounds[1].id);
        QCOMPARE(buildError(result, ids), ViveviRoundSet::kNoRounds);
    }

    void scheduledTargetMissedBlocks()
    {
        auto result = pool(kHayah + kElohim.mid(0, 1));
        result.requiredTargetKeys = {"H2822"};
        QVERIFY_THROWS_EXCEPTION(VocabDeckPlanBlocked, build(result, 1));
        result.requiredTargetKeys = {"H0430"};   // the odd form's key, by lexical identity
        QCOMPARE(build(result, 1).rounds.size(), size_t(1));
    }

    // A fixed round, seeded: what the screen shows and what the first answer is scored under.
    void goldenRound()
    {
        const auto result = pool(kHayah.mid(0, 3) + QStringList{kDarkness});
        const auto set = build(result, 51);
        QCOMPARE(set.rounds.size(), size_t(1));
        const ViveviRound& round = set.rounds[0];
        QCOMPARE(round.id, QStringLiteral("hebrew:H1961|odd:39:HTd/Ncmsa"));
        QCOMPARE(round.answer, QStringLiteral("הַחֹֽשֶׁךְ׃"));
        QVERIFY(round.isCorrect(round.answer));
        QVERIFY(!round.isCorrect(round.answer + ' '));
        QStringList ids;
        for (const auto& choice : round.choices)
            ids << choice.id;
        QStringList sorted = ids;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"24:HVqj3ms", "26:HC/Vqw3ms", "39:HTd/Ncmsa", "9:HVqp3fs"}));
        QCOMPARE(round.promptText(), round.labels().join(' '));
        QStringList wordIds;
        for (const auto& id : ids)
            wordIds << id.section(':', 0, 0);
        QCOMPARE(round.requiredWordIds(), wordIds);
        QCOMPARE(round.contentId(),
                 "form-comparison:" + crypto::sha256Hex(QByteArrayLiteral(
                                          R"(["24:HVqj3ms","26:HC/Vqw3ms","39:HTd/Ncmsa","9:HVqp3fs"])")));
        QCOMPARE(round.unitId(), "family-contrast:" + crypto::sha256Hex(QByteArrayLiteral(R"(["H1961","H2822"])")));
        // One seed replays the round.
        const auto again = build(result, 51);
        QCOMPARE(again.rounds[0].labels(), round.labels());
    }
};

ZYV_QTEST_GUILESS_MAIN(TestVivevi)
#include "tst_vivevi.moc"
