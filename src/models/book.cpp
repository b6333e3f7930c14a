#include "models/book.h"

#include "models/corpus_row.h"

namespace zyv {

Book Book::fromMap(const sql::Row& row)
{
    using namespace corpusrow;
    constexpr const char* r = "books";
    Book b;
    b.bookId = static_cast<int>(requireInteger(row, r, "book_id"));
    b.corpusId = static_cast<int>(requireInteger(row, r, "corpus_id"));
    b.nameEn = requireText(row, r, "name_en");
    b.nameOriginal = optionalText(row, r, "name_original");
    b.abbrev = requireText(row, r, "abbrev");
    return b;
}

} // namespace zyv
