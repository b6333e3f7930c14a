#pragma once

#include "platform/sqlite/database.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zyv::map_rows {

// The maps database's lenient numbers: an integer unchanged, a real truncated toward zero, a
// decimal text parsed; anything else (a null, a blob, text that is no number) none. Years, sort
// orders and flags of the timeline and of the detail records are all read this way.
std::optional<int64_t> intFromRow(const sql::Row& row, const QString& column);
// The same, kept inside 32 bits.
std::optional<int> int32FromRow(const sql::Row& row, const QString& column);
// None counts as 0; any other value than 0 is yes.
bool boolFromRow(const sql::Row& row, const QString& column);

} // namespace zyv::map_rows
