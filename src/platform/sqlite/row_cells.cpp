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
    const Value& v = row.at(index);
    if (v.isNull())
        return {&v, CellProblem::null};
    return {&v, hasKind(v, kind) ? CellProblem::none : CellProblem::wrongKind};
}

} // namespace zyv::sql
