/*
 * Checks how vocabulary items become colour words, how words become a set of rounds, and how a
 * round is judged and named for scoring. Most tests put hand-made items through wordsFromPool,
 * then hand the words to fromWords with a difficulty, the ids to leave out and, where the draw
 * must repeat, a seeded generator. Judging and stimulus ids are tested on a round filled in by
 * hand, so they do not depend on the draw.
 */
#include "games/rizuz/rizuz_game.h"
#include "games/rizuz/rizuz_scoring_stimulus.h"
#include "platform/crypto/crypto.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

// Compared in full by tooFewColours, so a change of wording in the game must be made here too.
const QString kTooFew = QStringLiteral("RIZUZ needs at least two color words. Broaden Study Scope and try again.");
// A QRgb holds alpha, red, green and blue from the high byte down; the leading FF is full opacity.
constexpr QRgb kRed = 0xFFDC2626u;
constexpr QRgb kBlue = 0xFF2563EBu;

// A lexical vocabulary item as the colour pool makes it: key, lemma, gloss, frequency.
StudyScopePoolItem item(const QString& key, const QString& lemma, const QString& gloss, int frequency = 20,
                        BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    StudyScopePoolItem i;
    i.id = key;
    i.language = language;
    i.prompt = lemma;
    i.answer = gloss;
    i.frequency = frequency;
    return i;
}

StudyScopePoolResult pool(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult r;
    r.items = std::move(items);
    return r;
}

// colorName goes in as a gloss, so it must be one that wordsFromPool finds a colour in, or the
// assert fails. The word's own colour may differ from it: "pale" comes out as yellow. The default
// frequency of 20 puts the word in level 1, so tests that are not about levels need not set it.
RizuzColorWord word(const QString& key, const QString& colorName, int frequency = 20)
{
    const auto words = RizuzRoundSet::wordsFromPool(pool({item(key, QStringLiteral("אָדֹם"), colorName, frequency)}));
    Q_ASSERT(words.size() == 1);
    return words.front();
}

// The base mismatch. Each call gives a fresh round, so a test can change one field without
// touching the next case. The values are spelled out again in the digest text of
// stimulusIdsOfRedInBlue and must agree with it.
RizuzRound redInBlue()
{
    RizuzRound r;
    r.id = QStringLiteral("lexicon-H122A");
    r.text = QStringLiteral("אָדֹם");
    r.gloss = QStringLiteral("red");
    r.language = BiblicalLanguage::hebrew;
    r.expectedColorName = QStringLiteral("red");
    r.renderedColorName = QStringLiteral("blue");
    r.renderedColor = kBlue;
    return r;
}

} // namespace

class TestRizuzRounds : public QObject {
    Q_OBJECT

private slots:
    void glossColour_data()
    {
        QTest::addColumn<QString>("gloss");
        QTest::addColumn<QString>("colour");   // empty: not a colour word
        QTest::newRow("parenthesis dropped") << "Scarlet (stuff)" << "scarlet";
        // The sea is noticed even inside the parenthesis, so that check has to see the gloss
        // before the parenthesis is dropped.
        QTest::newRow("red (sea)") << "red (sea)" << "";
        QTest::newRow("Red Sea") << "Red Sea" << "";
        QTest::newRow("capital Red") << "Red" << "red";
        QTest::newRow("brown before red") << "reddish-brown" << "brown";
        // Read with the next row: "pale" alone is yellow, so gold has to be found before pale.
        QTest::newRow("pale gold") << "pale gold" << "amber";
        QTest::newRow("pale") << "pale" << "yellow";
        // The bare verb gives no colour; with "to" in front, in the next row, it gives white.
        QTest::newRow("whiten alone") << "whiten" << "";
        QTest::newRow("to whiten") << "to whiten" << "white";
        QTest::newRow("leek-colored") << "leek-colored" << "green";
        QTest::newRow("grey-headed") << "grey-headed" << "gray";
        // The phrase has to be tried before the bare word, as "be red" below stays red.
        QTest::newRow("scarlet before red") << "red colour" << "scarlet";
        // "hundred" ends in "red" and "redeem" begins with it; neither may count.
        QTest::newRow("whole words only") << "hundred" << "";
        QTest::newRow("inside a word") << "redeem" << "";
        QTest::newRow("between words") << "fine white linen" << "white";
        QTest::newRow("at the end") << "be red" << "red";
        QTest::newRow("of brass") << "made of brass" << "bronze";
        QTest::newRow("blank") << "  " << "";
    }
    void glossColour()
    {
        QFETCH(QString, gloss);
        QFETCH(QString, colour);
        const auto words = RizuzRoundSet::wordsFromPool(pool({item(QStringLiteral("H1"), QStringLiteral("אָדֹם"), gloss)}));
        // A gloss without a colour yields no word at all, not a word with an empty name; the empty
        // string here only stands for that in the comparison.
        QCOMPARE(words.empty() ? QString() : words.front().colorName, colour);
    }

    void wordsKeepOnePerLanguageAndKey()
    {
        auto withSource = item(QStringLiteral("lexicon:9"), QStringLiteral(" λευκός "), QStringLiteral(" white "), 25,
                               BiblicalLanguage::greek);
        // The source word's key wins over the item's id: "lexicon:9" with " G3022 " ends as
        // "lexicon-G3022", trimmed.
        withSource.sourceWord = VerseWord();
        withSource.sourceWord->strongsKey = QStringLiteral(" G3022 ");
        auto blankKey = item(QStringLiteral("  "), QStringLiteral("אָדֹם"), QStringLiteral("red"));
        auto blankWord = item(QStringLiteral("H5"), QStringLiteral(" "), QStringLiteral("red"));
        // Six items leave three words. The second Hebrew H119 falls to the first, which keeps its
        // own text and its frequency of 10. The Aramaic H119 stays, because the language is part
        // of the key; the items with a blank key or a blank lemma are dropped.
        const auto words = RizuzRoundSet::wordsFromPool(pool({
            item(QStringLiteral("H119"), QStringLiteral("אָדֹם"), QStringLiteral("be red"), 10),
            item(QStringLiteral("H119"), QStringLiteral("אֲדַמְדָּם"), QStringLiteral("reddish"), 6),
            item(QStringLiteral("H119"), QStringLiteral("אֲדַם"), QStringLiteral("red"), 3, BiblicalLanguage::aramaic),
            withSource,
            blankKey,
            blankWord,
        }));
        QCOMPARE(words.size(), size_t(3));
        QCOMPARE(words[0].id, QStringLiteral("lexicon-H119"));
        QCOMPARE(words[0].text, QStringLiteral("אָדֹם"));
        QCOMPARE(words[0].frequency, 10);
        QCOMPARE(words[1].id, QStringLiteral("lexicon-H119"));
        // Both words carry the id "lexicon-H119", so an id alone does not tell words of different
        // languages apart.
        QCOMPARE(words[1].language, BiblicalLanguage::aramaic);
        QCOMPARE(words[2].id, QStringLiteral("lexicon-G3022"));
        QCOMPARE(words[2].text, QStringLiteral("λευκός"));
        QCOMPARE(words[2].gloss, QStringLiteral("white"));
        QCOMPARE(words[2].color, QRgb(0xFFF8FAFCu));
    }

    void redAndBlueCycleInAFixedOrder()
    {
        const std::vector<RizuzColorWord> words{word(QStringLiteral("H1"), QStringLiteral("red")),
                                                word(QStringLiteral("H2"), QStringLiteral("blue"))};
        for (unsigned seed : {1u, 2u, 3u}) {
            std::mt19937 random(seed);
            const auto set = RizuzRoundSet::fromWords(words, 1, {}, &random);
            QCOMPARE(set.rounds.size(), size_t(240));
            QCOMPARE(set.colorNames, (QStringList{QStringLiteral("red"), QStringLiteral("blue")}));
            QCOMPARE(set.words.size(), size_t(2));
            // A fair coin gives about 120 mismatches in 240 rounds, with a standard deviation near
            // 8. The limits of 80 and 160 checked below lie about five deviations out, so they
            // catch a lopsided draw and not ordinary chance.
            int mismatches = 0;
            for (size_t i = 0; i < set.rounds.size(); ++i) {
                const RizuzRound& r = set.rounds[i];
                // The words take turns in the order of set.words; only the ink is left to chance.
                QCOMPARE(r.id, set.words[i % 2].id);
                const bool red = r.expectedColorName == QLatin1String("red");
                if (r.isMatch()) {
                    QCOMPARE(r.renderedColor, red ? kRed : kBlue);
                    QCOMPARE(r.correctAnswer(), RizuzRound::kYes);
                } else {
                    ++mismatches;
                    // With two colours in play, the wrong ink can only be the other one.
                    QCOMPARE(r.renderedColorName, red ? QStringLiteral("blue") : QStringLiteral("red"));
                    QCOMPARE(r.renderedColor, red ? kBlue : kRed);
                    QVERIFY(r.isCorrect(RizuzRound::kNo));
                    QVERIFY(!r.isCorrect(RizuzRound::kYes));
                }
            }
            // Each round a fair coin: far from all one way.
            QVERIFY2(mismatches > 80 && mismatches < 160, qPrintable(QString::number(mismatches)));
        }
        // One seed replays the same leg.
        std::mt19937 a(7), b(7);
        // Each call gets its own generator, since drawing moves the generator on; sharing one
        // would give the second call different numbers.
        const auto first = RizuzRoundSet::fromWords(words, 1, {}, &a);
        const auto second = RizuzRoundSet::fromWords(words, 1, {}, &b);
        for (size_t i = 0; i < first.rounds.size(); ++i)
            QCOMPARE(first.rounds[i].renderedColorName, second.rounds[i].renderedColorName);
    }

    // Red and scarlet count as the same colour when a round is judged. Picking a wrong ink by a
    // different name alone could put a red word in scarlet, which was meant as a mismatch but
    // would be judged a match.
    void aMismatchNeverShowsAMatchingInk()
    {
        const std::vector<RizuzColorWord> words{
            word(QStringLiteral("H1"), QStringLiteral("red")), word(QStringLiteral("H2"), QStringLiteral("scarlet")),
            word(QStringLiteral("H3"), QStringLiteral("pale")), word(QStringLiteral("H4"), QStringLiteral("amber")),
            word(QStringLiteral("H5"), QStringLiteral("bronze"))};
        const auto set = RizuzRoundSet::fromWords(words, 1, {});
        for (const auto& r : set.rounds) {
            if (r.renderedColorName != r.expectedColorName)
                QCOMPARE(r.isMatch(), false);
        }
    }

    void tooFewColours_data()
    {
        QTest::addColumn<QStringList>("glosses");
        QTest::addColumn<QStringList>("excluded");
        // Three words, but their inks all match one another, so no mismatch could be made.
        QTest::newRow("red and scarlet alone") << QStringList{"red", "scarlet", "ruddy"} << QStringList{};
        QTest::newRow("one word") << QStringList{"red"} << QStringList{};
        QTest::newRow("one colour") << QStringList{"blue", "hyacinth"} << QStringList{};
        // Two colours remain as inks, yet only one word is left to ask, and that is refused as
        // well.
        QTest::newRow("one left to play") << QStringList{"red", "blue"} << QStringList{"lexicon-H1"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void tooFewColours()
    {
        QFETCH(QStringList, glosses);
        QFETCH(QStringList, excluded);
        std::vector<RizuzColorWord> words;
        // Keys count from H1 in the order of the glosses, so the excluded "lexicon-H1" is the
        // first of them, red.
        for (int i = 0; i < glosses.size(); ++i)
            words.push_back(word(QStringLiteral("H%1").arg(i + 1), glosses[i]));
        // The returned set does not matter: the call has to throw, and reaching QFAIL means that
        // it did not.
        try {
            RizuzRoundSet::fromWords(words, 1, QSet<QString>(excluded.begin(), excluded.end()));
            QFAIL("built");
        } catch (const RizuzRoundBuildException& e) {
            QCOMPARE(e.message(), kTooFew);
        }
    }

    void levels_data()
    {
        QTest::addColumn<int>("levelOne");   // words of 10 or more occurrences
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("asked");
        QTest::newRow("three at level 1") << 3 << 1 << 3;
        // One word is too few for a game, so the level gives way and all 1 + 10 are asked. The
        // Greek words of the corpus take the same path.
        QTest::newRow("one at level 1: all") << 1 << 1 << 11;
        QTest::newRow("level 3 takes both") << 3 << 3 << 13;
        // A difficulty of -4 is treated as 1, so only the three frequent words are asked.
        QTest::newRow("below 1 clamps") << 3 << -4 << 3;
        // Level 2 adds words of four to nine occurrences, and this list has none.
        QTest::newRow("level 2 has none more") << 3 << 2 << 3;
    }
    void levels()
    {
        QFETCH(int, levelOne);
        QFETCH(int, difficulty);
        QFETCH(int, asked);
        static const QStringList colours{"red", "blue", "green"};
        std::vector<RizuzColorWord> words;
        for (int i = 0; i < levelOne; ++i)
            words.push_back(word(QStringLiteral("H%1").arg(i + 1), colours[i % 3], 10 + i));
        for (int i = 0; i < 10; ++i)   // level 3: two or three occurrences
            words.push_back(word(QStringLiteral("H%1").arg(100 + i), colours[i % 3], 2 + i % 2));
        const auto set = RizuzRoundSet::fromWords(words, difficulty, {});
        QCOMPARE(int(set.words.size()), asked);
        // Counts the words that really come up in the rounds: each one asked has to appear at
        // least once, and no other.
        QSet<QString> ids;
        for (const auto& r : set.rounds)
            ids.insert(r.id);
        QCOMPARE(int(ids.size()), asked);
    }

    // The rows sit on both sides of each border: ten or more is level 1, four to nine level 2, two
    // or three level 3, one level 4, and zero or less level 5.
    void requiredLevel_data()
    {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("level");
        QTest::newRow("10") << 10 << 1;
        QTest::newRow("9") << 9 << 2;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("2") << 2 << 3;
        QTest::newRow("1") << 1 << 4;
        QTest::newRow("0") << 0 << 5;
        QTest::newRow("negative") << -1 << 5;
    }
    void requiredLevel()
    {
        QFETCH(int, frequency);
        QFETCH(int, level);
        QCOMPARE(RizuzRoundSet::requiredLevel(frequency), level);
    }

    // Leaving a word out stops it being asked but keeps its colour among the inks. With H1 gone no
    // word expects red, so a red ink here can only be a mismatch.
    void excludedWordsKeepTheirInks()
    {
        const std::vector<RizuzColorWord> words{word(QStringLiteral("H1"), QStringLiteral("red")),
                                                word(QStringLiteral("H2"), QStringLiteral("blue")),
                                                word(QStringLiteral("H3"), QStringLiteral("green"))};
        const auto set = RizuzRoundSet::fromWords(words, 1, {QStringLiteral("lexicon-H1")});
        QCOMPARE(set.colorNames.size(), 3);
        bool redInk = false;
        for (const auto& r : set.rounds) {
            QVERIFY(r.id != QLatin1String("lexicon-H1"));
            redInk = redInk || r.renderedColorName == QLatin1String("red");
        }
        QVERIFY(redInk);
    }

    // Judging goes by the colour names, not the ink value: renderedColor is still blue here and
    // the round matches all the same.
    void scarletInRedMatches()
    {
        RizuzRound r = redInBlue();
        r.expectedColorName = QStringLiteral("scarlet");
        r.renderedColorName = QStringLiteral("red");
        QVERIFY(r.isMatch());
        QVERIFY(r.isCorrect(RizuzRound::kYes));
        // Answers are compared with the exact constants, so a plain "yes" is not accepted for
        // kYes.
        QVERIFY(!r.isCorrect(QStringLiteral("yes")));
    }

    void stimulusIdsOfRedInBlue()
    {
        const RizuzRound r = redInBlue();
        QVERIFY(r.isCorrect(RizuzRound::kNo));
        const QStringList ids = rizuzScoringStimulusIds(r);
        QCOMPARE(ids.size(), 4);
        QCOMPARE(ids[0], QStringLiteral("rizuz-expected-v1:red"));
        // The ink is written in lower-case hex with alpha first.
        QCOMPARE(ids[1], QStringLiteral("rizuz-rendered-v1:blue:ff2563eb"));
        QCOMPARE(ids[2], QStringLiteral("rizuz-relation-v1:mismatch"));
        // Compact, the Hebrew left unescaped.
        const QString text = QStringLiteral(R"(["lexicon-H122A","hebrew","אָדֹם","red","red","blue","ff2563eb",false])");
        // The digest covers the exact UTF-8 bytes, so a space, an escape or a new order of items
        // would change it. In order: id, language, text, gloss, expected name, rendered name, ink
        // and whether they match. The first "red" is the gloss, the second the expected name.
        QCOMPARE(ids[3], QStringLiteral("rizuz-stimulus-v1:") + crypto::sha256Hex(text.toUtf8()));

        // Every one of the eight items changes the digest.
        QSet<QString> digests{ids[3]};
        // One change for each item. The match flag cannot be set by itself, since it follows from
        // the names, so the last change renames the ink to red and turns the flag to true with it.
        const std::vector<std::function<void(RizuzRound&)>> changes{
            [](RizuzRound& x) { x.id = QStringLiteral("lexicon-H122B"); },
            [](RizuzRound& x) { x.language = BiblicalLanguage::aramaic; },
            [](RizuzRound& x) { x.text = QStringLiteral("אֹדֶם"); },
            [](RizuzRound& x) { x.gloss = QStringLiteral("ruddy"); },
            [](RizuzRound& x) { x.expectedColorName = QStringLiteral("green"); },
            [](RizuzRound& x) { x.renderedColorName = QStringLiteral("navy"); },
            [](RizuzRound& x) { x.renderedColor = 0xFF2563ECu; },
            [](RizuzRound& x) { x.renderedColorName = QStringLiteral("red"); x.renderedColor = kBlue; },
        };
        for (const auto& change : changes) {
            RizuzRound changed = redInBlue();
            change(changed);
            digests.insert(rizuzScoringStimulusIds(changed)[3]);
        }
        // The base digest and eight changed ones; two that were equal would merge in the set and
        // leave fewer than nine.
        QCOMPARE(int(digests.size()), 9);
        for (const QString& d : digests)
            QVERIFY(QRegularExpression(QStringLiteral("^rizuz-stimulus-v1:[0-9a-f]{64}$")).match(d).hasMatch());

        // A value with leading zeros still fills all eight digits, so 1 is written 00000001.
        RizuzRound padded = redInBlue();
        padded.renderedColor = 0x00000001u;
        QCOMPARE(rizuzScoringStimulusIds(padded)[1], QStringLiteral("rizuz-rendered-v1:blue:00000001"));
    }
};

ZYV_QTEST_APPLESS_MAIN(TestRizuzRounds)
#include "tst_rizuz_rounds.moc"
