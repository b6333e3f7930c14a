/*
 * Turns one database row into a Book column by column; name_original is the only one that may be
 * null, and the first bad column throws.
 */
#include "models/book.h"

#include "platform/records/row_fields.h"

namespace zyv {

Book Book::fromMap(const sql::Row& row)
{
    using namespace rowfields;
    constexpr const char* r = "books";
    Book b;
    b.bookId = static_cast<int>(requireInteger(row, "book_id", r));
    b.corpusId = static_cast<int>(requireInteger(row, "corpus_id", r));
    b.nameEn = requireText(row, "name_en", r);
    b.nameOriginal = optionalText(row, "name_original", r);
    b.abbrev = requireText(row, "abbrev", r);
    return b;
}

} // namespace zyv
