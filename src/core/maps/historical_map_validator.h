#pragma once

#include <QStringList>

namespace zyv {

struct HistoricalMapPack;

// Every rule a pack breaks, in the order the checks run; empty when the pack is valid.
struct HistoricalMapValidationResult {
    QStringList errors;
    bool isValid() const { return errors.isEmpty(); }
};

// Checks the rules between a pack's records (ids, references, years, keys, geometry, app links).
// Reports and never throws for the pack's own faults.
HistoricalMapValidationResult validateHistoricalMapPack(const HistoricalMapPack& pack);

} // namespace zyv
