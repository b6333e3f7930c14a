#pragma once

#include <QString>

#include <optional>

namespace zyv {

namespace sql {
class Row;
}

// One book of the corpus (a row of `books`).
struct Book {
    int bookId = 0;
    int corpusId = 0;
    QString nameEn;
    std::optional<QString> nameOriginal;
    QString abbrev;

    // Required columns throw RecordError naming the column; optional ones give none.
    static Book fromMap(const sql::Row& row);
};

} // namespace zyv
