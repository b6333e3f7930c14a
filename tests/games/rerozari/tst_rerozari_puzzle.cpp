// The crossword model: answer normalisation, the cells of entries, validation, the seeded
// generator and the moves a screen makes.
#include "games/rerozari/rerozari_game.h"

#include "core/user_data/vocab_deck_records.h"

#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace tst_rerozari_puzzle {

namespace {

// The key goes into the id alone and no source word is set, so the word bank has to find the
// Strong's key inside the id. The language defaults to Hebrew; Greek words must name theirs, since
// the bank for one language leaves out words of another.
StudyScopePoolItem word(const QString& key, const QString& lemma, const QString& gloss,
                        BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    StudyScopePoolItem i;
    i.id = key;
    i.language = language;
    i.prompt = lemma;
    i.answer = gloss;
    return i;
}

// The minimum of 1 lies below the size of the pools built here, so a short pool is judged by the
// crossword's own count of distinct answers. The required keys keep their default; a test of
// scheduled words sets them on the returned pool.
StudyScopePoolResult poolOf(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult pool;
    pool.items = std::move(items);
    pool.minimumItems = 1;
    return pool;
}

// Pointed lemmas as the lexicon writes them.
std::vector<StudyScopePoolItem> hebrewWords()
{
    // Fifteen words with fifteen different answers once the points are gone. goldenGrid pins the
    // layout drawn from this list, so adding, dropping or moving a word here may change the
    // strings and counts expected there.
    return {word("H7965", "שָׁלוֹם", "peace"),    word("H4428", "מֶלֶךְ", "king"),       word("H430", "אֱלֹהִים", "God"),
            word("H776", "אֶרֶץ", "land"),        word("H8064", "שָׁמַיִם", "heavens"),  word("H1004", "בַּיִת", "house"),
            word("H4325", "מַיִם", "water"),      word("H3899", "לֶחֶם", "bread"),      word("H120", "אָדָם", "man"),
            word("H3117", "יוֹם", "day"),         word("H1697", "דָּבָר", "word"),      word("H376", "אִישׁ", "man, husband"),
            word("H3478", "יִשְׂרָאֵל", "Israel"), word("H4872", "מֹשֶׁה", "Moses"),     word("H1980", "הָלַךְ", "to walk")};
}

// Goes through the real word bank, so the tests of the generator get normalised answers without
// points and not the pointed lemmas above.
std::vector<RerozariWord> bankOf(std::vector<StudyScopePoolItem> items)
{
    return RerozariPuzzle::wordBank(poolOf(std::move(items)), BiblicalLanguage::hebrew);
}

// The answer is stored as given, without normalisation, so callers write plain letters. The clue
// is made from the id, which keeps clues distinct.
RerozariEntry entry(const QString& id, const QString& answer, int row, int column, RerozariDirection direction,
                    const QString& key = QString())
{
    RerozariEntry e;
    e.id = id;
    e.clue = id + QStringLiteral(" clue");
    e.answer = answer;
    e.row = row;
    e.column = column;
    e.direction = direction;
    // With no key given the optional stays unset, which is not the same as holding an empty
    // string.
    if (!key.isEmpty())
        e.strongsKey = key;
    return e;
}

// שלום across from (2, 9) leftwards, crossed at its lamed by מלך down from (1, 8); אדם across
// from (5, 9) reaches nothing.
RerozariPuzzle smallGrid()
{
    // Cells count as row * 10 + column. Across takes 29, 28, 27, 26 and down takes 18, 28, 38, so
    // seven letters fill six cells and share 28. The order matters too: "a" comes first, so it has
    // the focus at the start.
    return RerozariPuzzle::fromEntries({entry("a", "שלום", 2, 9, RerozariDirection::across, "H7965"),
                                        entry("d", "מלך", 1, 8, RerozariDirection::down, "H4428")},
                                       QStringLiteral("test"), BiblicalLanguage::hebrew);
}

// One line of text for a grid: answer, start and direction of the entries in their order. Ids and
// clues are left out on purpose, so grids built from different seeds can compare equal; a down
// entry reads like "אדם 7,5 d".
QString layout(const RerozariPuzzle& puzzle)
{
    QStringList rows;
    for (const RerozariEntry& e : puzzle.entries())
        rows << QStringLiteral("%1 %2,%3 %4").arg(e.answer).arg(e.row).arg(e.column)
                    .arg(e.direction == RerozariDirection::across ? "a" : "d");
    return rows.join(QStringLiteral("; "));
}

} // namespace

class TestRerozariPuzzle : public QObject {
    Q_OBJECT
private slots:
    // A slot ending in _data fills the table for the slot of the same name, which Qt Test then
    // runs once per row. Renaming one of a pair without the other cuts the test off from its rows.
    void normalizedAnswer_data();
    void normalizedAnswer();
    void playableItems_data();
    void playableItems();
    void entryIndexes_data();
    void entryIndexes();
    void fromEntriesRejects_data();
    void fromEntriesRejects();
    void cellsFromEntries();
    void wordBankKeepsFirstOfEachAnswer();
    void tooFewWordsFail();
    void goldenGrid();
    void attemptSeedsStepBy7919();
    void everyLaterEntryCrossesAnEarlierOne();
    void placementRejectsWrapsAndTouches();
    void languagesTriedInTurn();
    void scheduledWordMissingBlocksTheDeck();
    void keyboardLetters();
    void selectPlaceHintAdvance();
};

void TestRerozariPuzzle::normalizedAnswer_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");   // "-": no answer
    // Points go, but the final mem stays a final mem. Final and ordinary forms therefore count as
    // different letters, both where entries cross and on the keyboard.
    QTest::newRow("pointed shalom") << "hebrew" << "שָׁלוֹם" << "שלום";
    QTest::newRow("cantillation") << "hebrew" << "בְּרֵאשִׁ֖ית" << "בראשית";
    // A maqaf at the end is dropped, while one between two words, as in the next row, makes the
    // lemma a phrase and leaves no answer.
    QTest::newRow("trailing maqaf") << "hebrew" << "עַל־" << "על";
    QTest::newRow("inner maqaf") << "hebrew" << "בֵּית־אֵל" << "-";
    QTest::newRow("sof pasuq") << "aramaic" << "הָאָֽרֶץ׃" << "הארץ";
    QTest::newRow("a space") << "hebrew" << "בֵּית אֵל" << "-";
    // The joiner U+034F has no shape of its own, yet inside a Hebrew word it is neither dropped
    // nor kept: the lemma gives no answer at all.
    QTest::newRow("grapheme joiner") << "hebrew" << QString::fromUtf8("יְרוּשָׁלַ\u034Fִם") << "-";
    QTest::newRow("padded") << "hebrew" << "  מֶלֶךְ " << "מלך";
    // The final sigma is kept as written, and so are capitals in the rows below: only accents,
    // breathings and iota subscripts are taken off.
    QTest::newRow("logos") << "greek" << "λόγος" << "λογος";
    QTest::newRow("Iesous") << "greek" << "Ἰησοῦς" << "Ιησους";
    QTest::newRow("iota subscript") << "greek" << "ᾷ" << "α";
    QTest::newRow("rough rho") << "greek" << "ῥ" << "ρ";
    QTest::newRow("capital rough rho") << "greek" << "Ῥώμη" << "Ρωμη";
    QTest::newRow("iota with both") << "greek" << "ΐ" << "ι";
    // U+1FBE looks like an iota but is a character of its own, so it has to be folded to the plain
    // letter or it would not match a typed iota.
    QTest::newRow("prosgegrammeni") << "greek" << QString(QChar(0x1FBE)) << "ι";
    // Greek is more lenient than Hebrew here: the comma and the space inside the text are skipped
    // and the letters run together, where the Hebrew row with a space expects no answer.
    QTest::newRow("combining marks and punctuation") << "greek" << QString::fromUtf8("α\u0301β, γ") << "αβγ";
}

void TestRerozariPuzzle::normalizedAnswer()
{
    QFETCH(QString, language);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const std::optional<QString> got = RerozariPuzzle::normalizedAnswer(input, biblicalLanguageFromId(language));
    // A missing answer is turned into "-", which no row expects as real letters, so one string
    // column covers both outcomes.
    QCOMPARE(got.value_or(QStringLiteral("-")), expected);
}

void TestRerozariPuzzle::playableItems_data()
{
    QTest::addColumn<QString>("lemma");
    QTest::addColumn<QString>("gloss");
    QTest::addColumn<bool>("playable");
    // Letters are counted after the points are stripped: the bet with its marks is one letter,
    // below the lower limit of two.
    QTest::newRow("one letter") << "בְּ" << "in" << false;
    QTest::newRow("two letters") << "עַם" << "people" << true;
    // Ten letters just fill a row or column of the ten by ten grid; the eleventh in the next row
    // has no cell to go to.
    QTest::newRow("ten letters") << "אבגדהוזחטי" << "ten" << true;
    QTest::newRow("eleven letters") << "אבגדהוזחטיכ" << "eleven" << false;
    // A gloss of spaces counts as none, since the player would get an empty clue. The lemma itself
    // is fine, so the gloss alone decides this row.
    QTest::newRow("blank gloss") << "מֶלֶךְ" << "  " << false;
    QTest::newRow("joined phrase") << "בֵּית־אֵל" << "Bethel" << false;
}

void TestRerozariPuzzle::playableItems()
{
    QFETCH(QString, lemma);
    QFETCH(QString, gloss);
    QFETCH(bool, playable);
    // Key and language are the same for all rows, so the result hangs on lemma and gloss alone.
    QCOMPARE(RerozariPuzzle::isPlayableItem(word("H1", lemma, gloss)), playable);
}

void TestRerozariPuzzle::entryIndexes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QList<int>>("cells");
    // Hebrew across counts down from 2 * 10 + 9 = 29, Greek across counts up from 20, and down
    // adds ten in either language: 63, 73, 83, 93, the last in the bottom row.
    QTest::newRow("hebrew across") << "hebrew" << 2 << 9 << false << QList<int>{29, 28, 27, 26};
    QTest::newRow("greek across") << "greek" << 2 << 0 << false << QList<int>{20, 21, 22, 23};
    QTest::newRow("down, either language") << "hebrew" << 6 << 3 << true << QList<int>{63, 73, 83, 93};
}

void TestRerozariPuzzle::entryIndexes()
{
    QFETCH(QString, language);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, down);
    QFETCH(QList<int>, cells);
    // The letters are of no account here, only that there are four of them. The entry holds just
    // its direction; which way across runs comes from the language handed to indexes.
    const RerozariEntry e = entry("e", "abcd", row, column, down ? RerozariDirection::down : RerozariDirection::across);
    const std::vector<int> got = e.indexes(biblicalLanguageFromId(language));
    QCOMPARE(QList<int>(got.begin(), got.end()), cells);
}

void TestRerozariPuzzle::fromEntriesRejects_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("second");   // answer row column direction of the entry after שלום/λογος
    QTest::addColumn<QString>("message");
    // The three letters would need rows 8, 9 and 10, and the last row is 9.
    QTest::newRow("down past the bottom") << "hebrew" << "מלך 8 0 d" << RerozariPuzzle::kOutsideGrid;
    // Leftwards from column 2 the fourth letter would land at the right end of row 4.
    QTest::newRow("hebrew across wraps") << "hebrew" << "אדמה 5 2 a" << RerozariPuzzle::kOutsideGrid;
    // The mirror of the Hebrew case: 58 and 59 fit, but the third letter would get index 60, the
    // left end of row 6. The index is still inside the grid, so a check of the range 0 to 99 would
    // miss it.
    QTest::newRow("greek across wraps") << "greek" << "αβγδ 5 8 a" << RerozariPuzzle::kOutsideGrid;
    // Down from (1, 8) the second letter, yod, falls on cell 28, where שלום already has its lamed.
    QTest::newRow("crossing letter differs") << "hebrew" << "מים 1 8 d" << RerozariPuzzle::kCrossingMismatch;
    // The first letter agrees with the lamed on cell 28, so comparing letters there finds nothing
    // wrong; the shared direction is the reason to be given, although the next letter would clash
    // on 27.
    QTest::newRow("same direction shares") << "hebrew" << "לב 2 8 a" << RerozariPuzzle::kSameDirection;
}

void TestRerozariPuzzle::fromEntriesRejects()
{
    QFETCH(QString, language);
    QFETCH(QString, second);
    QFETCH(QString, message);
    const BiblicalLanguage lang = biblicalLanguageFromId(language);
    const QStringList p = second.split(' ');
    // The first entry starts at the side its language reads from, column 9 or column 0, so in both
    // cases it lies in row 2, clear of the entries that test the edges.
    const RerozariEntry first = lang == BiblicalLanguage::greek ? entry("a", "λογος", 2, 0, RerozariDirection::across)
                                                                : entry("a", "שלום", 2, 9, RerozariDirection::across);
    const RerozariEntry next = entry("b", p[0], p[1].toInt(), p[2].toInt(),
                                     p[3] == "d" ? RerozariDirection::down : RerozariDirection::across);
    // fromEntries reports a bad layout by throwing, so reaching QFAIL means the pair was accepted.
    // The message is compared as well, because an entry refused for another reason would otherwise
    // pass.
    try {
        RerozariPuzzle::fromEntries({first, next}, QStringLiteral("x"), lang);
        QFAIL("built");
    } catch (const RerozariPuzzleBuildException& e) {
        QCOMPARE(e.message(), message);
    }
    // The placement test refuses the same entries.
    QVERIFY(!RerozariPuzzle::canPlaceEntry(next, {first}, lang));
}

void TestRerozariPuzzle::cellsFromEntries()
{
    const RerozariPuzzle puzzle = smallGrid();
    // Blocks are cells too, so the list has the full hundred and a grid index can be used directly
    // as a position in it.
    QCOMPARE(int(puzzle.cells().size()), 100);
    QCOMPARE(puzzle.openCellCount(), 6);
    QCOMPARE(puzzle.cells()[28].solution, std::optional<QString>(QStringLiteral("ל")));
    // The ids at a crossing stand in the order in which the entries were given.
    QCOMPARE(puzzle.cells()[28].entryIds, (QStringList{"a", "d"}));
    QCOMPARE(puzzle.cells()[18].entryIds, QStringList{"d"});
    QVERIFY(puzzle.cells()[0].isBlock() && puzzle.cells()[0].entryIds.isEmpty());
    // A new puzzle starts with its first entry in focus and that entry's first letter selected,
    // which for Hebrew across is the rightmost cell, 29.
    QCOMPARE(puzzle.selectedIndex(), std::optional<int>(29));
    QCOMPARE(puzzle.focusEntryId(), std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(puzzle.focusIndexes(), (QSet<int>{29, 28, 27, 26}));
    QVERIFY(!puzzle.isSolved());
}

void TestRerozariPuzzle::wordBankKeepsFirstOfEachAnswer()
{
    // Five items for three answers: the two verbs ברא fall together and the Greek word is not in a
    // Hebrew bank. The other two try the ways to a Strong's key when the id is not a bare one.
    std::vector<StudyScopePoolItem> items = {word("H1254a", "בָּרָא", "to create"), word("H1254b", "בָּרָא", "to fatten"),
                                             word("G3056", "λόγος", "word", BiblicalLanguage::greek),
                                             word("custom:h430-x", "אֱלֹהִים", "God"), word("lemma only", "אִישׁ", "man")};
    VerseWord source;
    source.strongsKey = QStringLiteral(" H376 ");
    items.back().sourceWord = source;
    const std::vector<RerozariWord> bank = bankOf(items);
    QCOMPARE(int(bank.size()), 3);
    QCOMPARE(bank[0].answer, QStringLiteral("ברא"));
    // The first of the two verbs wins, with its own clue and key; the second must not overwrite
    // either.
    QCOMPARE(bank[0].clue, QStringLiteral("to create"));
    QCOMPARE(bank[0].strongsKey, std::optional<QString>(QStringLiteral("H1254a")));
    QCOMPARE(bank[1].strongsKey, std::optional<QString>(QStringLiteral("h430")));   // found inside the key
    QCOMPARE(bank[2].strongsKey, std::optional<QString>(QStringLiteral("H376")));   // the source word's, trimmed
}

void TestRerozariPuzzle::tooFewWordsFail()
{
    // Four items, three answers.
    const StudyScopePoolResult pool = poolOf({word("H1", "שָׁלוֹם", "peace"), word("H2", "שָׁלֹום", "peace again"),
                                              word("H3", "מֶלֶךְ", "king"), word("H4", "אָדָם", "man")});
    // Checks the premise first: the holam sits on another letter in this spelling, but both come
    // out as the same answer. Without that the pool would have four answers and the failure below
    // would prove nothing.
    QVERIFY(RerozariPuzzle::normalizedAnswer("שָׁלֹום", BiblicalLanguage::hebrew) == QStringLiteral("שלום"));
    try {
        RerozariPuzzle::fromPool(pool, BiblicalLanguage::hebrew, 1);
        QFAIL("built");
    } catch (const RerozariPuzzleBuildException& e) {
        QCOMPARE(e.message(), RerozariPuzzle::kTooFewWords);
    }
}

void TestRerozariPuzzle::goldenGrid()
{
    // The generator's draws are ours end to end, so this grid is the same with every compiler and
    // standard library.
    const RerozariPuzzle puzzle = RerozariPuzzle::fromPool(poolOf(hebrewWords()), BiblicalLanguage::hebrew, 20240601);
    // The id carries language and seed, so it can tell apart two grids with the same layout.
    QCOMPARE(puzzle.id(), QStringLiteral("rerozari-scope-hebrew-20240601"));
    QCOMPARE(layout(puzzle), QStringLiteral("אדם 7,5 d; אלהים 9,9 a; איש 7,5 a; ישראל 5,8 d; בית 5,9 a; ארץ 7,9 a; משה 6,3 d; מים 6,3 a"));
    // After the seed come the attempt, counted from 0, the place of the entry, its direction, row
    // and column. The 1 says that this grid came from the second attempt.
    QCOMPARE(puzzle.entries().front().id, QStringLiteral("rerozari-scope-hebrew-20240601-1-0-d-7-5"));
    // The eight answers have 28 letters and the seven entries after the first each share one cell
    // with the grid, which leaves 28 - 7 = 21.
    QCOMPARE(puzzle.openCellCount(), 21);
    // A second build in the same process must come out equal, which would show any state carried
    // over from the first.
    QCOMPARE(RerozariPuzzle::fromPool(poolOf(hebrewWords()), BiblicalLanguage::hebrew, 20240601), puzzle);
    QVERIFY(RerozariPuzzle::fromPool(poolOf(hebrewWords()), BiblicalLanguage::hebrew, 20240602) != puzzle);
}

void TestRerozariPuzzle::attemptSeedsStepBy7919()
{
    // A bank of eight that no attempt fills runs all 160; one that the second attempt fills shows
    // the attempt seeds: seed + 7919 replays it as its own first attempt.
    const std::vector<RerozariWord> bank = bankOf(hebrewWords());
    // Looks for the first seed whose grid needed more than one attempt and checks that one; seeds
    // that succeed at once say nothing about the step and are passed over.
    for (int64_t seed = 1; seed < 400; ++seed) {
        RerozariPuzzle::GenerationStats stats;
        const RerozariPuzzle puzzle = RerozariPuzzle::generated(bank, BiblicalLanguage::hebrew, seed, &stats);
        if (stats.attempts < 2)
            continue;
        // The statistics count attempts from 1, the ids and the seed step from 0. With two
        // attempts this gives 1, and the replay starts from seed + 7919.
        const int attempt = stats.attempts - 1;
        QVERIFY(puzzle.entries().front().id.startsWith(QStringLiteral("rerozari-scope-hebrew-%1-%2-0-").arg(seed).arg(attempt)));
        RerozariPuzzle::GenerationStats replay;
        const RerozariPuzzle again =
            RerozariPuzzle::generated(bank, BiblicalLanguage::hebrew, seed + 7919 * int64_t(attempt), &replay);
        QCOMPARE(replay.attempts, 1);
        // Only the layouts can agree. The ids differ, since the first grid names its seed and
        // attempt 1 and the replay names the later seed and attempt 0.
        QCOMPARE(layout(again), layout(puzzle));
        return;
    }
    // Reached when no seed in the range needed a second attempt. It fails then, so the test cannot
    // pass without having compared anything.
    QFAIL("no seed needed a second attempt");
}

void TestRerozariPuzzle::everyLaterEntryCrossesAnEarlierOne()
{
    const std::vector<RerozariWord> bank = bankOf(hebrewWords());
    for (int64_t seed = 100; seed < 120; ++seed) {
        const RerozariPuzzle puzzle = RerozariPuzzle::generated(bank, BiblicalLanguage::hebrew, seed);
        QVERIFY(puzzle.entries().size() >= 4);
        std::vector<RerozariEntry> earlier;
        for (const RerozariEntry& e : puzzle.entries()) {
            // Replays the grid in the order of its entries: an entry has to be placeable with just
            // the ones before it on the board, whatever was added later.
            QVERIFY2(RerozariPuzzle::canPlaceEntry(e, earlier, BiblicalLanguage::hebrew), qPrintable(e.id));
            if (!earlier.empty()) {
                const std::vector<int> cells = e.indexes(BiblicalLanguage::hebrew);
                // Looks at the finished grid, where the partner at the crossing may also be a
                // later entry. That it crosses an earlier one follows from canPlaceEntry above,
                // which refuses an entry without a crossing once others are placed.
                QVERIFY(std::any_of(cells.begin(), cells.end(),
                                    [&](int c) { return puzzle.cells()[size_t(c)].entryIds.size() == 2; }));
            }
            earlier.push_back(e);
        }
        for (const RerozariCell& cell : puzzle.cells())
            if (cell.entryIds.size() == 2)
                QVERIFY(puzzle.entryById(cell.entryIds[0])->direction != puzzle.entryById(cell.entryIds[1])->direction);
    }
}

void TestRerozariPuzzle::placementRejectsWrapsAndTouches()
{
    const std::vector<RerozariEntry> placed = {entry("a", "שלום", 2, 9, RerozariDirection::across)};
    // Tries one entry against שלום alone, which lies in row 2 from column 9 to column 6.
    const auto can = [&](const QString& answer, int row, int column, RerozariDirection d) {
        return RerozariPuzzle::canPlaceEntry(entry("n", answer, row, column, d), placed, BiblicalLanguage::hebrew);
    };
    QVERIFY(can("מלך", 1, 8, RerozariDirection::down));          // crosses at the lamed
    QVERIFY(!can("מים", 1, 8, RerozariDirection::down));         // mem over lamed
    // Cells 35, 45 and 55 neither overlap nor touch the placed word, whose last letter is at 26,
    // so the lack of a crossing is the one reason to refuse.
    QVERIFY(!can("בית", 3, 5, RerozariDirection::down));         // no crossing
    QVERIFY(!can("שלום", 0, 6, RerozariDirection::down));        // the same answer again
    QVERIFY(!can("ילד", 1, 5, RerozariDirection::down));         // beside the final mem, no crossing
    QVERIFY(!can("אלף", 1, 9, RerozariDirection::across));       // alongside, in the row above
    // The first entry needs no crossing but must stay in its row.
    QVERIFY(RerozariPuzzle::canPlaceEntry(entry("n", "אדמה", 5, 3, RerozariDirection::across), {},
                                          BiblicalLanguage::hebrew));
    // One column further right the word took 53 to 50 and ended at the edge; from here its last
    // letter would fall on 49, in the row above.
    QVERIFY(!RerozariPuzzle::canPlaceEntry(entry("n", "אדמה", 5, 2, RerozariDirection::across), {},
                                           BiblicalLanguage::hebrew));
}

void TestRerozariPuzzle::languagesTriedInTurn()
{
    // Two Hebrew words are too few for a grid, so whichever language is tried first, the eight
    // Greek words added below have to carry it.
    std::vector<StudyScopePoolItem> items = {word("H1", "שָׁלוֹם", "peace"), word("H2", "מֶלֶךְ", "king")};
    for (const auto& [key, lemma, gloss] : std::vector<std::tuple<QString, QString, QString>>{
             {"G3056", "λόγος", "word"}, {"G2316", "θεός", "God"}, {"G2962", "κύριος", "lord"},
             {"G444", "ἄνθρωπος", "man"}, {"G3772", "οὐρανός", "heaven"}, {"G1093", "γῆ", "earth"},
             {"G2424", "Ἰησοῦς", "Jesus"}, {"G5547", "Χριστός", "Christ"}})
        items.push_back(word(key, lemma, gloss, BiblicalLanguage::greek));
    for (int64_t seed = 0; seed < 6; ++seed) {
        const RerozariPuzzle puzzle = RerozariPuzzle::fromAvailableLanguages(poolOf(items), seed);
        QCOMPARE(puzzle.language(), BiblicalLanguage::greek);
        QVERIFY(puzzle.id().startsWith(QStringLiteral("rerozari-scope-greek-")));
    }
    try {
        // Two Hebrew words and one Greek: no language has enough. The message then speaks of the
        // languages together, unlike the one fromPool gives for a single language.
        RerozariPuzzle::fromAvailableLanguages(poolOf({items[0], items[1], items[2]}), 3);
        QFAIL("built");
    } catch (const RerozariPuzzleBuildException& e) {
        QCOMPARE(e.message(), RerozariPuzzle::kNoLanguage);
    }
}

void TestRerozariPuzzle::scheduledWordMissingBlocksTheDeck()
{
    // A word that shares no letter with the others never crosses them: scheduled, it blocks the build.
    StudyScopePoolResult pool = poolOf(hebrewWords());
    pool.items.push_back(word("H6", "צץ", "blossom"));
    // Marks the added word as one the grid must hold. A build that leaves it out throws
    // VocabDeckPlanBlocked with the missing keys, a type of its own beside the usual build
    // exception, so a caller has to catch both.
    pool.requiredTargetKeys = QStringList{QStringLiteral("H6")};
    try {
        RerozariPuzzle::fromPool(pool, BiblicalLanguage::hebrew, 5);
        QFAIL("built");
    } catch (const VocabDeckPlanBlocked& e) {
        QCOMPARE(e.blockedKeys(), QStringList{QStringLiteral("H6")});
    }
}

void TestRerozariPuzzle::keyboardLetters()
{
    // A ten-letter focus in a grid of more letters: its ten distinct letters are all offered.
    const RerozariPuzzle ten = RerozariPuzzle::fromEntries(
        {entry("t", "אבגדהוזחטי", 0, 9, RerozariDirection::across), entry("c", "אכל", 0, 9, RerozariDirection::down)},
        QStringLiteral("t"), BiblicalLanguage::hebrew);
    const QStringList tenKeys = ten.keyboardLetters();
    // The grid has twelve different letters, the ten of the focus and the kaf and lamed of the
    // other entry. The focus uses up all ten keys, so those two are left out.
    QCOMPARE(tenKeys.size(), 10);
    for (const QString& letter : RerozariPuzzle::characters(QStringLiteral("אבגדהוזחטי")))
        QVERIFY(tenKeys.contains(letter));
    // A four-letter focus in a grid of six distinct letters offers all six, in code order.
    const RerozariPuzzle four = smallGrid();
    // The final kaf and final mem have keys of their own beside the lamed and the mem, and in code
    // order each final form comes before its ordinary one.
    QCOMPARE(four.keyboardLetters(), (QStringList{"ו", "ך", "ל", "ם", "מ", "ש"}));
    // No entries is a valid layout and not an error: it gives a grid without selection or keys,
    // and callers must be ready for the empty optional.
    const RerozariPuzzle none = RerozariPuzzle::fromEntries({}, QStringLiteral("e"), BiblicalLanguage::hebrew);
    QVERIFY(none.keyboardLetters().isEmpty());
    QVERIFY(!none.selectedIndex());
}

void TestRerozariPuzzle::selectPlaceHintAdvance()
{
    const RerozariPuzzle start = smallGrid();
    // A block changes nothing; the crossing cell switches to the other entry and back.
    QCOMPARE(start.selectCell(0), start);
    // Moves return a new puzzle and leave the old one as it was, so start can be used again for
    // the next case. Cell 28 is in both entries, and choosing it takes the focus from "a" to "d".
    const RerozariPuzzle crossed = start.selectCell(28);
    QCOMPARE(crossed.focusEntryId(), std::optional<QString>(QStringLiteral("d")));
    QCOMPARE(crossed.selectCell(28).focusEntryId(), std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(start.selectCell(18).focusEntryId(), std::optional<QString>(QStringLiteral("d")));

    // A letter moves on to the next unsolved cell of the entry, skipping solved ones.
    RerozariPuzzle p = start.placeLetter(QStringLiteral("ש"));
    QCOMPARE(p.selectedIndex(), std::optional<int>(28));
    // Cell 28 is still open, but the search goes forward from 27 and so reaches 26, not the gap
    // behind it.
    p = p.selectCell(27).placeLetter(QStringLiteral("ו"));   // focus stays on "a" (27 is its own)
    QCOMPARE(p.focusEntryId(), std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(p.selectedIndex(), std::optional<int>(26));
    p = p.placeLetter(QStringLiteral("ם"));
    // Nothing after the last cell: the first entry with an open cell, from its first open cell.
    QCOMPARE(p.selectedIndex(), std::optional<int>(28));
    // Solved are 29, 27 and 26; 28 was passed over and is the gap the hint below fills.
    QCOMPARE(p.solvedCellCount(), 3);

    // A hint fills the first open cell of the focus and selects it; the screen then advances.
    const RerozariPuzzle hinted = p.hint();
    QCOMPARE(hinted.cells()[28].value, std::optional<QString>(QStringLiteral("ל")));
    QCOMPARE(hinted.selectedIndex(), std::optional<int>(28));
    QVERIFY(hinted.isEntrySolved(*hinted.entryById("a")));
    // The hint left the selection on the cell it filled, so moving on is a step of its own. Cell
    // 28 also belongs to "d" and is solved there too, which leaves 18 and 38 open, and 18 comes
    // first.
    const RerozariPuzzle advanced = hinted.advanceFocus();
    QCOMPARE(advanced.focusEntryId(), std::optional<QString>(QStringLiteral("d")));
    QCOMPARE(advanced.selectedIndex(), std::optional<int>(18));

    // On a solved entry a hint re-reveals the selected cell and changes nothing else.
    const RerozariPuzzle solvedFocus = hinted.selectCell(27);
    QCOMPARE(solvedFocus.hint(), solvedFocus);

    // The mem goes to 18; the selection then skips the solved 28 and stands on 38, where the final
    // kaf belongs.
    RerozariPuzzle done = advanced.placeLetter(QStringLiteral("מ")).placeLetter(QStringLiteral("ך"));
    QVERIFY(done.isSolved());
    // With no open cell left there is nowhere to go, and the puzzle comes back unchanged.
    QCOMPARE(done.advanceFocus(), done);
    QCOMPARE(done.solvedCellCount(), done.openCellCount());
}

ZYV_QTEST_GUILESS_MAIN(TestRerozariPuzzle)
} // namespace tst_rerozari_puzzle
#include "tst_rerozari_puzzle.moc"
