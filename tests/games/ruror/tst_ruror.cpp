/*
 * Checks how odd-one-out rounds are built from parsed verse words: three forms share one
 * morphology code, and a fourth has a code that differs from it in exactly one dimension. Two
 * tables feed the fixture tests: pool() turns form rows into pool items, interpretations() parses
 * the interpreter rows, and build() passes both to RurorRoundSet::fromPool with a freshly seeded
 * generator. checkShape() holds the rules common to all rounds, and the tests add what their own
 * pool implies. A pool that gives no round ends in an exception, which buildError() turns into
 * text. The last test runs the same rules on the built corpus.
 */
#include "games/ruror/ruror_game.h"

#include "core/progression/scoring_v2/score_field_key.h"
#include "core/user_data/vocab_deck_records.h"
#include "features/play/services/pool_builder_fixture.h"
#include "platform/crypto/crypto.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Interpreter rows as the corpus holds them: system|raw code|then code and label of language,
// part of speech, stem, tense/form, voice, mood, person, gender, number, case, state, proper type.
const QStringList kInterpreterRows = {
    "OT_WORD|HVqp3ms|H|Hebrew|V|Verb|q|Qal|p|Perfect|||||3|Third person|m|Masculine|s|Singular|||||||0",
    "OT_WORD|HVqp3fs|H|Hebrew|V|Verb|q|Qal|p|Perfect|||||3|Third person|f|Feminine|s|Singular|||||||0",
    "OT_WORD|HVqp3cp|H|Hebrew|V|Verb|q|Qal|p|Perfect|||||3|Third person|c|Common|p|Plural|||||||0",
    "OT_WORD|HVqp2ms|H|Hebrew|V|Verb|q|Qal|p|Perfect|||||2|Second person|m|Masculine|s|Singular|||||||0",
    "OT_WORD|HVhp3ms|H|Hebrew|V|Verb|h|Hiphil|p|Perfect|||||3|Third person|m|Masculine|s|Singular|||||||0",
    "OT_WORD|HC|H|Hebrew|C|Conjunction|||||||||||||||||||||0",
    "OT_WORD|HVqw3ms|H|Hebrew|V|Verb|q|Qal|w|Sequential imperfect|||||3|Third person|m|Masculine|s|Singular|||||||0",
    "OT_WORD|HVqw3fs|H|Hebrew|V|Verb|q|Qal|w|Sequential imperfect|||||3|Third person|f|Feminine|s|Singular|||||||0",
    "OT_WORD|HC/Vqw3ms|H|Hebrew|V|Verb|q|Qal|w|Sequential imperfect|||||3|Third person|m|Masculine|s|Singular|||||||1",
    "OT_WORD|HC/Vqw3fs|H|Hebrew|V|Verb|q|Qal|w|Sequential imperfect|||||3|Third person|f|Feminine|s|Singular|||||||1",
    "OT_WORD|HNcmsa|H|Hebrew|N|Noun|||||||||||m|Masculine|s|Singular|||a|Absolute|c|Common|0",
    "OT_WORD|HNcfsa|H|Hebrew|N|Noun|||||||||||f|Feminine|s|Singular|||a|Absolute|c|Common|0",
    "OT_WORD|HR|H|Hebrew|R|Preposition|||||||||||||||||||||0",
    "OT_WORD|HC/Ncmsa|H|Hebrew|N|Noun|||||||||||m|Masculine|s|Singular|||a|Absolute|c|Common|1",
    "OT_WORD|HR/Ncmsa|H|Hebrew|N|Noun|||||||||||m|Masculine|s|Singular|||a|Absolute|c|Common|1",
    "OT_WORD|HR/Ncfsa|H|Hebrew|N|Noun|||||||||||f|Feminine|s|Singular|||a|Absolute|c|Common|1",
    "OT_WORD|AVqp3ms|A|Aramaic|V|Verb|q|Peal|p|Perfect|||||3|Third person|m|Masculine|s|Singular|||||||0",
    "OT_WORD|AVqp3mp|A|Aramaic|V|Verb|q|Peal|p|Perfect|||||3|Third person|m|Masculine|p|Plural|||||||0",
    "NT_WORD|G:V-PAI-3S|G|Greek|V|Verb|||P|Present|A|Active|I|Indicative|3|Third person|||S|Singular|||||||0",
    "NT_WORD|G:CONJ|G|Greek|CONJ|Conjunction|||||||||||||||||||||0",
    "NT_WORD|G:COND|G|Greek|COND|Conjunction|||||||||||||||||||||0",
    "NT_WORD|G:V-PAI-3P|G|Greek|V|Verb|||P|Present|A|Active|I|Indicative|3|Third person|||P|Plural|||||||0",
};

// Verse words as the corpus holds them, four roots per code: word id|book|chapter|verse|form|key.
const QHash<QString, QStringList> kForms = {
    {"HVqp3ms", {"2|1|1|1|בָּרָ֣א|H1254A", "45|1|1|5|קָ֣רָא|H7121", "425|1|1|31|עָשָׂ֔ה|H6213A", "463|1|2|3|שָׁבַת֙|H7673A"}},
    {"HVqp3fs", {"9|1|1|2|הָיְתָ֥ה|H1961", "921|1|3|12|נָֽתְנָה־|H5414", "1239|1|4|11|פָּצְתָ֣ה|H6475", "1378|1|4|22|יָֽלְדָה֙|H3205"}},
    {"HVqp3cp", {"255|1|1|21|שָׁרְצ֨וּ|H8317", "1179|1|4|6|נָפְל֥וּ|H5307", "1841|1|6|2|בָּחָֽרוּ׃|H977", "1858|1|6|4|הָי֣וּ|H1961"}},
    {"HVqp2ms", {"913|1|3|11|אָכָֽלְתָּ׃|H398", "918|1|3|12|נָתַ֣תָּה|H5414"}},
    {"HVhp3ms", {"494|1|2|5|הִמְטִ֜יר|H4305", "901|1|3|11|הִגִּ֣יד|H5046", "1148|1|4|4|הֵבִ֥יא|H935", "1818|1|6|1|הֵחֵ֣ל|H2490C"}},
    {"HC/Vqw3ms", {"22|1|1|3|וַיֹּ֥אמֶר|H559", "26|1|1|3|וַֽיְהִי־|H1961", "28|1|1|4|וַיַּ֧רְא|H7200", "40|1|1|5|וַיִּקְרָ֨א|H7121"}},
    {"HC/Vqw3fs", {"785|1|3|2|וַתֹּ֥אמֶר|H559", "829|1|3|6|וַתֵּ֣רֶא|H7200", "842|1|3|6|וַתִּקַּ֥ח|H3947", "844|1|3|6|וַתֹּאכַ֑ל|H398"}},
    {"HNcmsa", {"10|1|1|2|תֹ֨הוּ֙|H8414", "43|1|1|5|י֔וֹם|H3117", "46|1|1|5|לָ֑יְלָה|H3915", "48|1|1|5|עֶ֥רֶב|H6153"}},
    {"HC/Ncmsa", {"11|1|1|2|וָבֹ֔הוּ|H922", "12|1|1|2|וְחֹ֖שֶׁךְ|H2822", "143|1|1|12|וְעֵ֧ץ|H6086", "236|1|1|20|וְעוֹף֙|H5775"}},
    {"HR/Ncmsa", {"534|1|2|8|מִקֶּ֑דֶם|H6924A", "549|1|2|9|לְמַרְאֶ֖ה|H4758", "551|1|2|9|לְמַאֲכָ֑ל|H3978", "740|1|2|23|מֵאִ֖ישׁ|H376"}},
    {"HR/Ncfsa", {"1|1|1|1|בְּרֵאשִׁ֖ית|H7225", "398|1|1|29|לְאָכְלָֽה׃|H402", "724|1|2|22|לְאִשָּׁ֑ה|H802", "3425|1|11|3|לִשְׂרֵפָ֑ה|H8316"}},
    {"AVqp3ms", {"266924|35|2|10|שְׁאֵ֔ל|H7593", "266953|35|2|12|בְּנַ֖ס|H1149", "266980|35|2|14|נְפַ֣ק|H5312", "267003|35|2|16|עַ֖ל|H5954"}},
    {"AVqp3mp", {"170428|13|10|11|עֲבַ֑דוּ|H5648", "266845|35|2|7|עֲנ֥וֹ|H6032", "267222|35|2|29|סְלִ֔קוּ|H5559", "267317|35|2|35|דָּ֣קוּ|H1855"}},
    {"G:V-PAI-3S", {"305854|40|1|20|ἐστιν|G1510", "306195|40|2|13|μέλλει|G3195", "306363|40|2|22|βασιλεύει|G936", "306689|40|3|15|ἀφίησιν|G863"}},
    {"G:CONJ", {"305521|40|1|2|δὲ|G1161", "305530|40|1|2|καὶ|G2532", "305755|40|1|17|οὖν|G3767", "305799|40|1|18|ἢ|G2228"}},
    {"G:COND", {"306761|40|4|3|Εἰ|G1487", "306882|40|4|9|ἐὰν|G1437"}},
    {"G:V-PAI-3P", {"306307|40|2|18|εἰσίν|G1510", "307331|40|5|15|καίουσιν|G2545", "307334|40|5|15|τιθέασιν|G5087", "307951|40|5|46|ποιοῦσιν|G4160"}},
};

// An empty field, or an index past the end, becomes nullopt, so a dimension that a code lacks is
// absent and not an empty text. For HVqp3ms the person code at 14 is `3`, while the voice at 10
// has no value.
std::optional<QString> field(const QStringList& parts, int at)
{
    return parts.value(at).isEmpty() ? std::nullopt : std::optional<QString>(parts.value(at));
}

// Ids count up from 1 in row order. Each row needs all 27 fields, because the last one is read by
// plain index; from field 2 on, codes sit at even places and their labels right after them.
std::vector<MorphCodeInterpretation> interpretations()
{
    std::vector<MorphCodeInterpretation> out;
    int64_t id = 1;
    for (const auto& row : kInterpreterRows) {
        const QStringList p = row.split('|');
        MorphCodeInterpretation i;
        i.id = id++;
        i.sourceSystem = p[0];
        i.rawCode = p[1];
        i.normalizedCode = p[1];
        i.languageCode = field(p, 2), i.languageLabel = field(p, 3);
        i.partOfSpeechCode = field(p, 4), i.partOfSpeechLabel = field(p, 5);
        i.stemCode = field(p, 6), i.stemLabel = field(p, 7);
        i.tenseFormCode = field(p, 8), i.tenseFormLabel = field(p, 9);
        i.voiceCode = field(p, 10), i.voiceLabel = field(p, 11);
        i.moodCode = field(p, 12), i.moodLabel = field(p, 13);
        i.personCode = field(p, 14), i.personLabel = field(p, 15);
        i.genderCode = field(p, 16), i.genderLabel = field(p, 17);
        i.numberCode = field(p, 18), i.numberLabel = field(p, 19);
        i.caseCode = field(p, 20), i.caseLabel = field(p, 21);
        i.stateCode = field(p, 22), i.stateLabel = field(p, 23);
        i.properTypeCode = field(p, 24), i.properTypeLabel = field(p, 25);
        // A compound's row describes only its main word: the one for HC/Vqw3ms names the verb and
        // not the conjunction. The rows HC and HVqw3ms describe the two segments separately.
        i.isCompound = p[26] == u"1";
        out.push_back(i);
    }
    return out;
}

// A morphology pool item as the pool builder makes it from a verse word.
StudyScopePoolItem formItem(const QString& row, const QString& code, std::optional<QString> key = std::nullopt)
{
    const QStringList p = row.split('|');
    VerseWord w;
    w.wordId = p[0].toInt();
    // The first letter of the code decides the corpus here and the language below. Anything that
    // starts with neither G nor A is taken as Hebrew.
    w.corpusId = code.startsWith('G') ? 2 : 1;
    w.bookId = p[1].toInt();
    w.chapter = p[2].toInt();
    w.verse = p[3].toInt();
    w.originalWord = p[4];
    // A given key replaces the row's own, which lets a test put several different words under one
    // root.
    w.strongsKey = key ? key : std::optional<QString>(p[5]);
    w.morphology = code;
    StudyScopePoolItem item;
    // Word id and code together, as in `829:HC/Vqw3fs`. Round ids and the exact expectations in
    // goldenRound() contain this text, so its form matters.
    item.id = p[0] + ':' + code;
    item.type = StudyScopePoolType::morphology;
    item.language = code.startsWith('G')   ? BiblicalLanguage::greek
                    : code.startsWith('A') ? BiblicalLanguage::aramaic
                                           : BiblicalLanguage::hebrew;
    item.prompt = w.originalWord;
    item.answer = code;
    item.detail = QStringLiteral("%1 %2:%3").arg(w.bookId).arg(w.chapter).arg(w.verse);
    item.sourceWord = w;
    item.morphology = code;
    return item;
}

// Every form of the codes, the first `perCode` of each (all when 0).
StudyScopePoolResult pool(const QStringList& codes, int perCode = 0)
{
    StudyScopePoolResult result;
    result.type = StudyScopePoolType::morphology;
    for (const auto& code : codes) {
        // A code that kForms lacks gives an empty list and adds nothing, so a mistyped code shows
        // only as a smaller pool. Items follow the order of the codes and then of their rows,
        // which oddFormsAreTargets() uses to pick items by index.
        const auto rows = kForms.value(code);
        for (int i = 0; i < rows.size() && (perCode == 0 || i < perCode); ++i)
            result.items.push_back(formItem(rows[i], code));
    }
    return result;
}

// The generator is new at each call, so a result depends only on the arguments and one seed can be
// replayed.
RurorRoundSet build(const StudyScopePoolResult& result, unsigned seed, int count = 10, const QSet<QString>& excluded = {})
{
    std::mt19937 random(seed);
    return RurorRoundSet::fromPool(result, excluded, interpretations(), count, &random);
}

// Gives the message shown to the user, or `built` when rounds came out. Only UserFacingError is
// caught; an exception of an unrelated type goes on to the test.
QString buildError(const StudyScopePoolResult& result, const QSet<QString>& excluded = {})
{
    try {
        build(result, 1, 10, excluded);
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QStringLiteral("built");
}

// One text covers several causes: codes two dimensions apart, fewer than three roots, a code
// without an interpretation, or every candidate excluded. The tests compare it in full, so any
// change of wording has to be made here too.
const QString kFailure = QStringLiteral(
    "ZOZ'OR needs at least three different roots with one morphology value and another root differing in "
    "exactly one parsed dimension. Broaden Study Scope and try again.");

// Three forms of one code from three roots, one form of another code, four distinct texts.
void checkShape(const RurorRound& round)
{
    // A failing check returns from this helper only. The test is marked as failed, but its caller
    // goes on with the next statement.
    QCOMPARE(round.choices.size(), size_t(4));
    QSet<QString> labels, codes, roots;
    int odd = 0;
    for (const auto& choice : round.choices) {
        labels.insert(choice.label);
        codes.insert(choice.code);
        QCOMPARE(choice.language, round.language);
        // The odd form is recognised by its text alone, which is enough only because the four
        // labels must differ, as checked below.
        if (choice.label == round.answer) {
            ++odd;
            QCOMPARE(choice.code, round.oddChoice().code);
        } else {
            QCOMPARE(choice.code, round.matchingChoice().code);
            // Only the three matching forms need different roots. The odd one may share a root
            // with one of them, as it does in goldenRound().
            roots.insert(*choice.word->strongsKey);
        }
    }
    QCOMPARE(labels.size(), 4);
    QCOMPARE(codes.size(), 2);
    QCOMPARE(roots.size(), 3);
    QCOMPARE(odd, 1);
    QVERIFY(round.isCorrect(round.answer));
    // The key names the dimension, both codes and the odd form, but not the three matching forms.
    // Rounds that differ only in which matches were drawn therefore share one key.
    QVERIFY(round.id.startsWith(round.dimensionLabel + "|match:" + round.matchingChoice().code + "|odd:" +
                                round.oddChoice().code + "|oddItem:" + round.oddChoice().id));
}

} // namespace

// Lets QtTest carry a whole pool in a data column and fetch it again. It has to stand outside any
// namespace and before the first use of the type.
Q_DECLARE_METATYPE(StudyScopePoolResult)

class TestRuror : public QObject {
    Q_OBJECT
private slots:
    // Two codes (and four noun forms that pair with neither) give rounds only when they differ in
    // one parsed dimension.
    void codePairs_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("dimension");   // empty: no round
        QTest::newRow("gender") << "HVqp3ms" << "HVqp3fs" << "Gender";
        QTest::newRow("stem") << "HVqp3ms" << "HVhp3ms" << "Stem / binyan";
        // Masculine singular against common plural: gender and number both change.
        QTest::newRow("two dimensions") << "HVqp3ms" << "HVqp3cp" << "";
        QTest::newRow("segment counts differ") << "HVqp3ms" << "HC/Vqw3ms" << "";
        QTest::newRow("compound, one token") << "HC/Vqw3ms" << "HC/Vqw3fs" << "Gender";
        // The nouns are the same; only the first segment changes, from conjunction to preposition.
        QTest::newRow("compound, prefix") << "HC/Ncmsa" << "HR/Ncmsa" << "Part of speech";
        // The prefix changes the part of speech and the noun changes gender, one difference in
        // each segment, which makes two.
        QTest::newRow("compound, two segments") << "HC/Ncmsa" << "HR/Ncfsa" << "";
        QTest::newRow("Aramaic number") << "AVqp3ms" << "AVqp3mp" << "Number";
        QTest::newRow("Greek number") << "G:V-PAI-3S" << "G:V-PAI-3P" << "Number";
        // Two codes apart in one dimension whose words there are the same: no visible odd one.
        QTest::newRow("two conjunctions read alike") << "G:CONJ" << "G:COND" << "";
    }

    void codePairs()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, dimension);
        // The four nouns keep the pool from being refused for its size alone. G:CONJ and G:COND
        // have 4 + 2 = 6 forms, a number that failures() shows to be too small; the nouns bring it
        // to 10.
        const auto result = pool({a, b, "HNcmsa"});
        if (dimension.isEmpty()) {
            QCOMPARE(buildError(result), kFailure);
            return;
        }
        // The draw is random, so the rules are checked for eight seeds and not just for one lucky
        // round.
        for (unsigned seed = 0; seed < 8; ++seed) {
            const auto set = build(result, seed);
            // One candidate per direction and odd root draw; each key once.
            QVERIFY(!set.rounds.empty());
            QSet<QString> ids;
            for (const auto& round : set.rounds) {
                checkShape(round);
                QCOMPARE(round.dimensionLabel, dimension);
                QCOMPARE(round.hintText(), "All but one match by " + dimension + ".");
                // Different codes are not enough: the words shown for the dimension must differ as
                // well. The pair G:CONJ and G:COND fails on just this, as both read Conjunction.
                QVERIFY(round.oddChoice().differenceLabel != round.matchingChoice().differenceLabel);
                ids.insert(round.id);
            }
            QCOMPARE(ids.size(), qsizetype(set.rounds.size()));
        }
    }

    void failures_data()
    {
        QTest::addColumn<StudyScopePoolResult>("result");
        QTest::addColumn<QString>("error");
        // Two roots per code only: the same Strong's keys again and again.
        StudyScopePoolResult twoRoots;
        // Forms 0 and 2 of each code get H5414, forms 1 and 3 get H1961. Each code so has four
        // forms but only two roots, one short of a matching trio.
        for (const auto& code : {QStringLiteral("HVqp3ms"), QStringLiteral("HVqp3fs")})
            for (int i = 0; i < 4; ++i)
                twoRoots.items.push_back(formItem(kForms[code][i], code, i % 2 ? "H1961" : "H5414"));
        // Two nouns raise the pool from 8 to 10 items, so that it is the roots that fail and not
        // the size. They have only two roots themselves and cannot form a trio either.
        twoRoots.items.push_back(formItem(kForms["HNcmsa"][0], "HNcmsa"));
        twoRoots.items.push_back(formItem(kForms["HNcmsa"][1], "HNcmsa"));
        QTest::newRow("no three roots") << twoRoots << kFailure;
        // Codes the interpreter does not know are not usable.
        auto unknown = pool({"HVqp3ms", "HVqp3fs", "HNcmsa"});
        // Only `answer` changes, while the item's morphology and its source word keep the known
        // code. The row so also pins down that the answer is what gets looked up.
        for (auto& item : unknown.items)
            if (item.answer == u"HVqp3fs")
                item.answer = QStringLiteral("HVqp3fs?");
        QTest::newRow("unknown code") << unknown << kFailure;
        // Three forms of each code make the 6 in the message. The size is reported before any
        // contrast, as the same two codes do give rounds in a larger pool.
        QTest::newRow("pool too small") << pool({"HVqp3ms", "HVqp3fs"}, 3)
                                        << "Only 6 matching items. Broaden Study Scope and try again.";
        // A scheduled deck card that is never the odd form blocks the leg.
        auto blocked = pool({"HVqp3ms", "HVqp3fs", "HNcmsa"});
        // H8414 is the root of the first noun form. The nouns pair with neither verb code, so no
        // round can have that word as its odd form.
        blocked.requiredTargetKeys = {"H8414"};
        // The text is never compared: failures() returns early for a pool with required keys.
        QTest::newRow("scheduled target missed") << blocked << "built";
    }

    void failures()
    {
        QFETCH(StudyScopePoolResult, result);
        QFETCH(QString, error);
        // A blocked plan arrives as an exception of its own type and not as a message to compare,
        // so it is checked separately.
        if (!result.requiredTargetKeys.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(VocabDeckPlanBlocked, build(result, 1));
            return;
        }
        QCOMPARE(buildError(result), error);
    }

    // An odd form written like a matching form is never offered with it.
    void oddFormIsNeverWrittenLikeAMatch()
    {
        // Three masculine forms and three nouns here, with four feminine forms added below, make
        // ten items.
        auto result = pool({"HVqp3ms", "HNcmsa"}, 3);
        // Three feminine forms written as the masculine ones, one of their own.
        const QStringList masculine = kForms["HVqp3ms"];
        for (int i = 0; i < 3; ++i) {
            QStringList row = kForms["HVqp3fs"][i].split('|');
            // Replaces only the written form. Word id, root and code stay those of the feminine
            // row, so nothing but the spelling can rule these three out.
            row[4] = masculine[i].split('|')[4];
            result.items.push_back(formItem(row.join('|'), "HVqp3fs"));
        }
        // Has to stay the last item added, since the check below finds it with back().
        result.items.push_back(formItem(kForms["HVqp3fs"][3], "HVqp3fs"));
        int masculineMatches = 0;
        for (unsigned seed = 0; seed < 24; ++seed) {
            for (const auto& round : build(result, seed).rounds) {
                checkShape(round);
                // Only rounds with masculine matches are bound to that one odd form. In the other
                // direction a masculine form is the odd one, and checkShape() already demands four
                // different texts.
                if (round.matchingChoice().code == u"HVqp3ms") {
                    ++masculineMatches;
                    QCOMPARE(round.oddChoice().id, result.items.back().id);
                }
            }
        }
        // Without this the test would also pass if no seed ever gave a round with masculine
        // matches.
        QVERIFY(masculineMatches > 0);
    }

    // Masculine perfect (three roots) against one feminine, one Hiphil and one second-person form:
    // three candidates.
    void candidatesAndExclusions()
    {
        auto result = pool({"HVqp3ms"}, 3);
        for (const auto& item : pool({"HNcmsa"}).items)
            result.items.push_back(item);
        // Each of these codes has a single form, so it can be the odd one but never supply three
        // matches. That leaves one candidate each for gender, stem and person.
        for (const auto& code : {"HVqp3fs", "HVhp3ms", "HVqp2ms"})
            result.items.push_back(formItem(kForms[code][0], code));
        const auto all = build(result, 5);
        // Ten rounds were asked for, but a set holds no more than there are distinct candidates.
        QCOMPARE(all.rounds.size(), size_t(3));
        QSet<QString> ids, dimensions;
        for (const auto& round : all.rounds) {
            checkShape(round);
            ids.insert(round.id);
            dimensions.insert(round.dimensionLabel);
        }
        QCOMPARE(dimensions, (QSet<QString>{"Gender", "Stem / binyan", "Person"}));
        QCOMPARE(build(result, 5, 0).rounds.size(), size_t(1));   // none wanted still gives one
        QCOMPARE(build(result, 5, 2).rounds.size(), size_t(2));

        // A leg without the keys already answered asks the rest; without any, nothing is left.
        QSet<QString> twoDone{all.rounds[0].id, all.rounds[1].id};
        // The other seed changes the draw but not the keys, so exclusion by key still leaves
        // exactly the third candidate.
        const auto rest = build(result, 9, 10, twoDone);
        QCOMPARE(rest.rounds.size(), size_t(1));
        QCOMPARE(rest.rounds[0].id, all.rounds[2].id);
        QCOMPARE(buildError(result, ids), kFailure);
    }

    void oddFormsAreTargets()
    {
        auto result = pool({"HVqp3ms", "HVqp3fs", "HVhp3ms"});
        // Each code fills four places: 0 to 3 masculine, 4 to 7 feminine, 8 to 11 Hiphil. Items 5
        // and 9 are the second form of their code. No masculine form is a target, so that code can
        // only supply the matches.
        result.targetIds = QSet<QString>{result.items[5].id, result.items[9].id};   // one feminine, one Hiphil
        for (unsigned seed = 0; seed < 16; ++seed) {
            const auto set = build(result, seed);
            QVERIFY(!set.rounds.empty());
            for (const auto& round : set.rounds)
                QVERIFY2(result.targetIds->contains(round.oddChoice().id), qPrintable(round.id));
        }
    }

    // A fixed round, seeded: what the screen shows and what the first answer is scored under.
    void goldenRound()
    {
        // The plain perfect forms have one segment and pair with neither compound code, so they
        // take part in the pool but not in the round.
        auto result = pool({"HVqp3ms", "HC/Vqw3ms", "HC/Vqw3fs"});
        // The exact values below hang on this seed, on the order of the rows in kForms and on the
        // order in which the generator is used. A change to any of these may pick another round
        // without any rule being broken.
        const auto set = build(result, 46, 1);
        QCOMPARE(set.rounds.size(), size_t(1));
        const RurorRound& round = set.rounds[0];
        QCOMPARE(round.id, QStringLiteral("Gender|match:HC/Vqw3ms|odd:HC/Vqw3fs|oddItem:829:HC/Vqw3fs"));
        QCOMPARE(round.language, BiblicalLanguage::hebrew);
        QStringList labels, ids, differences;
        for (const auto& choice : round.choices) {
            labels << choice.label;
            ids << choice.id;
            differences << choice.differenceLabel;
        }
        QCOMPARE(ids, (QStringList{"28:HC/Vqw3ms", "829:HC/Vqw3fs", "26:HC/Vqw3ms", "40:HC/Vqw3ms"}));
        QCOMPARE(labels, (QStringList{"וַיַּ֧רְא", "וַתֵּ֣רֶא", "וַֽיְהִי־", "וַיִּקְרָ֨א"}));
        QCOMPARE(round.answer, QStringLiteral("וַתֵּ֣רֶא"));   // of the same root as a matching form
        QCOMPARE(differences, (QStringList{"Masculine", "Feminine", "Masculine", "Masculine"}));
        QCOMPARE(round.hintText(), QStringLiteral("All but one match by Gender."));
        // The badges follow the order of the choices, where the odd form stands second.
        QCOMPARE(round.badges()[1].odd, true);
        QCOMPARE(round.badges()[0].odd, false);
        const auto explanation = round.explanation();
        QCOMPARE(explanation.heading, QStringLiteral("Odd dimension: Gender"));
        QCOMPARE(explanation.matching.line(), QStringLiteral("Matching code: HC/Vqw3ms"));
        QCOMPARE(explanation.odd.line(), QStringLiteral("Odd code: HC/Vqw3fs"));
        // Each segment is described in full, language included, and a slash separates them. The
        // conjunction is named although the compound's own row holds only the verb.
        QCOMPARE(explanation.matching.meaning,
                 QStringLiteral("Hebrew - Conjunction / Hebrew - Verb - Qal - Sequential imperfect - Third person - "
                                "Masculine - Singular"));
        QCOMPARE(round.promptText(), labels.join(' '));
        QCOMPARE(round.lexicalKey(), std::optional<QString>("H7200"));
        // Bare word ids in the order of the choices, the odd one included.
        QCOMPARE(round.requiredWordIds(), (QStringList{"28", "829", "26", "40"}));
        // Opaque ids: SHA-256 of the compact JSON of the sorted choice ids, and of the two codes.
        QCOMPARE(round.contentId(),
                 "morph-comparison:" +
                     crypto::sha256Hex(QByteArrayLiteral(
                         R"(["26:HC/Vqw3ms","28:HC/Vqw3ms","40:HC/Vqw3ms","829:HC/Vqw3fs"])")));
        // The matching code comes first and the odd one second; alphabetical order would put
        // HC/Vqw3fs in front.
        QCOMPARE(round.unitId(), "morph-contrast:" + crypto::sha256Hex(QByteArrayLiteral(R"(["HC/Vqw3ms","HC/Vqw3fs"])")));
        // One seed replays the round.
        const auto again = build(result, 46, 1);
        QCOMPARE(again.rounds[0].id, round.id);
        QCOMPARE(again.rounds[0].choices[0].id, round.choices[0].id);
    }

    void realCorpus_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Hebrew") << "H";
        QTest::newRow("Aramaic") << "A";
        QTest::newRow("Greek") << "G";
    }

    void realCorpus()
    {
        QFETCH(QString, language);
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        auto bible = openRecordingRepository(realCorpusPath());
        StudyScopePoolDependencies deps;
        deps.repository = bible;
        // Fixes the pool's own draw; the generator below separately fixes the choice of rounds, so
        // both need a seed for the run to repeat.
        deps.seed = 13;
        StudyScopePoolBuilder builder(deps);
        StudyScope scope;
        scope.difficulty = StudyDifficulty::easy;
        scope.formSource = StudyFormSource::context;
        scope.languageCode = language;
        scope.sessionGame = QStringLiteral("ruror");
        const auto result = runTask(builder.morphologyPool(scope, 360));
        // Asks for the interpretations of the same form source as the scope, since the pool's
        // codes have to be found among them.
        const auto rows = runTask(builder.morphologyInterpretations(StudyFormSource::context));
        std::mt19937 random(3);
        const auto set = RurorRoundSet::fromPool(result, {}, rows, 10, &random);
        // Exactly ten, so each language has to offer enough contrasts in an easy pool to fill the
        // whole set.
        QCOMPARE(set.rounds.size(), size_t(10));
        for (const auto& round : set.rounds) {
            checkShape(round);
            QCOMPARE(scoringLanguageLetter(round.language), language);
            QVERIFY(!round.oddChoice().differenceLabel.isEmpty());
            // The message gives both codes, the dimension and the shared label, so a failure on
            // corpus data can be traced without running it again.
            QVERIFY2(round.oddChoice().differenceLabel != round.matchingChoice().differenceLabel,
                     qPrintable(round.oddChoice().code + u' ' + round.matchingChoice().code + u' ' + round.dimensionLabel + u' ' + round.oddChoice().differenceLabel));
        }
    }
};

ZYV_QTEST_GUILESS_MAIN(TestRuror)
#include "tst_ruror.moc"
