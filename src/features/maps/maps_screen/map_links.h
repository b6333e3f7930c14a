#pragma once

#include "core/links/link_route_args.h"
#include "core/maps/map_query_records.h"

#include <QString>

#include <optional>
#include <utility>

namespace zyv::map_links {

// Host "maps" on the "zyv" scheme.
bool isMapAppLink(const QString& link);
// The link carries source=timeline: the timeline made it.
bool mapLinkSourceIsTimeline(const QString& link);
// One of the six kind words exactly; anything else none.
std::optional<HistoricalMapTargetKind> kindFromSegment(const QString& text);
// (id, kind) of zyv://maps/<kind>/<id> or zyv://<kind>/<id>; path segments decoded, nothing trimmed.
std::optional<std::pair<QString, HistoricalMapTargetKind>> targetPartsFromAppLink(const QString& link);
// The two years of zyv://timeline/date_range/<start>/<end>.
std::optional<std::pair<int, int>> timelineDateRangeFromLink(const QString& link);

// zyv://maps/<kind>/<id> of a record, the kind from its class; the id inserted unchanged.
QString appLinkForEntity(const HistoricalMapEntityRecord& entity);
QString appLinkForRelatedEntity(const QString& type, const QString& id);
// zyv://maps/<kind>/<id>?source=timeline, segments encoded; "location" is written "place".
QString timelineMapLink(const HistoricalTimelineItem& item);
// zyv://timeline/date_range/<start>/<end>?entity=<id>
QString timelineDateRangeLink(int startYear, int endYear, const QString& entityId);

} // namespace zyv::map_links
