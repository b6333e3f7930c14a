#pragma once

#include "core/maps/historical_map_pack.h"

#include <QSet>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace zyv {

// One search result.
struct HistoricalMapSearchHit {
    QString entityId;
    QString entityType;
    QString label;
    std::optional<QString> summary;
    std::optional<QString> descriptor;
    std::optional<int> startYear;
    std::optional<int> endYear;
    std::optional<int> representativeYear;
};

// The best map entity linked to some Strong's keys.
struct HistoricalMapStrongTarget {
    QString entityId;
    QString entityType;   // "place", "region", "event", "person", "period", "route" or another type
};

// One marker: a place, an event at its place, or a route at the mean of its places.
struct HistoricalMapOverlay {
    QString entityId;
    QString entityType;
    QString label;
    HistoricalMapPoint point;
    std::optional<HistoricalLatLng> latLng;
    std::optional<QString> kind;
    std::optional<QString> dateLabel;
    std::optional<QString> summary;
    // How much the Bible says of it (0 when unknown): where labels crowd, the better known keep theirs.
    double renown = 0;
};

// A point of an outline; the map view prefers the latitude and longitude when both are set.
struct HistoricalMapShapePoint {
    std::optional<HistoricalMapPoint> point;
    std::optional<HistoricalLatLng> latLng;
};

struct HistoricalMapShapePath {
    std::vector<HistoricalMapShapePoint> points;
    bool closed = false;   // an area ring, else a line
};

// One outline: a region's area or a route's line.
struct HistoricalMapShape {
    QString entityId;
    QString entityType;
    QString label;
    std::vector<HistoricalMapShapePath> paths;
    std::optional<QString> dateLabel;
    std::optional<QString> summary;
};

// What markers and outlines to show: the enabled layers ("place", "event", "route", "region"),
// an entity shown whatever its years, the visible years (none on either side: all years), and
// whether undated entities always show.
struct HistoricalMapLayerQuery {
    QSet<QString> layers;
    std::optional<QString> focusEntityId;
    std::optional<int> startYear;
    std::optional<int> endYear;
    bool includeUndated = true;
};

// One row of the timeline: a period, an event or a person with its years.
struct HistoricalTimelineItem {
    QString entityId;
    QString entityType;   // "period", "event", "person"; a single-entity lookup may give others
    QString label;
    std::optional<int> rangeStartYear;
    std::optional<int> rangeEndYear;
    std::optional<int> representativeYear;
    int timelineRenownScore = 0;
    bool isForced = false;

    bool operator==(const HistoricalTimelineItem&) const = default;
};

// One entity's full record, of whichever kind the database row names.
using HistoricalMapEntityRecord = std::variant<HistoricalPlace, HistoricalRegion, HistoricalPerson, HistoricalEvent,
                                               HistoricalPeriod, HistoricalRoute>;

// The fields every kind shares.
inline const HistoricalMapEntity& entityBase(const HistoricalMapEntityRecord& record)
{
    return std::visit([](const auto& r) -> const HistoricalMapEntity& { return r; }, record);
}

// "place", "region", "person", "event", "period" or "route".
QString entityTypeOf(const HistoricalMapEntityRecord& record);

} // namespace zyv
