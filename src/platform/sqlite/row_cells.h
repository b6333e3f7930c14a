#pragma once

#include "platform/sqlite/database.h"

#include <QString>

namespace zyv::sql {

// The lower layer of the row readers (platform/records): say what keeps one cell from being read
// as a kind; the readers turn a problem into their error.
enum class CellKind { text, integer, number };   // number: integer or real
enum class CellProblem { none, missing, null, wrongKind };

bool hasKind(const Value& value, CellKind kind);

struct Cell {
    const Value* value = nullptr;   // null only when the column is missing
    CellProblem problem = CellProblem::none;

    bool ok() const { return problem == CellProblem::none; }
    // An optional read: a missing or null cell is simply absent.
    bool absent() const { return problem == CellProblem::missing || problem == CellProblem::null; }
};

// The cell at `index` (negative: the column is missing), checked to hold `kind`.
Cell cellAt(const Row& row, int index, CellKind kind);
// The same check on the current row of a statement read in place.
CellProblem problemAt(const Statement& stmt, int index, CellKind kind);

} // namespace zyv::sql
