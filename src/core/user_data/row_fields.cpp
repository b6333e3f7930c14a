/*
 * Converts between loosely typed SQLite cells and C++ values, and builds rows and INSERT
 * statements from named values. The readers fetch a cell by column name and check its stored type
 * before converting, so a number never passes as text or text as a number. A mismatch throws
 * RecordError naming the column, except in the optional time readers, which treat a cell that is
 * not text as no time.
 */
#include "core/user_data/row_fields.h"

#include <QStringList>

namespace zyv::rowfields {

namespace {

// The signed and unsigned 32- and 64-bit types count as integers; a bool or a double does not,
// even when its value is whole.
bool isInteger(const sql::Value& v)
{
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::ULongLong || t == QMetaType::UInt;
}

bool isText(const sql::Value& v) { return v.typeId() == QMetaType::QString; }

// Being noreturn lets requireReal end on this call without returning a value.
[[noreturn]] void typeError(const char* column, const char* expected)
{
    throw RecordError(std::string("column ") + column + " is missing or not " + expected);
}

std::optional<UtcTime> parseTime(const QString& text) { return UtcTime::parse(text); }

} // namespace

QString requireText(const sql::Row& row, const char* column)
{
    const auto& v = row.value(QString::fromLatin1(column));
    if (!isText(v))
        typeError(column, "text");
    return v.toString();
}

// Only a null cell gives none. Empty text comes back as a present, empty string, and a cell of
// another type throws.
std::optional<QString> optionalText(const sql::Row& row, const char* column)
{
    const auto& v = row.value(QString::fromLatin1(column));
    if (v.isNull())
        return std::nullopt;
    if (!isText(v))
        typeError(column, "text");
    return v.toString();
}

int64_t requireInteger(const sql::Row& row, const char* column)
{
    const auto& v = row.value(QString::fromLatin1(column));
    if (!isInteger(v))
        typeError(column, "an integer");
    return v.toLongLong();
}

std::optional<int64_t> optionalInteger(const sql::Row& row, const char* column)
{
    const auto& v = row.value(QString::fromLatin1(column));
    if (v.isNull())
        return std::nullopt;
    if (!isInteger(v))
        typeError(column, "an integer");
    return v.toLongLong();
}

double requireReal(const sql::Row& row, const char* column)
{
    const auto& v = row.value(QString::fromLatin1(column));
    // A whole number may arrive as an integer cell, so 3 is accepted and returned as 3.0. Integers
    // beyond 2^53 can be rounded by the conversion.
    if (isInteger(v))
        return static_cast<double>(v.toLongLong());
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return v.toDouble();
    typeError(column, "a number");
}

UtcTime requireTime(const sql::Row& row, const char* column)
{
    const QString text = requireText(row, column);
    const auto time = parseTime(text);
    if (!time)
        throw RecordError(std::string("column ") + column + " is not an ISO-8601 time");
    return *time;
}

// Null, non-text and empty cells give none, but text that does not parse throws. Use it where a
// malformed time should stop the read.
std::optional<UtcTime> optionalTimeStrict(const sql::Row& row, const char* column)
{
    const auto& v = row.value(QString::fromLatin1(column));
    if (!isText(v) || v.toString().isEmpty())
        return std::nullopt;
    const auto time = parseTime(v.toString());
    if (!time)
        throw RecordError(std::string("column ") + column + " is not an ISO-8601 time");
    return time;
}

// Differs from the strict reader only for text that does not parse: that gives none here, so one
// bad time does not cost the whole row.
std::optional<UtcTime> optionalTimeLenient(const sql::Row& row, const char* column)
{
    const auto& v = row.value(QString::fromLatin1(column));
    if (!isText(v) || v.toString().isEmpty())
        return std::nullopt;
    return parseTime(v.toString());
}

sql::Value timeValue(const UtcTime& time) { return time.toIso(); }
sql::Value timeValue(const std::optional<UtcTime>& time) { return time ? sql::Value(time->toIso()) : sql::Value(); }
sql::Value textValue(const std::optional<QString>& text) { return text ? sql::Value(*text) : sql::Value(); }
// The cast gives long long even where int64_t is plain long, matching the LongLong type that
// isInteger accepts.
sql::Value integerValue(int64_t value) { return sql::Value(static_cast<qlonglong>(value)); }
sql::Value integerValue(const std::optional<int64_t>& value)
{
    return value ? sql::Value(static_cast<qlonglong>(*value)) : sql::Value();
}

sql::Row rowFrom(const ColumnValues& values)
{
    // Names and cells are paired by position, so both must grow together in the loop.
    auto names = std::make_shared<std::vector<QString>>();
    std::vector<sql::Value> cells;
    for (const auto& [name, value] : values) {
        names->push_back(name);
        cells.push_back(value);
    }
    return sql::Row(std::move(names), std::move(cells));
}

// `values` needs at least one column, since SQLite rejects an empty column list. With orReplace, a
// row that conflicts on a unique key is deleted first, so columns left out of `values` fall back
// to their defaults instead of keeping the old contents.
int64_t insertRow(sql::Database& db, const QString& table, const ColumnValues& values, bool orReplace)
{
    QStringList columns;
    QStringList marks;
    std::vector<sql::Value> params;
    params.reserve(values.size());
    for (const auto& [name, value] : values) {
        columns << sql::quoteIdentifier(name);
        marks << QStringLiteral("?");
        params.push_back(value);
    }
    // For columns a and b in table t with orReplace this gives INSERT OR REPLACE INTO t (a, b)
    // VALUES (?, ?), with the names quoted. The four-argument arg fills all places in one pass, so
    // a name containing %3 is not expanded again.
    db.exec(QStringLiteral("INSERT %1INTO %2 (%3) VALUES (%4)")
                .arg(orReplace ? QStringLiteral("OR REPLACE ") : QString(), sql::quoteIdentifier(table),
                     columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            params);
    return db.lastInsertRowId();
}

} // namespace zyv::rowfields
