/*
 * Builds and changes a nine-by-nine sudoku as an immutable value. generated() derives a solved
 * grid and its visible cells from a seed; place(), toggleCandidate() and hint() return changed
 * copies, or an equal copy when the move isn't allowed. Each cell carries its solution beside its
 * current value, so hints and counts compare with the solution, while conflicts and completion go
 * by the sudoku rules. Rows, columns and boxes are computed from the cell index.
 */
#include "games/zizevo/zizevo_game.h"

#include "features/play/rounds/seeded_draw.h"

#include <array>

namespace zyv {

namespace {

int rowOf(int i) { return i / 9; }
int columnOf(int i) { return i % 9; }
// Boxes are numbered 0 to 8 row by row: cell 50 is in band 50 / 27 = 1 and column 5, so its box is
// 3 + 1 = 4.
int boxOf(int i) { return 3 * (i / 27) + columnOf(i) / 3; }

// Bands move as wholes and rows only within their band, so the pattern stays a sudoku.
std::vector<int> lineOrder(SeededDraw& draw)
{
    std::vector<int> bands{0, 1, 2};
    draw.shuffle(bands);
    std::vector<int> out;
    // With the bands in the order 2, 0, 1 the result holds 6 to 8 in some order, then 0 to 2, then
    // 3 to 5.
    for (const int band : bands) {
        std::vector<int> rows{0, 1, 2};
        draw.shuffle(rows);
        for (const int r : rows)
            out.push_back(3 * band + r);
    }
    return out;
}

} // namespace

const QStringList& zizevoLetters()
{
    static const QStringList letters{QStringLiteral("א"), QStringLiteral("ב"), QStringLiteral("ג"),
                                     QStringLiteral("ד"), QStringLiteral("ה"), QStringLiteral("ו"),
                                     QStringLiteral("ז"), QStringLiteral("ח"), QStringLiteral("ט")};
    return letters;
}

QString zizevoLetter(int value)
{
    // Values run from 1 but the list from 0; outside 1 to 9 the result is a null string.
    return value >= 1 && value <= 9 ? zizevoLetters()[value - 1] : QString();
}

std::vector<int> ZizevoCell::candidates() const
{
    std::vector<int> out;
    for (int v = 1; v <= 9; ++v)
        if (hasCandidate(v))
            out.push_back(v);
    return out;
}

ZizevoCell ZizevoCell::withCandidates(uint16_t bits) const
{
    ZizevoCell out = *this;
    out.candidateBits = bits;
    return out;
}

ZizevoCell ZizevoCell::withValue(std::optional<int> newValue, uint16_t bits) const
{
    ZizevoCell out = *this;
    out.value = newValue;
    out.candidateBits = bits;
    return out;
}

int givensFor(ZizevoDifficulty difficulty)
{
    switch (difficulty) {
    case ZizevoDifficulty::easy: return 42;
    case ZizevoDifficulty::medium: return 36;
    case ZizevoDifficulty::hard: return 30;
    case ZizevoDifficulty::expert: return 24;
    }
    return 36;
}

QString label(ZizevoDifficulty difficulty)
{
    switch (difficulty) {
    case ZizevoDifficulty::easy: return QStringLiteral("Easy");
    case ZizevoDifficulty::medium: return QStringLiteral("Medium");
    case ZizevoDifficulty::hard: return QStringLiteral("Hard");
    case ZizevoDifficulty::expert: return QStringLiteral("Expert");
    }
    return {};
}

// The four counts of givensFor(), 42, 36, 30 and 24, land on the ratings 1, 2, 3 and 4.
int ZizevoPuzzle::ratingFor(int givens)
{
    if (givens >= 42)
        return 1;
    if (givens >= 34)
        return 2;
    if (givens >= 28)
        return 3;
    return 4;
}

// A cell is not its own peer, which lets callers pass over the whole grid without skipping the
// cell itself.
bool ZizevoPuzzle::arePeers(int a, int b)
{
    return a != b && (rowOf(a) == rowOf(b) || columnOf(a) == columnOf(b) || boxOf(a) == boxOf(b));
}

ZizevoPuzzle ZizevoPuzzle::generated(int givens, int64_t seed)
{
    if (givens < kMinimumGivens || givens > kMaximumGivens)
        throw ZizevoPuzzleBuildException();
    // The order of the draws is part of the result: adding, removing or moving one changes the
    // puzzle that a seed gives.
    SeededDraw draw{uint64_t(seed)};
    const std::vector<int> rows = lineOrder(draw);
    const std::vector<int> columns = lineOrder(draw);
    std::vector<int> permutation{1, 2, 3, 4, 5, 6, 7, 8, 9};
    draw.shuffle(permutation);
    std::vector<int> order(kCells);
    for (int i = 0; i < kCells; ++i)
        order[size_t(i)] = i;
    draw.shuffle(order);
    // The first entries of the shuffled order become givens. For one seed the solution is the same
    // at any count, and a larger count only adds givens to those of a smaller one.
    std::array<bool, kCells> isGiven{};
    for (int i = 0; i < givens; ++i)
        isGiven[size_t(order[size_t(i)])] = true;

    ZizevoPuzzle puzzle;
    puzzle.m_id = QStringLiteral("zizevo-%1-%2").arg(seed).arg(givens);
    puzzle.m_difficulty = ratingFor(givens);
    puzzle.m_cells.reserve(kCells);
    for (int i = 0; i < kCells; ++i) {
        const int r = rows[size_t(rowOf(i))];
        const int c = columns[size_t(columnOf(i))];
        ZizevoCell cell;
        cell.index = i;
        // Each row shifts the pattern by three and each band by one more, so no row, column or box
        // repeats a value. For r = 4 and c = 5 this is (12 + 1 + 5) % 9 = 0, the first entry of
        // the permutation.
        cell.solution = permutation[size_t((3 * r + r / 3 + c) % 9)];
        cell.given = isGiven[size_t(i)];
        if (cell.given)
            cell.value = cell.solution;
        puzzle.m_cells.push_back(cell);
    }
    return puzzle;
}

// Takes an index of 0 to 80 and a value of 1 to 9, neither of which it checks; nullopt erases. The
// cell's own pencil marks go in both cases.
ZizevoPuzzle ZizevoPuzzle::place(int index, std::optional<int> value) const
{
    if (m_cells[size_t(index)].given)
        return *this;
    ZizevoPuzzle out = *this;
    out.m_cells[size_t(index)] = m_cells[size_t(index)].withValue(value, 0);
    // A placed letter is struck from the pencil marks of its peers. Erasing it later doesn't bring
    // those marks back; only an earlier copy of the puzzle has them.
    if (value) {
        const uint16_t bit = uint16_t(1u << *value);
        for (ZizevoCell& peer : out.m_cells)
            if (arePeers(index, peer.index) && (peer.candidateBits & bit))
                peer = peer.withCandidates(uint16_t(peer.candidateBits & ~bit));
    }
    return out;
}

ZizevoPuzzle ZizevoPuzzle::toggleCandidate(int index, int value) const
{
    const ZizevoCell& cell = m_cells[size_t(index)];
    if (cell.given || cell.value || value < 1 || value > 9)
        return *this;
    ZizevoPuzzle out = *this;
    // The exclusive or sets a missing mark and clears a present one.
    out.m_cells[size_t(index)] = cell.withCandidates(uint16_t(cell.candidateBits ^ (1u << value)));
    return out;
}

// Leaves out the cell itself, so the answer is the same before and after the value is placed
// there.
QSet<int> ZizevoPuzzle::conflictIndexesFor(int index, int value) const
{
    QSet<int> out;
    for (const ZizevoCell& peer : m_cells)
        if (arePeers(index, peer.index) && peer.value == value)
            out.insert(peer.index);
    return out;
}

ZizevoPuzzle ZizevoPuzzle::hint(SeededDraw& draw) const
{
    // Wrongly filled cells count as open too, so a hint may replace a wrong letter.
    std::vector<int> open;
    for (const ZizevoCell& cell : m_cells)
        if (!cell.given && cell.value != cell.solution)
            open.push_back(cell.index);
    if (open.empty())
        return *this;
    const int index = open[size_t(draw.below(open.size()))];
    return place(index, m_cells[size_t(index)].solution);
}

// Tests the rules and not the stored solution. The first loop must come first, because the second
// one reads the values without checking them.
bool ZizevoPuzzle::isComplete() const
{
    for (const ZizevoCell& cell : m_cells)
        if (!cell.value)
            return false;
    for (int unit = 0; unit < 27; ++unit) {
        uint16_t seen = 0;
        for (const ZizevoCell& cell : m_cells) {
            const int i = cell.index;
            const bool member = unit < 9 ? rowOf(i) == unit : unit < 18 ? columnOf(i) == unit - 9 : boxOf(i) == unit - 18;
            if (member)
                seen |= uint16_t(1u << *cell.value);
        }
        // 0x3FE has the bits 1 to 9 set. A repeated letter among the nine cells of a unit leaves
        // at least one of them clear.
        if (seen != 0x3FE)
            return false;
    }
    return true;
}

int ZizevoPuzzle::correctlyPlacedCountFor(int value) const
{
    int count = 0;
    for (const ZizevoCell& cell : m_cells)
        if (cell.value == value && cell.solution == value)
            ++count;
    return count;
}

bool ZizevoPuzzle::isCandidateComplete(int value) const
{
    return correctlyPlacedCountFor(value) > 8;
}

} // namespace zyv
