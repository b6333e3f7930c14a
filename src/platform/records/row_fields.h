#pragma once

#include "platform/json/json.h"
#include "platform/records/record_error.h"
#include "platform/sqlite/database.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zyv {

// An enumeration id that names no value.
class NoElementError : public std::runtime_error {
public:
    NoElementError() : std::runtime_error("No element") {}
};

// Column values in the order a record writes them, ready for an insert.
using ColumnValues = std::vector<std::pair<QString, sql::Value>>;

namespace rowfields {

// Typed reads of one row, shared by the user records and the corpus records. A cell a reader
// cannot take fails the record with RecordError. `record`, when given, names the record in the
// error, which then tells a missing, a null and a wrong-kind cell apart (the corpus records);
// without it the error says the column is missing or not of the kind (the user records).
QString requireText(const sql::Row& row, const char* column, const char* record = nullptr);
int64_t requireInteger(const sql::Row& row, const char* column, const char* record = nullptr);
// Any number, integer or real.
double requireReal(const sql::Row& row, const char* column, const char* record = nullptr);
UtcTime requireTime(const sql::Row& row, const char* column, const char* record = nullptr);
// Missing or null gives none; a value of another kind fails.
std::optional<QString> optionalText(const sql::Row& row, const char* column, const char* record = nullptr);
std::optional<int64_t> optionalInteger(const sql::Row& row, const char* column, const char* record = nullptr);
// The same reads on the current row of a statement read in place, by the column's position (-1:
// the column is missing); `column` names it in the error.
QString requireText(const sql::Statement& stmt, int index, const char* column, const char* record = nullptr);
int64_t requireInteger(const sql::Statement& stmt, int index, const char* column, const char* record = nullptr);
std::optional<QString> optionalText(const sql::Statement& stmt, int index, const char* column,
                                    const char* record = nullptr);

// How an optional time takes text that is not a time: strict fails the record, lenient reads it
// as none (rows that may come from older builds).
enum class Reading { strict, lenient };
// Missing, not text or empty reads as none; malformed text as `reading` says.
std::optional<UtcTime> optionalTime(const sql::Row& row, const char* column, Reading reading,
                                    const char* record = nullptr);

// Lenient reads of the deck records, whose rows may come from older builds and restored backups:
// a required time that is missing or unreadable is the Unix epoch; a flag is true only when it is
// exactly the integer 1; a missing or null counter or confidence is 0. A cell of the wrong kind
// still fails the record.
UtcTime timeOrEpoch(const sql::Row& row, const char* column);
bool flagExactlyOne(const sql::Row& row, const char* column);
int64_t counterOrZero(const sql::Row& row, const char* column);
double realOrZero(const sql::Row& row, const char* column);

sql::Value timeValue(const UtcTime& time);
sql::Value timeValue(const std::optional<UtcTime>& time);
sql::Value textValue(const std::optional<QString>& text);
sql::Value integerValue(int64_t value);
sql::Value integerValue(const std::optional<int64_t>& value);

// A row with exactly these columns, as a query would give it (tests, merges of wire rows).
sql::Row rowFrom(const ColumnValues& values);
// Column values as a JSON object in their order (texts, integers, reals, nulls), and such an
// object back as a row, so that a record read from a stored or sent map uses its row reader.
json columnsToJson(const ColumnValues& values);
sql::Row rowFromJson(const json& object);
// INSERT [OR REPLACE] INTO table (columns) VALUES (?...). `table` and the column names come from
// the code's own constants and records, and are quoted.
int64_t insertRow(sql::Database& db, const QString& table, const ColumnValues& values, bool orReplace);

} // namespace rowfields
} // namespace zyv
