/*
 * Builds an ordering puzzle from a list of books and holds the rules for judging and changing an
 * order of tiles. booksForScope filters without sorting and fromBooks cuts a run out of the list
 * it is given, so the order of the input is what counts as canonical. Tiles carry their index in
 * that list, and dadadudInOrder compares those indices, while dadadudFirstOutOfOrder compares book
 * ids place by place.
 */
#include "games/dadadud/dadadud_game.h"

#include "features/play/rounds/round_draw.h"

#include <algorithm>

namespace zyv {

namespace {

struct BookRange {
    std::optional<int> first;
    std::optional<int> last;
};

BookRange rangeOf(StudyCorpus corpus, const StudyScope& scope)
{
    if (corpus == StudyCorpus::custom)
        return {scope.customStartBook, scope.customEndBook};
    if (const std::optional<CorpusRange> books = studyCorpusBooks(corpus))
        return {books->startBook, books->endBook};
    // With neither bound set, inRange accepts every book; a custom range with one bound is open at
    // the other end.
    return {};
}

bool inRange(const BookRange& range, int bookId)
{
    return (!range.first || bookId >= *range.first) && (!range.last || bookId <= *range.last);
}

bool inLanguage(const std::optional<QString>& code, const Book& book)
{
    const QString c = code.value_or(QString()).trimmed().toUpper();
    if (c == QLatin1String("G"))
        return book.corpusId == 2;
    if (c == QLatin1String("H") || c == QLatin1String("A"))
        return book.corpusId != 2;
    // A missing or different code does not filter by language at all.
    return true;
}

QString tileName(const Book& book)
{
    const QString original = book.nameOriginal.value_or(QString()).trimmed();
    return original.isEmpty() ? book.nameEn : original;
}

} // namespace

std::vector<Book> DadadudPuzzle::booksForScope(const std::vector<Book>& books, const StudyScope& scope)
{
    // A scope of several corpora keeps the books of any of them.
    std::vector<BookRange> ranges;
    for (StudyCorpus corpus : scope.effectiveCorpora())
        ranges.push_back(rangeOf(corpus, scope));
    std::vector<Book> out;
    for (const Book& book : books) {
        if (!inLanguage(scope.languageCode, book))
            continue;
        if (std::any_of(ranges.begin(), ranges.end(), [&](const BookRange& r) { return inRange(r, book.bookId); }))
            out.push_back(book);
    }
    return out;
}

DadadudPuzzle DadadudPuzzle::fromBooks(const std::vector<Book>& books, std::mt19937* random)
{
    const int n = int(books.size());
    if (n < 3)
        throw DadadudPuzzleBuildException();
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);
    const int count = std::min(kMaxTiles, n);
    // Any start that leaves room for a full run: 39 books and 6 tiles allow 0 to 33.
    const int start = n == count ? 0 : std::uniform_int_distribution<int>(0, n - count)(draw);

    DadadudPuzzle puzzle;
    for (int i = 0; i < count; ++i) {
        const Book& book = books[size_t(start + i)];
        // The index counts from the start of the given list, not of the run, so a run starting at
        // 10 has indices from 10 up.
        puzzle.ordered.push_back({book.bookId, start + i, tileName(book), book.corpusId});
    }
    puzzle.shuffled = puzzle.ordered;
    std::shuffle(puzzle.shuffled.begin(), puzzle.shuffled.end(), draw);
    // A shuffle that came out in order would be solved before the first move.
    if (dadadudInOrder(puzzle.shuffled))
        std::swap(puzzle.shuffled[0], puzzle.shuffled[1]);
    return puzzle;
}

QString dadadudOrderText(const std::vector<DadadudBookTile>& tiles)
{
    const bool greek = std::any_of(tiles.begin(), tiles.end(), [](const DadadudBookTile& t) { return t.isGreek(); });
    const bool hebrew = std::any_of(tiles.begin(), tiles.end(), [](const DadadudBookTile& t) { return !t.isGreek(); });
    if (hebrew && greek)
        return QStringLiteral("In the order of the Hebrew Bible (Torah, Prophets, Writings), then of the New Testament.");
    if (greek)
        return QStringLiteral("In the order of the New Testament.");
    return QStringLiteral("In the order of the Hebrew Bible: Torah, Prophets, Writings.");
}

bool dadadudInOrder(const std::vector<DadadudBookTile>& tiles)
{
    // An empty list or a single tile counts as in order.
    for (size_t i = 1; i < tiles.size(); ++i)
        if (tiles[i].canonicalIndex < tiles[i - 1].canonicalIndex)
            return false;
    return true;
}

std::optional<int> dadadudFirstOutOfOrder(const std::vector<DadadudBookTile>& tiles,
                                          const std::vector<DadadudBookTile>& ordered)
{
    for (size_t i = 0; i < tiles.size() && i < ordered.size(); ++i)
        if (tiles[i].bookId != ordered[i].bookId)
            return int(i);
    return std::nullopt;
}

std::vector<DadadudBookTile> dadadudMoved(std::vector<DadadudBookTile> tiles, int from, int to)
{
    // A bad source index leaves the list as it was, while a bad target is clamped.
    if (from < 0 || from >= int(tiles.size()))
        return tiles;
    DadadudBookTile tile = tiles[size_t(from)];
    tiles.erase(tiles.begin() + from);
    // Clamped after the removal, so the size of the shorter list is a valid target and means the
    // end. Moving A from 0 to 2 in A B C D gives B C A D.
    to = std::clamp(to, 0, int(tiles.size()));
    tiles.insert(tiles.begin() + to, std::move(tile));
    return tiles;
}

} // namespace zyv
