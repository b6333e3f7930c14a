#pragma once

#include <QString>

#include <optional>

namespace zyv {

struct HistoricalMapEntity;

namespace map_year_labels {

// "1000 BC", "30 AD", "0 AD"; without the era, the absolute year alone.
QString formatYear(int year, bool showEra = true);
// Both years "1010 BC-970 BC", one of them alone, or the empty text.
QString dateLineFromYears(std::optional<int> startYear, std::optional<int> endYear);
// The entity's own date label when it has one, else its years.
QString dateLine(const HistoricalMapEntity& entity);

} // namespace map_year_labels
} // namespace zyv
