/*
 * Reads loosely typed SQLite columns as integers and flags; the 32-bit and flag readers both build
 * on intFromRow.
 */
#include "core/maps/map_row_values.h"

#include <algorithm>
#include <cmath>

namespace zyv::map_rows {

std::optional<int64_t> intFromRow(const sql::Row& row, const QString& column)
{
    const auto& v = row.value(column);
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Casting a double beyond the 64-bit range is undefined, so NaN, infinities and magnitudes
        // above 9.0e18 give none. Otherwise -2.7 becomes -2.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        return static_cast<int64_t>(std::trunc(d));
    }
    case QMetaType::QString: {
        // The whole text must be an integer: "12" gives 12, "12.5" none.
        bool ok = false;
        const auto n = v.toString().toLongLong(&ok, 10);
        return ok ? std::optional<int64_t>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<int> int32FromRow(const sql::Row& row, const QString& column)
{
    const auto n = intFromRow(row, column);
    if (!n)
        return std::nullopt;
    return static_cast<int>(std::clamp<int64_t>(*n, INT32_MIN, INT32_MAX));
}

bool boolFromRow(const sql::Row& row, const QString& column)
{
    return intFromRow(row, column).value_or(0) != 0;
}

} // namespace zyv::map_rows
