#pragma once

#include "features/play/study_scope/study_scope.h"
#include "models/book.h"
#include "platform/errors/user_facing_error.h"

#include <QString>

#include <random>
#include <vector>

namespace zyv {

// One book of an ordering puzzle.
struct DadadudBookTile {
    int bookId = 0;
    int canonicalIndex = 0;   // the book's place in the scope's book list
    QString name;             // the original-language name, else the English one
    int corpusId = 0;         // 2: the Greek New Testament; any other value is shown as Hebrew

    bool isGreek() const { return corpusId == 2; }
};

class DadadudPuzzleBuildException : public UserFacingError {
public:
    static inline const QString kMessage =
        QStringLiteral("DADADUD needs at least three Bible books to build an ordering puzzle. "
                       "Broaden Study Scope and try again.");
    DadadudPuzzleBuildException() : UserFacingError(kMessage) {}
};

// A run of up to six consecutive books, in canonical order and in the order it starts in, which
// is never the canonical one. A value.
struct DadadudPuzzle {
    static constexpr int kMaxTiles = 6;

    std::vector<DadadudBookTile> ordered;
    std::vector<DadadudBookTile> shuffled;

    // The books of the scope's corpus range and language, in the order given.
    static std::vector<Book> booksForScope(const std::vector<Book>& books, const StudyScope& scope);
    static DadadudPuzzle fromBooks(const std::vector<Book>& books, std::mt19937* random = nullptr);
};

// Which order the tiles are asked in: the Hebrew Bible's (Torah, Prophets, Writings: Ruth stands
// among the Writings), the New Testament's, or the one and then the other for a run over both.
QString dadadudOrderText(const std::vector<DadadudBookTile>& tiles);

// Whether the canonical indices never decrease from one tile to the next.
bool dadadudInOrder(const std::vector<DadadudBookTile>& tiles);
// The first place whose book is not the canonical one there; none when all are.
std::optional<int> dadadudFirstOutOfOrder(const std::vector<DadadudBookTile>& tiles,
                                          const std::vector<DadadudBookTile>& ordered);
// The tiles with the one at `from` taken out and put back at `to`, an index into the list
// without it.
std::vector<DadadudBookTile> dadadudMoved(std::vector<DadadudBookTile> tiles, int from, int to);

} // namespace zyv
