/*
 * Tests how a pool of words becomes two-choice reading rounds, using words written out here as
 * text rows. The rows are parsed into pool items, gathered into a pool and handed to
 * ZozidivadiRoundSet::fromPool, whose rounds or error message are then compared. Scoring, reading
 * keys, mark stripping and syllables are tried directly first, then the filters, limits and errors
 * through whole sets. Random generators are seeded, so each run repeats. Where the draw might hide
 * a mistake, results are gathered over eight seeds.
 */
#include "games/zozidivadi/zozidivadi_game.h"

#include "core/user_data/vocab_deck_records.h"
#include "platform/crypto/crypto.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

using Targets = std::optional<ZozidivadiReadingTargets>;

// A transliteration pool item as the pool builder makes it from a verse word:
// word id|book|chapter|verse|form|transliteration|Strong's key.
StudyScopePoolItem wordItem(const QString& row)
{
    // A row needs at least its first six fields, which are read by index. The seventh goes through
    // value(), which gives an empty string when it is absent.
    const QStringList p = row.split('|');
    VerseWord w;
    w.wordId = p[0].toLongLong();
    w.bookId = p[1].toInt();
    // Books from 40 on belong to corpus 2 and are Greek, lower ones to corpus 1 and Hebrew: book 1
    // gives 1, book 43 gives 2.
    w.corpusId = w.bookId >= 40 ? 2 : 1;
    w.chapter = p[2].toInt();
    w.verse = p[3].toInt();
    w.originalWord = p[4];
    w.transliteration = p[5];
    // An empty key leaves strongsKey unset instead of holding an empty string.
    if (!p.value(6).isEmpty())
        w.strongsKey = p[6];
    StudyScopePoolItem item;
    // Word id and transliteration joined, such as "2:bārā". The tests use this form for target
    // ids, excluded ids and the ids of rounds.
    item.id = p[0] + ':' + p[5];
    item.type = StudyScopePoolType::transliteration;
    item.language = w.corpusId == 2 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
    item.prompt = w.originalWord;
    item.answer = w.transliteration;
    // Becomes the round's reference, for example "Gen 1:5". The book name follows the corpus
    // alone, so a row from book 43 also reads "Matt".
    item.detail = QStringLiteral("%1 %2:%3").arg(w.corpusId == 2 ? "Matt" : "Gen").arg(w.chapter).arg(w.verse);
    item.sourceWord = w;
    return item;
}

// Genesis 1 as the corpus holds it, by reading band (letters + 1) ÷ 2.
const QStringList kBand2 = {"2|1|1|1|בָּרָ֣א|bārā|H1254A", "45|1|1|5|קָ֣רָא|qārā|H7121", "43|1|1|5|י֔וֹם|yôm|H3117"};
// Five letters give 6 ÷ 2 = 3, and six give 7 ÷ 2, cut down to 3.
const QStringList kBand3 = {"1|1|1|1|בְּרֵאשִׁ֖ית|bərēʾšîṯ|H7225", "5|1|1|1|הַשָּׁמַ֖יִם|haššāmayim|H8064",
                            "34|1|1|4|וַיַּבְדֵּ֣ל|wayyaḇdēl|H914"};
// Seven letters give 8 ÷ 2 = 4, and eight give 9 ÷ 2, cut down to 4.
const QStringList kBand4 = {"173|1|1|14|וּלְמ֣וֹעֲדִ֔ים|ûlmôʿăḏîm|H4150", "214|1|1|18|וּֽלֲהַבְדִּ֔יל|ûlăhaḇdîl|H914",
                            "323|1|1|26|כִּדְמוּתֵ֑נוּ|kiḏmûṯēnû|H1823"};
// No band: sof pasuq is not a letter or a point.
const QString kUnbanded = "7|1|1|1|הָאָֽרֶץ׃|hāʾāreṣ|H776";

StudyScopePoolResult pool(const QStringList& rows)
{
    StudyScopePoolResult result;
    result.type = StudyScopePoolType::transliteration;
    // Zero switches off the check on pool size, so pools of a few words get as far as building
    // rounds. The test of that check sets its own minimum.
    result.minimumItems = 0;
    for (const auto& row : rows)
        result.items.push_back(wordItem(row));
    return result;
}

// Makes a new generator for each call, so equal arguments give equal sets. The default count of 50
// is above the size of the pools here and so limits nothing. fromPool takes the excluded ids
// before the targets, the other way round from this helper.
ZozidivadiRoundSet build(const StudyScopePoolResult& result, unsigned seed, int difficulty = 3,
                         const Targets& targets = std::nullopt, int count = 50, const QSet<QString>& excluded = {})
{
    std::mt19937 random(seed);
    return ZozidivadiRoundSet::fromPool(result, difficulty, excluded, targets, count, &random);
}

QString buildError(const StudyScopePoolResult& result, int difficulty = 3, const Targets& targets = std::nullopt,
                   const QSet<QString>& excluded = {})
{
    // Turns the failure into its message so that a data row can compare it as text. Only
    // UserFacingError is caught, anything else fails the test, and "built" stands for a set made
    // without error.
    try {
        build(result, 1, difficulty, targets, 50, excluded);
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QStringLiteral("built");
}

// The ids asked and the transliterations offered over several seeds.
struct Seen {
    // Asked words are kept by round id and offered ones by their text, because a choice carries no
    // id.
    QSet<QString> asked;
    QSet<QString> offered;
    bool sound = true;   // two choices that read differently, the answer among them
};

Seen seen(const StudyScopePoolResult& result, int difficulty, const Targets& targets = std::nullopt)
{
    Seen out;
    // A word absent from the result was left out under all eight seeds, so a test can tell a
    // filter from the luck of one draw.
    for (unsigned seed = 0; seed < 8; ++seed) {
        for (const auto& round : build(result, seed, difficulty, targets).rounds) {
            // One bad round keeps the flag false for good. The size is checked before the two
            // choices are read by index, so a round with fewer choices fails without reading past
            // its end.
            out.sound = out.sound && round.choices.size() == 2 && round.choices.contains(round.answer)
                && round.choices[0].trimmed().toLower() != round.choices[1].trimmed().toLower();
            out.asked.insert(round.id);
            for (const auto& choice : round.choices)
                out.offered.insert(choice);
        }
    }
    return out;
}

} // namespace

// Lets QTest columns and QFETCH hold these two types. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(StudyScopePoolResult)
Q_DECLARE_METATYPE(Targets)

class TestZozidivadi : public QObject {
    Q_OBJECT
private slots:
    void similarityScore_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("score");
        // The expected scores fit 2 for each letter equal at the same position, 3 for an equal
        // first letter, less 1 for each letter of difference in length. Here five positions agree:
        // 5 × 2 + 3 = 13.
        QTest::newRow("shalem") << "shalom" << "shalem" << 13;
        // Only the first letter lines up, since the missing h shifts the rest: 2 + 3 - 1 = 4.
        QTest::newRow("salom") << "shalom" << "salom" << 4;
        QTest::newRow("shal") << "shalom" << "shal" << 9;
        // The capital loses both its position and the first letter bonus, leaving 5 × 2 = 10.
        QTest::newRow("case counts") << "shalom" << "Shalom" << 10;
        QTest::newRow("empty") << "shalom" << "" << -6;
    }
    void similarityScore()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, score);
        QCOMPARE(ZozidivadiRoundSet::similarityScore(a, b), score);
    }

    // The answer itself, in any case, is never its own distractor; the closest other one is.
    void closestDistractor()
    {
        // " Shalom" differs from the answer by a space and a capital only, so it is ruled out too.
        // Of the rest "shalem" scores 13 and "salom" 4.
        const QStringList answers = {"shalom", "salom", " Shalom", "shalem"};
        // With a single best candidate the generator must make no difference.
        for (unsigned seed = 0; seed < 8; ++seed) {
            std::mt19937 random(seed);
            QCOMPARE(ZozidivadiRoundSet::closestDistractor("shalom", answers, random), std::optional<QString>("shalem"));
        }
        std::mt19937 random(1);
        // Both entries read as the answer, so nothing is left and the result is empty.
        QCOMPARE(ZozidivadiRoundSet::closestDistractor("shalom", {"shalom", "SHALOM"}, random), std::nullopt);
    }

    // A distractor must read differently: an accent that only marks the word's place in the
    // sentence, or the hyphen of a maqaf, does not make another reading.
    void readingKey_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("same");
        QTest::newRow("acute and grave") << "gár" << "gàr" << true;
        // One side spells the accent as a separate combining mark and the other as a single
        // character, so the key must not depend on how the text is composed.
        QTest::newRow("decomposed grave") << "kai\u0300" << "kaí" << true;
        QTest::newRow("maqaf hyphen") << "kî-" << "kî" << true;
        QTest::newRow("case") << "Wayhî-" << "wayhî" << true;
        QTest::newRow("macron is another letter") << "tōn" << "tòn" << false;
        QTest::newRow("holem waw and holem") << "lô" << "lō" << false;
        QTest::newRow("another consonant") << "yiṣlāḥ" << "yišlāḥ" << false;
    }
    void readingKey()
    {
        QFETCH(QString, answer);
        QFETCH(QString, other);
        QFETCH(bool, same);
        QCOMPARE(ZozidivadiRoundSet::readingKey(answer) == ZozidivadiRoundSet::readingKey(other), same);
        std::mt19937 random(1);
        // When the two read the same, the other is passed over and the filler "zzzzzz" is all that
        // remains. When they differ, the other wins because it is far closer than the filler.
        const auto distractor = ZozidivadiRoundSet::closestDistractor(answer, {answer, other, "zzzzzz"}, random);
        QCOMPARE(distractor, same ? QStringLiteral("zzzzzz") : other);
    }

    void stripCombiningMarks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("grave on iota") << "κα\u1F76" << "και";
        QTest::newRow("tonos and breathing") << "\u1F00\u03B3\u03AC\u03C0\u03B7" << "αγαπη";
        QTest::newRow("combining marks") << "lo\u0301gos" << "logos";
        // The marks over the vowels go, while ʾ and the line under ḇ stay.
        QTest::newRow("Latin macrons and circumflex") << "bārāʾ ûḇên" << "baraʾ uḇen";
        // These two code points come back as they were, although the tonos form of alpha in the
        // row above loses its accent. The result depends on the code point and not on how the
        // letter looks.
        QTest::newRow("oxia forms stay") << "\u1F71\u1F73" << "\u1F71\u1F73";
        QTest::newRow("y marks") << "ȳýỳŷÿ" << "yyyyy";
    }
    void stripCombiningMarks()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(ZozidivadiRoundSet::stripCombiningMarks(text), stripped);
    }

    void oneSyllable_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("one");
        QTest::newRow("καί (tonos)") << "305530|40|1|2|κα\u03AF|kaí|G2532" << true;
        QTest::newRow("καὶ (grave)") << "305531|40|1|2|κα\u1F76|kaì|G2532" << true;
        QTest::newRow("λόγος") << "311000|43|1|1|λόγος|lógos|G3056" << false;
        // The Greek word is the same as in the row above and only the transliteration has changed,
        // so it is the transliteration whose vowel runs are counted. "kaí" has one run, "lógos"
        // two.
        QTest::newRow("λόγος, one Latin vowel run") << "311000|43|1|1|λόγος|lgos|G3056" << true;
        QTest::newRow("ἁγίου") << "305855|40|1|20|ἁγίου|hagíou|G40" << false;
        // Hebrew isn't judged by its vowels: this word has several and still counts as one,
        // because no dot divides it. Each of the three dot characters below makes it count as
        // divided.
        QTest::newRow("Hebrew") << "1|1|1|1|בְּרֵאשִׁ֖ית|bərēʾšîṯ|H7225" << true;
        QTest::newRow("Hebrew, middle dot") << "1|1|1|1|בְּרֵאשִׁ֖ית|bə·rē·šîṯ|H7225" << false;
        QTest::newRow("Hebrew, bullet") << "1|1|1|1|בְּרֵאשִׁ֖ית|bə•rēšîṯ|H7225" << false;
        QTest::newRow("Hebrew, bullet operator") << "1|1|1|1|בְּרֵאשִׁ֖ית|bə∙rēšîṯ|H7225" << false;
    }
    void oneSyllable()
    {
        QFETCH(QString, row);
        QFETCH(bool, one);
        QCOMPARE(ZozidivadiRoundSet::isOneSyllableItem(wordItem(row)), one);
    }

    // At difficulty 1 without reading targets a word read in syllables is neither asked nor
    // offered; at difficulty 2 it is.
    void easyFilter()
    {
        const QString divided = "1|1|1|1|בְּרֵאשִׁ֖ית|bə·rē·šîṯ|H7225";
        // Four words in all, so the sizes checked below are the three undivided ones at level 1
        // and all four at level 2.
        const auto result = pool(kBand2 + QStringList{divided});
        const Seen easy = seen(result, 1);
        QVERIFY(easy.sound);
        QVERIFY(!easy.asked.contains("1:bə·rē·šîṯ"));
        QVERIFY(!easy.offered.contains("bə·rē·šîṯ"));
        QCOMPARE(easy.asked.size(), 3);
        const Seen level2 = seen(result, 2);
        QVERIFY(level2.asked.contains("1:bə·rē·šîṯ"));
        QCOMPARE(level2.asked.size(), 4);
    }

    // Targets 2 and 2.6 over bands 2, 3 and 4: the nearest band, and every band within half a
    // level of it.
    void readingBands_data()
    {
        QTest::addColumn<Targets>("targets");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("2") << Targets(ZozidivadiReadingTargets{{BiblicalLanguage::hebrew, 2.0}}) << kBand2;
        // Band 3 is nearest at 0.4. Band 2 is 0.6 away, only 0.2 further, and comes in too; band 4
        // at 1.4 is a full level further and stays out.
        QTest::newRow("2.6") << Targets(ZozidivadiReadingTargets{{BiblicalLanguage::hebrew, 2.6}}) << kBand2 + kBand3;
        // No band reaches 5, so the nearest one, 4, is used alone.
        QTest::newRow("5") << Targets(ZozidivadiReadingTargets{{BiblicalLanguage::hebrew, 5.0}}) << kBand4;
        // A target for Greek only leaves Hebrew at 1, and the nearest band there is 2.
        QTest::newRow("no Hebrew target: 1") << Targets(ZozidivadiReadingTargets{{BiblicalLanguage::greek, 4.0}})
                                             << kBand2;
    }
    void readingBands()
    {
        QFETCH(Targets, targets);
        QFETCH(QStringList, asked);
        // All bands and the unbanded word go in together, so a word let in by mistake shows up in
        // the comparison.
        const auto result = pool(kBand2 + kBand3 + kBand4 + QStringList{kUnbanded});
        QSet<QString> expected;
        for (const auto& row : asked)
            expected.insert(wordItem(row).id);
        const Seen got = seen(result, 3, targets);
        QVERIFY(got.sound);
        // Equality checks both sides: each word of the chosen bands is asked, and no other is.
        QCOMPARE(got.asked, expected);
        QVERIFY(!got.offered.contains("hāʾāreṣ"));   // no band: not an answer either
    }

    // With reading targets a written form read two ways is dropped; a difference of case alone
    // is one reading.
    void formsReadTwoWays_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("kept");
        QTest::newRow("case") << "Qārā" << true;
        QTest::newRow("a letter") << "qārāʾ" << false;
    }
    void formsReadTwoWays()
    {
        QFETCH(QString, second);
        QFETCH(bool, kept);
        QStringList rows = kBand2;
        rows << "9045|1|2|23|קָרָ֣א|" + second + "|H7121";   // written as word 45, but without its accent
        const auto result = pool(rows);
        const Seen got = seen(result, 3, Targets(ZozidivadiReadingTargets{{BiblicalLanguage::hebrew, 2.0}}));
        QVERIFY(got.sound);
        // Both words stand or fall together: when the readings differ, word 45 is dropped as well
        // as the added one.
        QCOMPARE(got.asked.contains("45:qārā"), kept);
        QCOMPARE(got.asked.contains("9045:" + second), kept);
        QCOMPARE(got.offered.contains(second), kept);
        // A word whose form has one reading is untouched by the drop.
        QVERIFY(got.asked.contains("2:bārā"));
        // Without targets the forms are not compared.
        QVERIFY(seen(result, 3).asked.contains("9045:" + second));
    }

    void failures_data()
    {
        QTest::addColumn<StudyScopePoolResult>("result");
        QTest::addColumn<QSet<QString>>("excluded");
        QTest::addColumn<QString>("error");
        // One transliteration per language.
        QTest::newRow("one answer each") << pool({"43|1|1|5|י֔וֹם|yôm|H3117", "51|1|1|5|י֥וֹם|yôm|H3117",
                                                  "305530|40|1|2|καὶ|kaì|G2532"})
                                         << QSet<QString>() << ZozidivadiRoundSet::kTooFewAnswers;
        // A Greek word with no other Greek answer to stand beside it.
        auto lonely = pool(kBand2);
        // Only the Greek word may be asked. The Hebrew words still give the pool enough answers
        // overall, so the error is that no round can be made and not that answers are too few.
        lonely.targetIds = QSet<QString>{"305530:kaì"};
        lonely.items.push_back(wordItem("305530|40|1|2|καὶ|kaì|G2532"));
        QTest::newRow("no round") << lonely << QSet<QString>() << ZozidivadiRoundSet::kNoRounds;
        // The answers are there, but with all three ids excluded there is nothing left to ask.
        QTest::newRow("all excluded") << pool(kBand2) << QSet<QString>{"2:bārā", "45:qārā", "43:yôm"}
                                      << ZozidivadiRoundSet::kNoRounds;
        auto small = pool(kBand2);
        // Ten are required and three are present, and the message reports the three.
        small.minimumItems = 10;
        QTest::newRow("pool too small") << small << QSet<QString>()
                                        << "Only 3 matching items. Broaden Study Scope and try again.";
    }
    void failures()
    {
        QFETCH(StudyScopePoolResult, result);
        QFETCH(QSet<QString>, excluded);
        QFETCH(QString, error);
        QCOMPARE(buildError(result, 3, std::nullopt, excluded), error);
    }

    void countTargetsAndSchedule()
    {
        auto result = pool(kBand2 + kBand3);
        // Six words are on offer, so it is the count of 4 that limits the set.
        QCOMPARE(build(result, 4, 3, std::nullopt, 4).rounds.size(), size_t(4));
        // Targets narrow what is asked and not what may be offered, so the other words can still
        // supply the wrong choice.
        result.targetIds = QSet<QString>{"5:haššāmayim"};
        const auto one = build(result, 4);
        QCOMPARE(one.rounds.size(), size_t(1));
        QCOMPARE(one.rounds[0].id, QStringLiteral("5:haššāmayim"));
        // Cleared first, so that the exception can only come from the required keys.
        result.targetIds.reset();
        // H8064 is in the pool as word 5 but no word has H0430, and one missing key is enough to
        // block the set.
        result.requiredTargetKeys = {"H8064", "H0430"};
        QVERIFY_THROWS_EXCEPTION(VocabDeckPlanBlocked, build(result, 4));
    }

    // A fixed round, seeded: what the screen shows and what the first answer is scored under.
    void goldenRound()
    {
        // Leaves out the first word, so "qārā" is the only possible wrong choice for "yôm".
        auto result = pool(kBand2.mid(1));
        result.targetIds = QSet<QString>{"43:yôm"};
        const auto set = build(result, 12);
        QCOMPARE(set.rounds.size(), size_t(1));
        const auto& round = set.rounds[0];
        QCOMPARE(round.prompt, QStringLiteral("י֔וֹם"));
        QCOMPARE(round.answer, QStringLiteral("yôm"));
        // Compared as sets, because the order of the two choices isn't part of what is fixed here.
        QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()), (QSet<QString>{"yôm", "qārā"}));
        QCOMPARE(round.reference, std::optional<QString>("Gen 1:5"));
        QCOMPARE(round.strongKey(), QStringLiteral("H3117"));
        QCOMPARE(round.contentId(), QStringLiteral("word:43"));
        // The hash is taken over the round id inside its double quotes; hashing the bare id would
        // give a different value.
        QCOMPARE(round.unitId(), "decoding:" + crypto::sha256Hex(QStringLiteral("\"43:yôm\"").toUtf8()));
        // Without a source word: an opaque id of the round id stands for the word and its key.
        ZozidivadiRound bare = round;
        bare.sourceWord.reset();
        QCOMPARE(bare.contentId(), "decoding-item:" + crypto::sha256Hex(QStringLiteral("\"43:yôm\"").toUtf8()));
        QCOMPARE(bare.strongKey(), QStringLiteral("43:yôm"));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestZozidivadi)
#include "tst_zozidivadi.moc"
