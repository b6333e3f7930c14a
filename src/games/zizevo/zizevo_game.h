#pragma once

#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

class SeededDraw;

// Only a givens count outside 17..81 fails.
class ZizevoPuzzleBuildException : public UserFacingError {
public:
    ZizevoPuzzleBuildException() : UserFacingError(kMessage) {}
    static inline const QString kMessage = QStringLiteral("ZIZEVO needs between 17 and 81 givens for a valid puzzle.");
};

// The letters alef to tet, read as the values 1 to 9.
QString zizevoLetter(int value);
// The nine letters, value 1 first.
const QStringList& zizevoLetters();

struct ZizevoCell {
    int index = 0;
    int solution = 1;
    std::optional<int> value;
    bool given = false;
    uint16_t candidateBits = 0;   // bit v: the pencil mark v

    bool hasCandidate(int v) const { return candidateBits & (1u << v); }
    // The pencil marks in value order.
    std::vector<int> candidates() const;
    ZizevoCell withCandidates(uint16_t bits) const;
    ZizevoCell withValue(std::optional<int> newValue, uint16_t bits) const;
    bool operator==(const ZizevoCell&) const = default;
};

enum class ZizevoDifficulty { easy, medium, hard, expert };

int givensFor(ZizevoDifficulty difficulty);
QString label(ZizevoDifficulty difficulty);

// A nine-by-nine letter sudoku. A value: every move gives a new puzzle and leaves this one as it
// was, so that an undo keeps earlier puzzles.
class ZizevoPuzzle {
public:
    static constexpr int kCells = 81;
    static constexpr int kMinimumGivens = 17;
    static constexpr int kMaximumGivens = 81;

    static ZizevoPuzzle generated(int givens, int64_t seed);
    // 1 for 42 givens and more, 2 from 34, 3 from 28, else 4.
    static int ratingFor(int givens);
    static bool arePeers(int a, int b);

    const QString& id() const { return m_id; }
    const std::vector<ZizevoCell>& cells() const { return m_cells; }
    const ZizevoCell& cell(int index) const { return m_cells[size_t(index)]; }
    int difficulty() const { return m_difficulty; }

    ZizevoPuzzle place(int index, std::optional<int> value) const;
    ZizevoPuzzle toggleCandidate(int index, int value) const;
    QSet<int> conflictIndexesFor(int index, int value) const;
    ZizevoPuzzle hint(SeededDraw& draw) const;
    bool isComplete() const;
    int correctlyPlacedCountFor(int value) const;
    bool isCandidateComplete(int value) const;

    bool operator==(const ZizevoPuzzle&) const = default;

private:
    ZizevoPuzzle() = default;

    QString m_id;
    std::vector<ZizevoCell> m_cells;
    int m_difficulty = 1;
};

// One undo step: everything as it was before a change.
struct ZizevoMove {
    ZizevoPuzzle puzzle;
    int selectedIndex = 0;
    QSet<int> conflictIndexes;
    QSet<int> invalidIndexes;
};

} // namespace zyv
