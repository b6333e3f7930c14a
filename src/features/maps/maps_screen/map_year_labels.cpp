/*
 * Turns years into display text, with negative years as BC and zero upwards as AD.
 */
#include "features/maps/maps_screen/map_year_labels.h"

#include "core/maps/historical_map_pack.h"

#include <cstdlib>

namespace zyv::map_year_labels {

QString formatYear(int year, bool showEra)
{
    // Widened first, because the absolute value of the smallest int does not fit an int.
    const QString number = QString::number(std::llabs(static_cast<long long>(year)));
    if (!showEra)
        return number;
    return number + (year >= 0 ? QStringLiteral(" AD") : QStringLiteral(" BC"));
}

QString dateLineFromYears(std::optional<int> startYear, std::optional<int> endYear)
{
    if (startYear && endYear)
        return formatYear(*startYear) + QLatin1Char('-') + formatYear(*endYear);
    if (startYear)
        return formatYear(*startYear);
    if (endYear)
        return formatYear(*endYear);
    return {};
}

QString dateLine(const HistoricalMapEntity& entity)
{
    // An empty label counts as missing, so the entity's years are used instead.
    if (entity.dateLabel && !entity.dateLabel->isEmpty())
        return *entity.dateLabel;
    return dateLineFromYears(entity.startYear, entity.endYear);
}

} // namespace zyv::map_year_labels
