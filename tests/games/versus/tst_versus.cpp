/*
 * Checks the building of two-choice rounds that ask which reference a Hebrew-numeral prompt stands
 * for, along with the numeral formatter and the scoring policy. Verse items from the shared
 * fixture form small pools, which go through the builder with a seeded generator. The tests then
 * examine the rounds, or the message when no round can be built. Properties that hang on the
 * random draw are repeated over several seeds.
 */
#include "games/versus/versus_game.h"

#include "support/verse_pool_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// A fresh generator on each call makes the rounds depend on the arguments alone. Both the keys of
// the verse texts and the excluded ids are written book:chapter:verse, as in "1:15:16".
VersusRoundSet rounds(const StudyScopePoolResult& pool, unsigned seed, int count = 10,
                      const QHash<QString, QString>& texts = {}, const QSet<QString>& excluded = {})
{
    std::mt19937 random(seed);
    return VersusRoundSet::fromPool(pool, verseBooks(), excluded, texts, count, &random);
}

// An empty result means that rounds were built, which matches none of the expected messages. Only
// the builder's own exception is caught; another type would escape to the test.
QString failure(const StudyScopePoolResult& pool)
{
    try {
        rounds(pool, 1);
    } catch (const VersusRoundBuildException& error) {
        return error.message();
    }
    return QString();
}

// The first message means that no book has two usable verse items. The second comes later, when
// such a book exists but no question can be made from it.
const QString kNoSameBook = QStringLiteral(
    "VERSUS needs at least two verse references from the same book. Broaden Study Scope and try again.");
const QString kNoRounds = QStringLiteral("VERSUS could not build rounds from this Study Scope.");

} // namespace

class TestVersus : public QObject {
    Q_OBJECT

private slots:
    // 15 and 16 are written as 9+6 and 9+7 instead of 10+5 and 10+6, also after a hundred, as 115
    // and 116 show; 119 is regular again. Hundreds above 400 are added up, so 1000 is 400+400+200.
    // Zero and negative numbers have no letters and come out as digits.
    void numerals_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("letters");
        QTest::newRow("1") << 1 << "א";
        QTest::newRow("10") << 10 << "י";
        QTest::newRow("11") << 11 << "יא";
        QTest::newRow("15") << 15 << "טו";
        QTest::newRow("16") << 16 << "טז";
        QTest::newRow("17") << 17 << "יז";
        QTest::newRow("20") << 20 << "כ";
        QTest::newRow("99") << 99 << "צט";
        QTest::newRow("100") << 100 << "ק";
        QTest::newRow("115") << 115 << "קטו";
        QTest::newRow("116") << 116 << "קטז";
        QTest::newRow("119") << 119 << "קיט";
        QTest::newRow("150") << 150 << "קנ";
        QTest::newRow("176") << 176 << "קעו";
        QTest::newRow("400") << 400 << "ת";
        QTest::newRow("500") << 500 << "תק";
        QTest::newRow("1000") << 1000 << "תתר";
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("negative") << -3 << "-3";
    }
    void numerals()
    {
        QFETCH(int, n);
        QFETCH(QString, letters);
        QCOMPARE(HebrewReferenceFormatter::number(n), letters);
    }

    void points()
    {
        const RoundGamePolicy policy = versusRoundPolicy();
        QCOMPARE(policy.study.basePoints, 18);
        QCOMPARE(policy.play.basePoints, 75);
        QCOMPARE(policy.study.wrongPenalty, 4);
        QCOMPARE(policy.play.wrongPenalty, 25);
        // These two times stand on either side of the first step: 249 ms still earns the full 30,
        // 250 ms costs one point.
        QCOMPARE(roundSpeedBonus(policy.play, std::chrono::milliseconds(249)), 30);
        QCOMPARE(roundSpeedBonus(policy.play, std::chrono::milliseconds(250)), 29);
        QCOMPARE(roundSpeedBonus(policy.study, std::chrono::milliseconds(7500)), 0);
        QVERIFY(policy.capture == RoundGamePolicy::Capture::firstTry);
        QVERIFY(policy.reveal == RoundGamePolicy::Reveal::never);
        // A scope that names Greek still gives Hebrew, as the prompts are written in Hebrew
        // numerals.
        QVERIFY(policy.activeLanguages({BiblicalLanguage::greek}, {}) == std::vector{BiblicalLanguage::hebrew});
    }

    void promptsAndIds()
    {
        // Each book has just two verses, so each question has one possible wrong choice: Gen 15:16
        // must meet Gen 3:15 whatever the seed.
        const auto pool = versePool({verseItem(1, 1, 15, 16, "Abram"), verseItem(2, 1, 3, 15, "enmity"),
                                     verseItem(3, 8, 1, 16, "Ruth said"), verseItem(4, 8, 2, 1, "Naomi")});
        // Only this verse has a text in the map. It is trimmed and replaces the item's own
        // "Abram", while Ruth 1:16 below falls back to the text of its item.
        const auto set = rounds(pool, 7, 10, {{"1:15:16", " Abram called his son's name "}});
        QCOMPARE(set.rounds.size(), size_t(4));
        // Rounds come in drawn order, so they are found by id. The pointers lead into set.rounds,
        // which must not change while they are in use.
        QHash<QString, const VersusRound*> byId;
        for (const VersusRound& round : set.rounds)
            byId.insert(round.id, &round);
        const VersusRound& abram = *byId.value("1:15:16");
        QCOMPARE(abram.prompt, QStringLiteral("בְּרֵאשִׁית טו:טז"));
        QCOMPARE(abram.answer, QStringLiteral("Gen 15:16"));
        QCOMPARE(abram.choices.size(), 2);
        QVERIFY(abram.choices.contains(QStringLiteral("Gen 3:15")));
        QCOMPARE(abram.verseText, QStringLiteral("Abram called his son's name"));
        QCOMPARE(abram.contentId(), QStringLiteral("reference:1:15:16"));
        // Without the book's original name the prompt shows its abbreviation.
        QCOMPARE(byId.value("8:1:16")->prompt, QStringLiteral("Ruth א:טז"));
        QCOMPARE(byId.value("8:1:16")->verseText, QStringLiteral("Ruth said"));
        // The unit is the numerals alone: chapter 1 verse 16 of Ruth is that of any other book.
        QCOMPARE(byId.value("8:1:16")->unitId(), QStringLiteral("reference-numerals:1:16"));
        // A copy with only the book changed must keep the same unit, so practice of the numerals
        // 1:16 counts together across books.
        VersusRound other = *byId.value("8:1:16");
        other.reference.bookId = 1;
        QCOMPARE(other.unitId(), byId.value("8:1:16")->unitId());
    }

    // The other choice always lies in the same book and names a different verse.
    void distractorOfTheSameBook()
    {
        // Two books with four verses each give the draw a chance to mix them up, and twenty seeds
        // make such a slip likely to show.
        std::vector<StudyScopePoolItem> items;
        for (int v = 1; v <= 4; ++v) {
            items.push_back(verseItem(v, 1, 1, v, "g"));
            items.push_back(verseItem(10 + v, 2, 3, v, "e"));
        }
        for (unsigned seed = 1; seed <= 20; ++seed)
            for (const VersusRound& round : rounds(versePool(items), seed).rounds) {
                QCOMPARE(round.choices.size(), 2);
                QVERIFY(round.choices[0] != round.choices[1]);
                QVERIFY(round.choices.contains(round.answer));
                // The space after the abbreviation keeps it from matching a longer one that starts
                // with the same letters.
                const QString book = round.reference.bookAbbrev + QLatin1Char(' ');
                QVERIFY(round.choices[0].startsWith(book) && round.choices[1].startsWith(book));
            }
    }

    void oneQuestionPerVerse()
    {
        // The set passed with the pool names the items that may become questions. Both named items
        // are the same verse, so they give one round; verses 2 and 3 can serve only as its wrong
        // choice.
        const auto pool = versePool({verseItem(1, 1, 1, 1, "In"), verseItem(2, 1, 1, 1, "the beginning"),
                                     verseItem(3, 1, 1, 2, "earth"), verseItem(4, 1, 1, 3, "light")},
                                    QSet<QString>{verseItem(1, 1, 1, 1, "").id, verseItem(2, 1, 1, 1, "").id});
        for (unsigned seed = 1; seed <= 10; ++seed) {
            const auto set = rounds(pool, seed);
            QCOMPARE(set.rounds.size(), size_t(1));
            QCOMPARE(set.rounds[0].id, QStringLiteral("1:1:1"));
        }
        // Three verses could give three rounds, but the requested count of 2 is the limit.
        QCOMPARE(rounds(versePool({verseItem(1, 1, 1, 1, "a"), verseItem(2, 1, 1, 2, "b"),
                                   verseItem(3, 1, 1, 3, "c")}),
                        1, 2)
                     .rounds.size(),
                 size_t(2));
        // An excluded verse is neither asked nor offered as a wrong choice. The two left over
        // serve as each other's wrong choice, so two rounds remain.
        const auto excluded = rounds(versePool({verseItem(1, 1, 1, 1, "a"), verseItem(2, 1, 1, 2, "b"),
                                                verseItem(3, 1, 1, 3, "c")}),
                                     1, 10, {}, {"1:1:1"});
        QCOMPARE(excluded.rounds.size(), size_t(2));
        for (const VersusRound& round : excluded.rounds)
            QVERIFY(!round.choices.contains(QStringLiteral("Gen 1:1")));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("no book twice") << "apart" << kNoSameBook;
        QTest::newRow("one verse of a book") << "one verse" << kNoRounds;
        QTest::newRow("no target") << "no target" << kNoRounds;
        QTest::newRow("no text") << "no text" << kNoSameBook;
    }
    void failures()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // "one verse" has two items in book 1, which passes the first check, but they are the same
        // verse and leave no second reference. "no target" has two good verses, neither of them
        // named as a target. In the last case the blank verse is dropped before books are counted,
        // so one remains and the first message comes.
        StudyScopePoolResult pool;
        if (text == "apart")
            pool = versePool({verseItem(1, 1, 1, 1, "a"), verseItem(2, 2, 1, 1, "b"), verseItem(3, 8, 1, 1, "c")});
        else if (text == "one verse")
            pool = versePool({verseItem(1, 1, 1, 1, "a"), verseItem(2, 1, 1, 1, "b"), verseItem(3, 2, 1, 1, "c")});
        else if (text == "no target")
            pool = versePool({verseItem(1, 1, 1, 1, "a"), verseItem(2, 1, 1, 2, "b")}, QSet<QString>{"elsewhere"});
        else
            pool = versePool({verseItem(1, 1, 1, 1, " "), verseItem(2, 1, 1, 2, "b")});
        QCOMPARE(failure(pool), message);
    }
};

ZYV_QTEST_GUILESS_MAIN(TestVersus)
#include "tst_versus.moc"
