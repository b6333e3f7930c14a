/*
 * Checks the path from corpus words to a playable round, without any screen. Small hand-made word
 * lists go through VevadivPassage::fromVerseWords, which orders, filters and labels them as
 * tokens. VevadivPuzzle::fromPassage then turns the tokens into rounds of blanks and tiles, and
 * VevadivRoundState plays one round. The token index ties the stages together: blanks and tiles
 * both refer to a word by its position in the passage. The table-driven tests carry whole word
 * lists or sizes per row, so a new case is usually just a new row.
 */
#include "games/vevadiv/vevadiv_game.h"
#include "models/book.h"
#include "models/verse_word.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>
#include <set>

using namespace zyv;

namespace {

// The defaults suit Hebrew rows: no English fragment, and book 1, the one book that books() knows.
// A word left without a fragment yields no token when the passage is shown in English.
VerseWord word(int chapter, int verse, int wordNum, const QString& original,
               std::optional<QString> english = std::nullopt, int bookId = 1)
{
    VerseWord w;
    w.bookId = bookId;
    w.chapter = chapter;
    w.verse = verse;
    w.wordNum = wordNum;
    w.originalWord = original;
    w.webFragment = std::move(english);
    return w;
}

// Holds Genesis only, so a word with any other book id exercises the label's fallback to the bare
// number.
std::vector<Book> books()
{
    Book genesis;
    genesis.bookId = 1;
    genesis.corpusId = 1;
    genesis.nameEn = QStringLiteral("Genesis");
    genesis.abbrev = QStringLiteral("Gen");
    return {genesis};
}

// Builds n words, ten to a verse: i = 9 lands on 1:10 and i = 10 on 2:1 of the same chapter. The
// texts w0, w1 and so on all differ, so a tile can match no blank but its own; tests of repeated
// words need their own list.
VevadivPassage passageOf(int n)
{
    std::vector<VerseWord> words;
    for (int i = 0; i < n; ++i)
        words.push_back(word(1, 1 + i / 10, 1 + i % 10, QStringLiteral("w%1").arg(i)));
    return VevadivPassage::fromVerseWords(books(), VevadivDisplayLanguage::hebrew, words);
}

QStringList tokenTexts(const VevadivPassage& passage)
{
    QStringList out;
    for (const VevadivToken& token : passage.tokens)
        out << token.text;
    return out;
}

// Returns an empty string when nothing is thrown, so a build that wrongly succeeds fails the
// comparison with the expected message. Other exception types are not caught and reach the test
// runner.
QString failureOf(const std::function<void()>& build)
{
    try {
        build();
    } catch (const VevadivBuildException& error) {
        return error.message();
    }
    return QString();
}

} // namespace

// Qt Test calls each _data slot first and then runs its partner once per row. The class is
// declared in a .cpp file, so the moc output has to be included at the end.
class TestVevadivModel : public QObject {
    Q_OBJECT
private slots:
    void wordsSortedAcrossChapters();
    void tokenText_data();
    void tokenText();
    void tooFewWords_data();
    void tooFewWords();
    void roundSizes_data();
    void roundSizes();
    void twoTilesOfOneWord();
    void wrongAndCompleteChangeNothing();
};

// The order expected is chapter, verse, then word number, compared as numbers: 1:2 comes before
// 1:10, and both come before 2:1, whose words 1 and 2 give c and d.
void TestVevadivModel::wordsSortedAcrossChapters()
{
    // A chapter collected verse by verse, arriving out of order.
    const std::vector<VerseWord> words = {word(2, 1, 2, QStringLiteral("d")), word(1, 10, 1, QStringLiteral("b")),
                                          word(1, 2, 3, QStringLiteral("a")), word(2, 1, 1, QStringLiteral("c"))};
    const VevadivPassage passage = VevadivPassage::fromVerseWords(books(), VevadivDisplayLanguage::hebrew, words);
    QCOMPARE(tokenTexts(passage), (QStringList{"a", "b", "c", "d"}));
    // Indexes are positions after sorting, not in the input: "d" arrives first and still gets
    // index 3.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(passage.tokens[size_t(i)].index, i);
    QCOMPARE(passage.chapter, 1);
    QCOMPARE(passage.verse, 2);
    QCOMPARE(passage.label, QStringLiteral("Gen 1:2-1"));   // first and last verse numbers as they fall
}

void TestVevadivModel::tokenText_data()
{
    QTest::addColumn<std::vector<VerseWord>>("words");
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts");
    // Expected width of each blank: the token's length with a minimum of 3. Spaces and punctuation
    // inside a fragment count, so "In the beginning," gives 17.
    QTest::addColumn<QList<int>>("blankLengths");
    QTest::addColumn<QString>("label");

    const QString tetragram = QStringLiteral("\U00010900\U00010901\U00010902\U00010903");   // four letters outside the BMP
    // The first word is trimmed to two letters and then raised to 3. The third counts its vowel
    // points, three letters plus three marks making 6. The last is eight UTF-16 units but four
    // code points, and 4 is expected, so QString::size() would be the wrong measure.
    QTest::newRow("lengths") << std::vector<VerseWord>{word(1, 1, 1, QStringLiteral(" אב ")),
                                                       word(1, 1, 2, QStringLiteral("א")),
                                                       word(1, 1, 3, QStringLiteral("בָּרָא")),
                                                       word(1, 1, 4, tetragram)}
                             << int(VevadivDisplayLanguage::hebrew)
                             << QStringList{"אב", "א", "בָּרָא", tetragram} << QList<int>{3, 3, 6, 4}
                             << QStringLiteral("Gen 1:1");
    // A missing fragment and one of spaces alone both drop their word, leaving three tokens out of
    // five words. The label still spans both verses because "beginning" comes from verse 2.
    QTest::newRow("english without fragment")
        << std::vector<VerseWord>{word(1, 1, 1, "a", QStringLiteral("In")), word(1, 1, 2, "b", std::nullopt),
                                  word(1, 1, 3, "c", QStringLiteral("  ")), word(1, 1, 4, "d", QStringLiteral("the")),
                                  word(1, 2, 1, "e", QStringLiteral("beginning"))}
        << int(VevadivDisplayLanguage::english) << QStringList{"In", "the", "beginning"} << QList<int>{3, 3, 9}
        << QStringLiteral("Gen 1:1-2");
    // Genesis 1:1 as the corpus gives it: a run rendered together repeats on each of its words.
    QTest::newRow("english run repeated")
        << std::vector<VerseWord>{word(1, 1, 1, "a", QStringLiteral("In the beginning,")),
                                  word(1, 1, 2, "b", QStringLiteral("God created")),
                                  word(1, 1, 3, "c", QStringLiteral("God created")),
                                  word(1, 1, 4, "d", QStringLiteral("the")), word(1, 1, 5, "e", QStringLiteral("heavens")),
                                  word(1, 1, 6, "f", QStringLiteral("and the")),
                                  word(1, 1, 7, "g", QStringLiteral("earth.")),
                                  // A new verse may open with the fragment that closed the last one.
                                  word(1, 2, 1, "h", QStringLiteral("earth."))}
        << int(VevadivDisplayLanguage::english)
        << QStringList{"In the beginning,", "God created", "the", "heavens", "and the", "earth.", "earth."}
        << QList<int>{17, 11, 3, 7, 7, 6, 6} << QStringLiteral("Gen 1:1-2");
    // Book 77 is not in books(), so the label starts with the id instead of an abbreviation.
    QTest::newRow("unknown book") << std::vector<VerseWord>{word(1, 4, 1, "a", {}, 77), word(1, 4, 2, "b", {}, 77),
                                                            word(1, 4, 3, "c", {}, 77)}
                                  << int(VevadivDisplayLanguage::greek) << QStringList{"a", "b", "c"}
                                  << QList<int>{3, 3, 3} << QStringLiteral("77 1:4");
}

void TestVevadivModel::tokenText()
{
    QFETCH(std::vector<VerseWord>, words);
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, blankLengths);
    QFETCH(QString, label);
    // The language is stored in the table as an int and cast back to the enum here.
    const VevadivPassage passage =
        VevadivPassage::fromVerseWords(books(), VevadivDisplayLanguage(language), words);
    QCOMPARE(tokenTexts(passage), texts);
    QList<int> lengths;
    for (const VevadivToken& token : passage.tokens)
        lengths << token.blankLength;
    QCOMPARE(lengths, blankLengths);
    // Indexes must run without gaps even where words were dropped: in the row without fragments,
    // "the" is the fourth word but token 1.
    for (size_t i = 0; i < passage.tokens.size(); ++i)
        QCOMPARE(passage.tokens[i].index, int(i));
    QCOMPARE(passage.label, label);
}

// Two different messages are expected. One is for fewer than three words given; the other is for
// enough words given but fewer than three tokens left after filtering.
void TestVevadivModel::tooFewWords_data()
{
    QTest::addColumn<std::vector<VerseWord>>("words");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("two words") << std::vector<VerseWord>{word(1, 1, 1, "a"), word(1, 1, 2, "b")}
                               << int(VevadivDisplayLanguage::hebrew)
                               << QStringLiteral("VEVADIV needs at least three words in the selected passage.");
    // Three words pass the first count, then the blank one is dropped and two tokens remain.
    QTest::newRow("one blank original") << std::vector<VerseWord>{word(1, 1, 1, "a"), word(1, 1, 2, " "), word(1, 1, 3, "c")}
                                        << int(VevadivDisplayLanguage::hebrew)
                                        << QStringLiteral("VEVADIV could not find enough displayable words in this passage.");
    // The repeated fragment becomes one token, so three words shrink to "Jesus wept." and "x".
    QTest::newRow("english run of two") << std::vector<VerseWord>{word(1, 1, 1, "a", QStringLiteral("Jesus wept.")),
                                                                  word(1, 1, 2, "b", QStringLiteral("Jesus wept.")),
                                                                  word(1, 1, 3, "c", QStringLiteral("x"))}
                                        << int(VevadivDisplayLanguage::english)
                                        << QStringLiteral("VEVADIV could not find enough displayable words in this passage.");
}

void TestVevadivModel::tooFewWords()
{
    QFETCH(std::vector<VerseWord>, words);
    QFETCH(int, language);
    QFETCH(QString, message);
    QCOMPARE(failureOf([&] { VevadivPassage::fromVerseWords(books(), VevadivDisplayLanguage(language), words); }),
             message);
    // fromVerseWords refuses two words, so a valid passage of three is built and then cut. This
    // reaches the separate length check in fromPassage.
    VevadivPassage two = passageOf(3);
    two.tokens.pop_back();
    QCOMPARE(failureOf([&] { VevadivPuzzle::fromPassage(two); }),
             QStringLiteral("VEVADIV needs at least three words in the selected passage."));
}

// The rows fit a step of one fifth of the tokens, rounded up, with the last round cut to the
// total. For 7 tokens the step is 2, giving 2, 4, 6 and then 7; for 12 it is 3, giving four rounds
// rather than five.
void TestVevadivModel::roundSizes_data()
{
    QTest::addColumn<int>("tokens");
    QTest::addColumn<QList<int>>("blanks");
    QTest::newRow("3") << 3 << QList<int>{1, 2, 3};
    QTest::newRow("4") << 4 << QList<int>{1, 2, 3, 4};
    QTest::newRow("5") << 5 << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("6") << 6 << QList<int>{2, 4, 6};
    QTest::newRow("7") << 7 << QList<int>{2, 4, 6, 7};
    QTest::newRow("10") << 10 << QList<int>{2, 4, 6, 8, 10};
    QTest::newRow("12") << 12 << QList<int>{3, 6, 9, 12};
    QTest::newRow("160") << 160 << QList<int>{32, 64, 96, 128, 160};
}

void TestVevadivModel::roundSizes()
{
    QFETCH(int, tokens);
    QFETCH(QList<int>, blanks);
    const VevadivPuzzle puzzle = VevadivPuzzle::fromPassage(passageOf(tokens), 7);
    QList<int> sizes;
    std::set<int> previous;
    for (const VevadivRound& round : puzzle.rounds) {
        sizes << int(round.blanks.size());
        const std::set<int> hidden(round.blanks.begin(), round.blanks.end());
        // Equal sizes of the set and the list prove that no token is blanked twice.
        QCOMPARE(hidden.size(), round.blanks.size());
        // Rounds only add blanks: a word hidden once stays hidden. std::includes needs sorted
        // ranges, which is why it compares the sets and not round.blanks. The first round passes
        // against an empty set.
        QVERIFY(std::includes(hidden.begin(), hidden.end(), previous.begin(), previous.end()));
        previous = hidden;
        // One tile per blank, its id the round's size and its index, carrying that token's word.
        QCOMPARE(round.tiles.size(), round.blanks.size());
        std::set<int> tiled;
        for (const VevadivTile& tile : round.tiles) {
            QCOMPARE(tile.id, QStringLiteral("%1:%2").arg(round.blanks.size()).arg(tile.tokenIndex));
            QCOMPARE(tile.text, puzzle.passage.tokens[size_t(tile.tokenIndex)].text);
            tiled.insert(tile.tokenIndex);
        }
        // With the equal counts checked above, equal sets mean each blank has exactly one tile.
        QCOMPARE(tiled, hidden);
    }
    QCOMPARE(sizes, blanks);
    // After the loop this is the last round's set, so the final round must hide the whole passage.
    QCOMPARE(int(previous.size()), tokens);
}

void TestVevadivModel::twoTilesOfOneWord()
{
    const VevadivPassage passage = VevadivPassage::fromVerseWords(
        books(), VevadivDisplayLanguage::hebrew,
        {word(1, 1, 1, QStringLiteral("the")), word(1, 1, 2, QStringLiteral("x")), word(1, 1, 3, QStringLiteral("the"))});
    VevadivRound round;
    // Given out of order on purpose: blankOrder() must return reading order, 0 before 2, whatever
    // order the round lists.
    round.blanks = {2, 0};
    round.tiles = {{"2:2", 2, "the"}, {"2:0", 0, "the"}};
    VevadivRoundState state(round);
    QCOMPARE(state.blankOrder(), (std::vector<int>{0, 2}));
    QCOMPARE(state.nextBlankIndex(), std::optional<int>(0));
    // The later blank's tile fills the earlier blank; the other one is left for the later blank.
    QVERIFY(state.isCorrectTile(round.tiles[0]));
    QVERIFY(state.placeTile(round.tiles[0]));
    QCOMPARE(state.tiles(), (std::vector<VevadivTile>{round.tiles[1]}));
    QVERIFY(!state.placeTile(round.tiles[0]));   // already placed: no longer in the bank
    QVERIFY(state.placeTile(round.tiles[1]));
    QVERIFY(state.complete());
    QVERIFY(state.tiles().empty());
    // Blanks are recorded, not the tokens the tiles came from: tile 2 went into blank 0 and tile 0
    // into blank 2, so tile indexes in tapping order would read 2, 0.
    QCOMPARE(state.filled(), (std::vector<int>{0, 2}));
    QCOMPARE(passage.tokens.size(), size_t(3));
}

void TestVevadivModel::wrongAndCompleteChangeNothing()
{
    const VevadivPuzzle puzzle = VevadivPuzzle::fromPassage(passageOf(3), 1);
    // The last round of three tokens hides all three, so the first blank is token 0.
    VevadivRoundState state(puzzle.rounds.back());
    const int first = *state.nextBlankIndex();
    QCOMPARE(first, 0);
    // Returns a copy, since placeTile takes the tile out of the bank that the iterator points
    // into. The index must still be in the bank, as the search result is dereferenced unchecked.
    const auto tileFor = [&](int index) {
        return *std::find_if(state.tiles().begin(), state.tiles().end(),
                             [&](const VevadivTile& t) { return t.tokenIndex == index; });
    };
    // Blank 0 wants "w0" and this tile says "w2". A refused tile must leave both the bank and the
    // filled list as they were.
    QVERIFY(!state.placeTile(tileFor(2)));
    QCOMPARE(state.tiles().size(), size_t(3));
    QVERIFY(state.filled().empty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(state.placeTile(tileFor(i)));
    QVERIFY(state.complete());
    // With no blank left, no tile counts as correct. The tiles come from the puzzle's own round
    // because the state's bank is empty by now.
    QVERIFY(!state.isCorrectTile(puzzle.rounds.back().tiles.front()));
    QVERIFY(!state.placeTile(puzzle.rounds.back().tiles.front()));
}

ZYV_QTEST_GUILESS_MAIN(TestVevadivModel)
#include "tst_vevadiv_model.moc"
