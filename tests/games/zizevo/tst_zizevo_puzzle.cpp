// The letter sudoku: the seeded generator, ratings, and the moves that place, erase, mark and hint.
#include "games/zizevo/zizevo_game.h"

#include "features/play/rounds/seeded_draw.h"

#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

// Tests the letter sudoku as a value: a puzzle is built from a number of givens and a seed, and
// each move returns a new puzzle and leaves the old one as it was. That lets the tests keep
// earlier boards and compare whole puzzles for equality. The helpers here turn a board into text,
// check the sudoku rule on that text and pick empty cells for the move tests. Seeds are fixed
// throughout, so a failure repeats on each run.
QString solutionText(const ZizevoPuzzle& puzzle)
{
    QString out;
    for (const ZizevoCell& cell : puzzle.cells())
        out += QString::number(cell.solution);
    return out;
}

// One character for each cell in board order, nine to a row, with # for a given, so a change in
// which cells are dug out shows up even when the solution stays the same.
QString givenMask(const ZizevoPuzzle& puzzle)
{
    QString out;
    for (const ZizevoCell& cell : puzzle.cells())
        out += cell.given ? QLatin1Char('#') : QLatin1Char('.');
    return out;
}

// Walks 27 units of nine cells: 0 to 8 are rows, 9 to 17 columns and 18 to 26 boxes. A unit passes
// when its nine characters all differ. The text must hold 81 characters, as it is indexed without
// a check.
bool validGrid(const QString& digits)
{
    for (int unit = 0; unit < 27; ++unit) {
        QSet<QChar> seen;
        for (int k = 0; k < 9; ++k) {
            int i = 0;
            if (unit < 9)
                i = unit * 9 + k;
            else if (unit < 18)
                i = k * 9 + (unit - 9);
            else {
                // The first part finds the row and the rest the column. Unit 22 is box 4, the
                // centre one; its cell k = 5 lies in row 3 + 1 = 4 and column 3 + 2 = 5, so i = 4
                // * 9 + 5 = 41.
                const int box = unit - 18;
                i = (box / 3 * 3 + k / 3) * 9 + box % 3 * 3 + k % 3;
            }
            seen.insert(digits[i]);
        }
        if (seen.size() != 9)
            return false;
    }
    return true;
}

// The first empty cell and a peer and a non-peer of it that are empty too.
struct Three {
    // -1 means not found yet; 0 is a real cell.
    int cell = -1, peer = -1, other = -1;
};

// One pass in index order, so the peer and the other cell are judged against the first empty cell.
// With 30 givens 50 empty cells remain after the first, and a cell has only 20 peers, so a
// non-peer is sure to turn up. The callers use the indexes without checking for -1.
Three emptyCells(const ZizevoPuzzle& puzzle)
{
    Three t;
    for (const ZizevoCell& c : puzzle.cells()) {
        if (c.given)
            continue;
        if (t.cell < 0)
            t.cell = c.index;
        else if (t.peer < 0 && ZizevoPuzzle::arePeers(t.cell, c.index))
            t.peer = c.index;
        else if (t.other < 0 && !ZizevoPuzzle::arePeers(t.cell, c.index))
            t.other = c.index;
    }
    return t;
}

} // namespace

class TestZizevoPuzzle : public QObject {
    Q_OBJECT
private slots:
    void goldenPuzzle();
    void givensBounds_data();
    void givensBounds();
    void everySolutionValid();
    void ratings_data();
    void ratings();
    void placeAndErase();
    void candidates();
    void conflicts();
    void hint();
    void candidateComplete();
    void seededDrawIsOurs();
};

void TestZizevoPuzzle::goldenPuzzle()
{
    const ZizevoPuzzle puzzle = ZizevoPuzzle::generated(36, 123456);
    // The id has the seed first and the givens second, the reverse of the argument order.
    QCOMPARE(puzzle.id(), QStringLiteral("zizevo-123456-36"));
    // The solution and the mask are pinned in full: a change in the order or number of the
    // generator's draws would give another board for the same seed, and this is where it shows.
    QCOMPARE(solutionText(puzzle), QStringLiteral("123897456465132897879456132651283749794615283238749615387964521946521378512378964"));
    QCOMPARE(givenMask(puzzle), QStringLiteral("#...#.#....####..##.#.#.###.##.#..#.##.#..#.#.#.##..#.#.#.#..#....##.....#..#.#.."));
    QCOMPARE(ZizevoPuzzle::generated(36, 123456), puzzle);
    QVERIFY(solutionText(ZizevoPuzzle::generated(36, 123457)) != solutionText(puzzle));
}

void TestZizevoPuzzle::givensBounds_data()
{
    QTest::addColumn<int>("givens");
    QTest::addColumn<bool>("builds");
    // Both limits are inclusive: 17 and 81 build, while 16 and 82 just outside them are refused.
    QTest::newRow("16") << 16 << false;
    QTest::newRow("17") << 17 << true;
    QTest::newRow("81") << 81 << true;
    QTest::newRow("82") << 82 << false;
}

void TestZizevoPuzzle::givensBounds()
{
    QFETCH(int, givens);
    QFETCH(bool, builds);
    try {
        const ZizevoPuzzle puzzle = ZizevoPuzzle::generated(givens, 7);
        // Reached only when the build did not throw, so the two opposite checks of builds, here
        // and in the catch, cover both outcomes.
        QVERIFY(builds);
        QCOMPARE(int(std::count_if(puzzle.cells().begin(), puzzle.cells().end(),
                                   [](const ZizevoCell& c) { return c.given; })),
                 givens);
        // With all 81 cells given nothing is left to place, so the puzzle is complete from the
        // start.
        QCOMPARE(puzzle.isComplete(), givens == 81);
    } catch (const ZizevoPuzzleBuildException& e) {
        QVERIFY(!builds);
        QCOMPARE(e.message(), QStringLiteral("ZIZEVO needs between 17 and 81 givens for a valid puzzle."));
    }
}

void TestZizevoPuzzle::everySolutionValid()
{
    for (int64_t seed = 0; seed < 50; ++seed) {
        // The factor spreads the 50 seeds from 0 to 5131721 instead of testing only neighbouring
        // ones.
        const ZizevoPuzzle puzzle = ZizevoPuzzle::generated(24, seed * 104729);
        QVERIFY(validGrid(solutionText(puzzle)));
        for (const ZizevoCell& c : puzzle.cells()) {
            // A new board holds a value exactly where a cell is given. A value in any other cell
            // would give part of the answer away.
            QCOMPARE(c.value.has_value(), c.given);
            if (c.given)
                QCOMPARE(*c.value, c.solution);
        }
    }
}

void TestZizevoPuzzle::ratings_data()
{
    QTest::addColumn<int>("givens");
    QTest::addColumn<int>("rating");
    // Both edges of each band: 42 givens and more rate 1, 34 to 41 rate 2, 28 to 33 rate 3, and 27
    // or fewer rate 4.
    for (const auto& [g, r] : std::vector<std::pair<int, int>>{{81, 1}, {42, 1}, {41, 2}, {34, 2}, {33, 3}, {28, 3},
                                                               {27, 4}, {17, 4}})
        QTest::addRow("%d givens", g) << g << r;
}

void TestZizevoPuzzle::ratings()
{
    QFETCH(int, givens);
    QFETCH(int, rating);
    QCOMPARE(ZizevoPuzzle::generated(givens, 1).difficulty(), rating);
    // Ties the two scales together: the number of givens chosen for a named difficulty must fall
    // inside the band with the matching rating. Moving a band edge means checking givensFor too.
    QCOMPARE(ZizevoPuzzle::generated(givensFor(ZizevoDifficulty::easy), 1).difficulty(), 1);
    QCOMPARE(ZizevoPuzzle::generated(givensFor(ZizevoDifficulty::medium), 1).difficulty(), 2);
    QCOMPARE(ZizevoPuzzle::generated(givensFor(ZizevoDifficulty::hard), 1).difficulty(), 3);
    QCOMPARE(ZizevoPuzzle::generated(givensFor(ZizevoDifficulty::expert), 1).difficulty(), 4);
}

void TestZizevoPuzzle::placeAndErase()
{
    const ZizevoPuzzle start = ZizevoPuzzle::generated(30, 99);
    const Three t = emptyCells(start);
    const int givenIndex = int(std::find_if(start.cells().begin(), start.cells().end(),
                                            [](const ZizevoCell& c) { return c.given; }) - start.cells().begin());
    // A move on a given is ignored and not an error: the result equals the puzzle it started from.
    QCOMPARE(start.place(givenIndex, 5), start);

    // Marks 4 in the cell, its peer and a far cell; placing 4 clears the cell's marks and the
    // peer's 4 only.
    const ZizevoPuzzle marked =
        start.toggleCandidate(t.cell, 4).toggleCandidate(t.cell, 6).toggleCandidate(t.peer, 4).toggleCandidate(t.peer, 2)
            .toggleCandidate(t.other, 4);
    const ZizevoPuzzle placed = marked.place(t.cell, 4);
    QCOMPARE(placed.cell(t.cell).value, std::optional<int>(4));
    QVERIFY(placed.cell(t.cell).candidates().empty());
    QCOMPARE(placed.cell(t.peer).candidates(), std::vector<int>{2});
    QCOMPARE(placed.cell(t.other).candidates(), std::vector<int>{4});
    QCOMPARE(marked.cell(t.cell).candidates(), (std::vector<int>{4, 6}));   // the old puzzle is untouched

    // Erasing clears the value and marks of that cell alone.
    const ZizevoPuzzle remarked = marked.place(t.cell, 7).toggleCandidate(t.other, 8);
    const ZizevoPuzzle erased = remarked.place(t.cell, std::nullopt);
    QVERIFY(!erased.cell(t.cell).value && erased.cell(t.cell).candidates().empty());
    // Marks remain elsewhere, 4 and 8 in the far cell and 2 and 4 in the peer, so this would catch
    // an erase that reaches beyond its own cell.
    for (int i = 0; i < ZizevoPuzzle::kCells; ++i)
        if (i != t.cell)
            QCOMPARE(erased.cell(i), remarked.cell(i));
}

void TestZizevoPuzzle::candidates()
{
    const ZizevoPuzzle start = ZizevoPuzzle::generated(30, 5);
    const Three t = emptyCells(start);
    // A second toggle takes the mark away again and leaves no trace that equality could see.
    QCOMPARE(start.toggleCandidate(t.cell, 3).toggleCandidate(t.cell, 3), start);
    const ZizevoPuzzle filled = start.place(t.cell, 1);
    // A filled cell takes no marks, so the toggle returns an equal puzzle.
    QCOMPARE(filled.toggleCandidate(t.cell, 3), filled);
}

void TestZizevoPuzzle::conflicts()
{
    const ZizevoPuzzle start = ZizevoPuzzle::generated(30, 11);
    const Three t = emptyCells(start);
    // Its own solution conflicts with no given peer; a value a given peer holds conflicts with it.
    QVERIFY(start.conflictIndexesFor(t.cell, start.cell(t.cell).solution).isEmpty());
    for (const ZizevoCell& c : start.cells())
        if (c.given && ZizevoPuzzle::arePeers(t.cell, c.index)) {
            QVERIFY(start.conflictIndexesFor(t.cell, *c.value).contains(c.index));
            break;
        }
    // Conflicts look at the values on the board, right or wrong, so the 9 counts even if it is not
    // the peer's solution.
    const ZizevoPuzzle wrong = start.place(t.peer, 9);
    QVERIFY(wrong.conflictIndexesFor(t.cell, 9).contains(t.peer));
    // A cell never conflicts with itself, though it already holds the 9 being asked about.
    QVERIFY(!wrong.conflictIndexesFor(t.peer, 9).contains(t.peer));
    for (const ZizevoCell& c : start.cells())
        if (!ZizevoPuzzle::arePeers(t.peer, c.index))
            QVERIFY(!wrong.conflictIndexesFor(c.index, 9).contains(t.peer));
}

void TestZizevoPuzzle::hint()
{
    const ZizevoPuzzle start = ZizevoPuzzle::generated(30, 3);
    // One draw serves all the hints below and moves on with each use, so the later checks are
    // built not to depend on which cell it picks.
    SeededDraw draw(3);
    const ZizevoPuzzle one = start.hint(draw);
    int changed = 0;
    for (int i = 0; i < ZizevoPuzzle::kCells; ++i)
        if (!(one.cell(i) == start.cell(i))) {
            ++changed;
            QCOMPARE(one.cell(i).value, std::optional<int>(one.cell(i).solution));
        }
    // A hint fills exactly one cell, and with that cell's solution.
    QCOMPARE(changed, 1);
    // A wrong letter is a cell a hint may mend; a board of right letters gets no hint.
    ZizevoPuzzle solved = start;
    // Givens need no exception here, because placing on them changes nothing.
    for (const ZizevoCell& c : start.cells())
        solved = solved.place(c.index, c.solution);
    QVERIFY(solved.isComplete());
    QCOMPARE(solved.hint(draw), solved);
    const Three t = emptyCells(start);
    // The next value, with 9 wrapping round to 1: a solution of 4 gives 5 and one of 9 gives 1.
    // The result stays within 1 to 9 and always differs from the solution.
    const int wrongValue = start.cell(t.cell).solution % 9 + 1;
    const ZizevoPuzzle oneWrong = solved.place(t.cell, wrongValue);
    QVERIFY(!oneWrong.isComplete());
    // Only one cell is wrong, so the hint has no other choice and must restore the solved board
    // whatever the draw gives.
    QCOMPARE(oneWrong.hint(draw), solved);
}

void TestZizevoPuzzle::candidateComplete()
{
    const ZizevoPuzzle start = ZizevoPuzzle::generated(17, 21);
    ZizevoPuzzle p = start;
    std::vector<int> alefs;
    // Gathers the cells where the letter with value 1 still has to be placed; those already given
    // are left out.
    for (const ZizevoCell& c : start.cells())
        if (c.solution == 1 && !c.given)
            alefs.push_back(c.index);
    QVERIFY(!alefs.empty());
    // Stops one short, so that exactly one alef is missing. Writing k + 1 on the left avoids
    // subtracting from an unsigned size.
    for (size_t k = 0; k + 1 < alefs.size(); ++k)
        p = p.place(alefs[k], 1);
    QVERIFY(!p.isCandidateComplete(1));
    // A ninth alef in a wrong cell is not a complete letter.
    for (const ZizevoCell& c : p.cells())
        if (!c.given && !c.value) {
            // The missing alef's own cell is passed over, as a 1 there would be right and would
            // complete the letter.
            if (c.index != alefs.back()) {
                QVERIFY(!p.place(c.index, 1).isCandidateComplete(1));
                break;
            }
        }
    p = p.place(alefs.back(), 1);
    // The count reaches 9 because it includes the given alefs as well as the ones placed here.
    QCOMPARE(p.correctlyPlacedCountFor(1), 9);
    QVERIFY(p.isCandidateComplete(1));
}

void TestZizevoPuzzle::seededDrawIsOurs()
{
    // The engine's output is fixed by the standard; our reduction over it must stay as it is.
    SeededDraw draw(42);
    QList<quint64> got;
    for (int i = 0; i < 6; ++i)
        got << draw.below(10);
    // Pins the values and their order, since seeded boards and hints repeat only while a seed
    // yields the same sequence.
    QCOMPARE(got, (QList<quint64>{6, 4, 0, 2, 1, 8}));
    // With a bound of 1 the only possible result is 0, the smallest range the reduction has to
    // handle here.
    QCOMPARE(SeededDraw(1).below(1), quint64(0));
}

ZYV_QTEST_GUILESS_MAIN(TestZizevoPuzzle)
#include "tst_zizevo_puzzle.moc"
