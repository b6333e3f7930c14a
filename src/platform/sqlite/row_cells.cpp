/*
 * Tells why a cell cannot be read as text, integer or number, for copied rows and for statements
 * read in place. Both paths test in the same order: a negative index is missing, then NULL, then
 * the wrong kind. Nothing is converted, so the text "5" does not count as an integer.
 */
#include "platform/sqlite/row_cells.h"

#include <QMetaType>

namespace zyv::sql {

bool hasKind(const Value& value, CellKind kind)
{
    const int t = value.typeId();
    const bool integer = t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::ULongLong || t == QMetaType::UInt;
    switch (kind) {
    case CellKind::text: return t == QMetaType::QString;
    case CellKind::integer: return integer;
    case CellKind::number: return integer || t == QMetaType::Double || t == QMetaType::Float;
    }
    return false;
}

Cell cellAt(const Row& row, int index, CellKind kind)
{
    if (index < 0)
        return {nullptr, CellProblem::missing};
    // The returned Cell points into the row, so it must not outlive it.
    const Value& v = row.at(index);
    if (v.isNull())
        return {&v, CellProblem::null};
    return {&v, hasKind(v, kind) ? CellProblem::none : CellProblem::wrongKind};
}

CellProblem problemAt(const Statement& stmt, int index, CellKind kind)
{
    if (index < 0)
        return CellProblem::missing;
    const ColumnType type = stmt.columnType(index);
    if (type == ColumnType::null)
        return CellProblem::null;
    bool ok = false;
    switch (kind) {
    case CellKind::text: ok = type == ColumnType::text; break;
    case CellKind::integer: ok = type == ColumnType::integer; break;
    // Whole numbers may be stored as integers, so a number accepts both classes.
    case CellKind::number: ok = type == ColumnType::integer || type == ColumnType::real; break;
    }
    return ok ? CellProblem::none : CellProblem::wrongKind;
}

} // namespace zyv::sql
