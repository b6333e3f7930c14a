#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zyv {

namespace sql {
class Row;
}

// A corpus row that does not become a record: a required column is missing, null or of another
// type, or a checked column holds a value of the wrong type. The message names record and column,
// and the query that produced the row fails with it.
class CorpusRecordError : public std::runtime_error {
public:
    CorpusRecordError(const char* record, const QString& column, const QString& problem);
    const QString& column() const { return m_column; }

private:
    QString m_column;
};

// Strict typed reads of one corpus row, shared by the corpus records.
namespace corpusrow {

QString requireText(const sql::Row& row, const char* record, const char* column);
int64_t requireInteger(const sql::Row& row, const char* record, const char* column);
// Missing or null gives none; a value of another type fails.
std::optional<QString> optionalText(const sql::Row& row, const char* record, const char* column);
std::optional<int64_t> optionalInteger(const sql::Row& row, const char* record, const char* column);
// Columns a record checks but does not keep.
void checkOptionalText(const sql::Row& row, const char* record, const char* column);
void checkOptionalInteger(const sql::Row& row, const char* record, const char* column);

} // namespace corpusrow
} // namespace zyv
