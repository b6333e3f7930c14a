#include "platform/records/row_fields.h"

#include "platform/sqlite/row_cells.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>

namespace zyv::rowfields {

namespace {

using sql::CellKind;

// The column names are the readers' string literals: each becomes a QString once per thread, not
// at every read of every row.
const QString& columnName(const char* column)
{
    thread_local QHash<const void*, QString> names;
    auto it = names.constFind(column);
    if (it == names.constEnd())
        it = names.insert(column, QString::fromLatin1(column));
    return *it;
}

// Rows of one statement share their column list, so a column's position is looked up once per list
// and only checked on later rows (a later list may take the memory of a freed one). Columns that
// are missing are looked up every time: only old or partial rows lack one.
int columnIndex(const sql::Row& row, const char* column)
{
    const QString& name = columnName(column);
    if (row.size() == 0)
        return row.indexOf(name);
    // A few lists at once: a record's reader takes rows of its nested kinds in turn.
    struct Positions {
        const void* names = nullptr;
        QHash<const void*, int> byColumn;
    };
    thread_local std::array<Positions, 4> recent;   // the latest first
    const std::vector<QString>& names = row.columns();
    if (recent.front().names != &names) {
        auto found = std::find_if(recent.begin(), recent.end(), [&names](const Positions& p) { return p.names == &names; });
        if (found == recent.end()) {
            found = recent.end() - 1;
            found->names = &names;
            found->byColumn.clear();
        }
        std::rotate(recent.begin(), found, found + 1);
    }
    Positions& cache = recent.front();
    const auto it = cache.byColumn.constFind(column);
    if (it != cache.byColumn.constEnd() && static_cast<size_t>(*it) < names.size() && names[static_cast<size_t>(*it)] == name)
        return *it;
    const int index = row.indexOf(name);
    if (index >= 0)
        cache.byColumn.insert(column, index);
    return index;
}

sql::Cell cellOf(const sql::Row& row, const char* column, CellKind kind)
{
    return sql::cellAt(row, columnIndex(row, column), kind);
}

QString kindName(CellKind kind)
{
    switch (kind) {
    case CellKind::text: return QStringLiteral("text");
    case CellKind::integer: return QStringLiteral("an integer");
    case CellKind::number: break;
    }
    return QStringLiteral("a number");
}

[[noreturn]] void fail(const char* record, const char* column, const QString& problem)
{
    throw RecordError(record ? QString::fromLatin1(record) : QString(), columnName(column), problem);
}

[[noreturn]] void cellError(const sql::Cell& cell, const char* record, const char* column, CellKind kind)
{
    if (!record)
        fail(record, column, QStringLiteral("is missing or not ") + kindName(kind));
    switch (cell.problem) {
    case sql::CellProblem::missing: fail(record, column, QStringLiteral("is missing"));
    case sql::CellProblem::null: fail(record, column, QStringLiteral("is null"));
    case sql::CellProblem::wrongKind:
    case sql::CellProblem::none: break;
    }
    fail(record, column, QStringLiteral("is not ") + kindName(kind));
}

// A required cell of `kind`; missing, null and other kinds all fail.
const sql::Value& required(const sql::Row& row, const char* column, CellKind kind, const char* record)
{
    const sql::Cell cell = cellOf(row, column, kind);
    if (!cell.ok())
        cellError(cell, record, column, kind);
    return *cell.value;
}

// Missing or null gives none; another kind fails.
const sql::Value* optional(const sql::Row& row, const char* column, CellKind kind, const char* record)
{
    const sql::Cell cell = cellOf(row, column, kind);
    if (cell.absent())
        return nullptr;
    if (!cell.ok())
        cellError(cell, record, column, kind);
    return cell.value;
}

double realOf(const sql::Value& v)
{
    return sql::hasKind(v, CellKind::integer) ? static_cast<double>(v.toLongLong()) : v.toDouble();
}

// The form this system writes ("2024-01-15T08:30:00.120Z", six fraction digits when the instant
// has microseconds) read without the general parser, which every other form still goes through.
std::optional<UtcTime> parseCanonicalTime(const QString& text)
{
    const qsizetype n = text.size();
    if ((n != 24 && n != 27) || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') ||
        text[10] != QLatin1Char('T') || text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':') ||
        text[19] != QLatin1Char('.') || text[n - 1] != QLatin1Char('Z'))
        return std::nullopt;
    const auto digits = [&](qsizetype from, qsizetype count) -> int64_t {
        int64_t value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int64_t year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const int64_t hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    const int64_t fraction = digits(20, n - 21);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || fraction < 0)
        return std::nullopt;
    const QDate date{int(year), int(month), int(day)};
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const int64_t days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    const int64_t micros = n == 24 ? fraction * 1000 : fraction;
    return UtcTime::fromMicros((((days * 24 + hour) * 60 + minute) * 60 + second) * 1000000 + micros);
}

std::optional<UtcTime> parseTime(const QString& text)
{
    if (auto time = parseCanonicalTime(text))
        return time;
    return UtcTime::parse(text);
}

// Text that is not empty, or none (a missing, null or non-text cell included).
std::optional<QString> nonEmptyText(const sql::Row& row, const char* column)
{
    const sql::Cell cell = cellOf(row, column, CellKind::text);
    if (!cell.ok() || cell.value->toString().isEmpty())
        return std::nullopt;
    return cell.value->toString();
}

} // namespace

QString requireText(const sql::Row& row, const char* column, const char* record)
{
    return required(row, column, CellKind::text, record).toString();
}

std::optional<QString> optionalText(const sql::Row& row, const char* column, const char* record)
{
    const sql::Value* v = optional(row, column, CellKind::text, record);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

int64_t requireInteger(const sql::Row& row, const char* column, const char* record)
{
    return required(row, column, CellKind::integer, record).toLongLong();
}

std::optional<int64_t> optionalInteger(const sql::Row& row, const char* column, const char* record)
{
    const sql::Value* v = optional(row, column, CellKind::integer, record);
    return v ? std::optional<int64_t>(v->toLongLong()) : std::nullopt;
}

QString requireText(const sql::Statement& stmt, int index, const char* column, const char* record)
{
    const sql::CellProblem problem = sql::problemAt(stmt, index, CellKind::text);
    if (problem != sql::CellProblem::none)
        cellError(sql::Cell{nullptr, problem}, record, column, CellKind::text);
    return stmt.columnText(index);
}

int64_t requireInteger(const sql::Statement& stmt, int index, const char* column, const char* record)
{
    const sql::CellProblem problem = sql::problemAt(stmt, index, CellKind::integer);
    if (problem != sql::CellProblem::none)
        cellError(sql::Cell{nullptr, problem}, record, column, CellKind::integer);
    return stmt.columnInteger(index);
}

std::optional<QString> optionalText(const sql::Statement& stmt, int index, const char* column, const char* record)
{
    const sql::CellProblem problem = sql::problemAt(stmt, index, CellKind::text);
    if (problem == sql::CellProblem::missing || problem == sql::CellProblem::null)
        return std::nullopt;
    if (problem != sql::CellProblem::none)
        cellError(sql::Cell{nullptr, problem}, record, column, CellKind::text);
    return stmt.columnText(index);
}

double requireReal(const sql::Row& row, const char* column, const char* record)
{
    return realOf(required(row, column, CellKind::number, record));
}

UtcTime requireTime(const sql::Row& row, const char* column, const char* record)
{
    const auto time = parseTime(requireText(row, column, record));
    if (!time)
        fail(record, column, QStringLiteral("is not an ISO-8601 time"));
    return *time;
}

std::optional<UtcTime> optionalTime(const sql::Row& row, const char* column, Reading reading, const char* record)
{
    const auto text = nonEmptyText(row, column);
    if (!text)
        return std::nullopt;
    const auto time = parseTime(*text);
    if (!time && reading == Reading::strict)
        fail(record, column, QStringLiteral("is not an ISO-8601 time"));
    return time;
}

UtcTime timeOrEpoch(const sql::Row& row, const char* column)
{
    return optionalTime(row, column, Reading::lenient).value_or(UtcTime::fromMicros(0));
}

bool flagExactlyOne(const sql::Row& row, const char* column)
{
    const sql::Cell cell = cellOf(row, column, CellKind::integer);
    return cell.ok() && cell.value->toLongLong() == 1;
}

int64_t counterOrZero(const sql::Row& row, const char* column) { return optionalInteger(row, column).value_or(0); }

double realOrZero(const sql::Row& row, const char* column)
{
    const sql::Value* v = optional(row, column, CellKind::number, nullptr);
    return v ? realOf(*v) : 0.0;
}

sql::Value timeValue(const UtcTime& time) { return time.toIso(); }
sql::Value timeValue(const std::optional<UtcTime>& time) { return time ? sql::Value(time->toIso()) : sql::Value(); }
sql::Value textValue(const std::optional<QString>& text) { return text ? sql::Value(*text) : sql::Value(); }
sql::Value integerValue(int64_t value) { return sql::Value(static_cast<qlonglong>(value)); }
sql::Value integerValue(const std::optional<int64_t>& value)
{
    return value ? sql::Value(static_cast<qlonglong>(*value)) : sql::Value();
}

sql::Row rowFrom(const ColumnValues& values)
{
    auto names = std::make_shared<std::vector<QString>>();
    std::vector<sql::Value> cells;
    for (const auto& [name, value] : values) {
        names->push_back(name);
        cells.push_back(value);
    }
    return sql::Row(std::move(names), std::move(cells));
}

json columnsToJson(const ColumnValues& values)
{
    json out = json::object();
    for (const auto& [name, value] : values) {
        const std::string key = name.toStdString();
        if (value.isNull())
            out[key] = nullptr;
        else if (sql::hasKind(value, CellKind::integer))
            out[key] = static_cast<int64_t>(value.toLongLong());
        else if (sql::hasKind(value, CellKind::number))
            out[key] = value.toDouble();
        else
            out[key] = value.toString().toStdString();
    }
    return out;
}

sql::Row rowFromJson(const json& object)
{
    if (!object.is_object())
        throw RecordError(QString(), QString(), QStringLiteral("the record is not a JSON object"));
    // Stored maps of one kind come in runs with the same keys (every award of a result, every
    // score of a backup), and a record nests a few kinds in turn (a score, then its awards): maps
    // of the same keys share one column list, so readers find their columns by position.
    struct Columns {
        std::vector<std::string> keys;
        std::shared_ptr<const std::vector<QString>> names;
    };
    constexpr size_t kKinds = 4;
    thread_local std::array<Columns, kKinds> recent;   // the latest first
    const auto& members = object.get_ref<const json::object_t&>();
    const auto sameKeys = [&members](const Columns& c) {
        if (!c.names || c.keys.size() != members.size())
            return false;
        auto key = c.keys.begin();
        for (auto member = members.begin(); member != members.end(); ++member, ++key) {
            if (*key != member->first)
                return false;
        }
        return true;
    };
    const auto found = std::find_if(recent.begin(), recent.end(), sameKeys);
    if (found == recent.end()) {
        Columns fresh;
        auto names = std::make_shared<std::vector<QString>>();
        names->reserve(members.size());
        for (const auto& [key, value] : members) {
            names->push_back(QString::fromStdString(key));
            fresh.keys.push_back(key);
        }
        fresh.names = std::move(names);
        std::move_backward(recent.begin(), recent.end() - 1, recent.end());
        recent.front() = std::move(fresh);
    } else if (found != recent.begin()) {
        std::rotate(recent.begin(), found, found + 1);
    }
    const Columns& last = recent.front();
    std::vector<sql::Value> cells;
    cells.reserve(members.size());
    for (const auto& [key, value] : members) {
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            cells.emplace_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        } else if (value.is_number_integer()) {
            cells.emplace_back(static_cast<qlonglong>(value.get<int64_t>()));
        } else if (value.is_number()) {
            cells.emplace_back(value.get<double>());
        } else if (value.is_null()) {
            cells.emplace_back();
        } else {
            cells.emplace_back(QVariant::fromValue(QByteArray(value.dump().c_str())));   // of no column's kind
        }
    }
    return sql::Row(last.names, std::move(cells));
}

int64_t insertRow(sql::Database& db, const QString& table, const ColumnValues& values, bool orReplace)
{
    QStringList columns;
    std::vector<sql::Value> params;
    params.reserve(values.size());
    for (const auto& [name, value] : values) {
        columns << sql::quoteIdentifier(name);
        params.push_back(value);
    }
    db.exec(QStringLiteral("INSERT %1INTO %2 (%3) VALUES (%4)")
                .arg(orReplace ? QStringLiteral("OR REPLACE ") : QString(), sql::quoteIdentifier(table),
                     columns.join(QStringLiteral(", ")), sql::placeholders(static_cast<qsizetype>(values.size()))),
            params);
    return db.lastInsertRowId();
}

} // namespace zyv::rowfields
