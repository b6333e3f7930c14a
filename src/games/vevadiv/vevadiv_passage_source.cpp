/*
 * Reads the words of a requested passage from the Bible repository, putting the first available
 * book, chapter or verse in place of one that does not exist. The book list is read first and
 * passed on to the passage read, which fetches chapters, then verses, then words, each step
 * depending on the one before.
 */
#include "games/vevadiv/vevadiv_passage_source.h"

#include "data/bible_repository.h"
#include "games/vevadiv/vevadiv_game.h"

#include <algorithm>
#include <iterator>

namespace zyv {

namespace {

bool vevadivHasNumber(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

const Book& vevadivInitialSetupBook(const std::vector<Book>& books, const StudyScope& scope)
{
    // A custom start book that is not in the list falls through to the choices below. The result
    // refers into the caller's vector, which must outlive it.
    if (scope.corpus == StudyCorpus::custom && scope.customStartBook) {
        for (const Book& book : books)
            if (book.bookId == *scope.customStartBook)
                return book;
    }
    for (const Book& book : books)
        if (book.corpusId == 1)
            return book;
    return books.front();
}

QCoro::Task<std::vector<Book>> readVevadivBooks(std::shared_ptr<BibleRepository> repository, GameLoadGuard guard)
{
    const QString none = QStringLiteral("No local Bible books are available.");
    if (!repository)
        throw VevadivBuildException(none);
    std::vector<Book> books = co_await guard.wait(repository->books());
    if (books.empty())
        throw VevadivBuildException(none);
    co_return books;
}

QCoro::Task<VevadivPassageWords> readVevadivPassageWords(std::shared_ptr<BibleRepository> repository,
                                                         std::vector<Book> books, VevadivPassageTarget target,
                                                         StudyScope scope, GameLoadGuard guard)
{
    VevadivPassageWords out;
    const auto found = std::find_if(books.begin(), books.end(), [&](const Book& b) { return b.bookId == target.bookId; });
    // Copied into the result, which therefore does not depend on the books parameter.
    out.book = found != books.end() ? *found : vevadivInitialSetupBook(books, scope);
    const std::vector<int> chapters = co_await guard.wait(repository->chapters(out.book.bookId));
    if (chapters.empty())
        throw VevadivBuildException(out.book.abbrev + QStringLiteral(" has no local chapter data."));
    // Chapter 60 of a book whose chapters run from 1 to 50 becomes chapter 1.
    out.chapter = vevadivHasNumber(chapters, target.chapter) ? target.chapter : chapters.front();
    const std::vector<int> verses = co_await guard.wait(repository->verses(out.book.bookId, out.chapter));
    if (verses.empty())
        throw VevadivBuildException(out.book.abbrev + QLatin1Char(' ') + QString::number(out.chapter)
                                    + QStringLiteral(" has no local verse data."));
    std::vector<int> played = verses;
    // A single verse replaces the whole list, so the loop below runs once.
    if (target.verse)
        played = {vevadivHasNumber(verses, *target.verse) ? *target.verse : verses.front()};
    for (const int verse : played) {
        std::vector<VerseWord> words = co_await guard.wait(repository->verseWords(out.book.bookId, out.chapter, verse));
        out.words.insert(out.words.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
        // Tested after a verse is added, so verses are not cut: 150 words plus a verse of 20 stops
        // at 170. A single verse is exempt from the limit.
        if (!target.verse && out.words.size() >= size_t(kVevadivWordLimit))
            break;
    }
    co_return out;
}

} // namespace zyv
