#pragma once

#include "platform/sqlite/database.h"

#include <QString>

namespace zyv::sql {

// The lower layer of the strict row readers (user records, corpus records): find one cell and
// say what keeps it from being read as a kind. Each reader turns a problem into its own error.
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

// The cell of `column`, checked to hold `kind`.
Cell cellOf(const Row& row, const QString& column, CellKind kind);

} // namespace zyv::sql
