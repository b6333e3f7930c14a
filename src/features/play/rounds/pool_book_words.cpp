/*
 * Joins pool items to their books through a hash by book id, so each item costs one lookup.
 */
#include "features/play/rounds/pool_book_words.h"

#include "features/play/services/study_scope_pool_result.h"
#include "models/book.h"
#include "models/verse_word.h"

#include <QHash>

namespace zyv {

std::vector<PoolBookWord> poolBookWords(const StudyScopePoolResult& pool, const std::vector<Book>& books)
{
    QHash<int, const Book*> booksById;
    for (const Book& book : books)
        booksById.insert(book.bookId, &book);

    // The entries point into `pool` and `books` rather than copying them, so both must stay alive
    // and unmodified while the result is used.
    std::vector<PoolBookWord> out;
    for (const StudyScopePoolItem& item : pool.items) {
        if (!item.sourceWord || !item.answer || item.answer->trimmed().isEmpty())
            continue;
        const VerseWord& word = *item.sourceWord;
        if (const Book* book = booksById.value(word.bookId))
            out.push_back({&item, &word, book});
    }
    return out;
}

} // namespace zyv
