/*
 * Reads typed values out of a corpus row and throws on the first that does not fit. required() and
 * optional() both look the cell up by name and kind and differ only in how they take an absent
 * one; the public functions convert what they hand back. The check functions run the same reads
 * and drop the value.
 */
#include "models/corpus_row.h"

#include "platform/sqlite/row_cells.h"

namespace zyv {

// With "words", "gloss" and "is null" the text reads "words row: column gloss is null".
CorpusRecordError::CorpusRecordError(const char* record, const QString& column, const QString& problem)
    : std::runtime_error(QStringLiteral("%1 row: column %2 %3")
                             .arg(QLatin1String(record), column, problem)
                             .toStdString())
    , m_column(column)
{
}

namespace corpusrow {

namespace {

using sql::CellKind;
using sql::CellProblem;

QString problemText(CellProblem problem, CellKind kind)
{
    switch (problem) {
    case CellProblem::missing: return QStringLiteral("is missing");
    case CellProblem::null: return QStringLiteral("is null");
    case CellProblem::wrongKind:
    case CellProblem::none: break;
    }
    // Reached for a value of the wrong kind, so the wording follows the kind that was asked for,
    // not the one found.
    return kind == CellKind::text ? QStringLiteral("is not text") : QStringLiteral("is not an integer");
}

const QVariant& required(const sql::Row& row, const char* record, const char* column, CellKind kind)
{
    const QString name = QLatin1String(column);
    const sql::Cell cell = sql::cellOf(row, name, kind);
    if (!cell.ok())
        throw CorpusRecordError(record, name, problemText(cell.problem, kind));
    // The cell is a local, but the value it points to is not copied; the callers convert it at
    // once, within the same expression.
    return *cell.value;
}

// Missing or null gives none; another kind fails.
const QVariant* optional(const sql::Row& row, const char* record, const char* column, CellKind kind)
{
    const QString name = QLatin1String(column);
    const sql::Cell cell = sql::cellOf(row, name, kind);
    // Tested before ok(), or a missing or null column would throw as it does in required().
    if (cell.absent())
        return nullptr;
    if (!cell.ok())
        throw CorpusRecordError(record, name, problemText(cell.problem, kind));
    return cell.value;
}

} // namespace

QString requireText(const sql::Row& row, const char* record, const char* column)
{
    return required(row, record, column, CellKind::text).toString();
}

int64_t requireInteger(const sql::Row& row, const char* record, const char* column)
{
    return required(row, record, column, CellKind::integer).toLongLong();
}

std::optional<QString> optionalText(const sql::Row& row, const char* record, const char* column)
{
    const QVariant* v = optional(row, record, column, CellKind::text);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<int64_t> optionalInteger(const sql::Row& row, const char* record, const char* column)
{
    const QVariant* v = optional(row, record, column, CellKind::integer);
    return v ? std::optional<int64_t>(v->toLongLong()) : std::nullopt;
}

void checkOptionalText(const sql::Row& row, const char* record, const char* column)
{
    (void)optionalText(row, record, column);
}

void checkOptionalInteger(const sql::Row& row, const char* record, const char* column)
{
    (void)optionalInteger(row, record, column);
}

} // namespace corpusrow
} // namespace zyv
