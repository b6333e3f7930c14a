#pragma once

#include "core/maps/map_query_records.h"

#include <QSet>
#include <QString>

#include <vector>

namespace zyv::timeline_display {

// The years an item covers and stands for; 0 when it has none.
int itemStart(const HistoricalTimelineItem& item);
int itemEnd(const HistoricalTimelineItem& item);
int representativeYear(const HistoricalTimelineItem& item);

// Whether the item meets the window (a single shared year is enough).
bool itemVisible(const HistoricalTimelineItem& item, int firstYear, int lastYear);

// How many people and events the canvas labels for a window span and width.
int personDisplayLimit(int span, double width);
int eventLimit(int span, double width);

// Forced first, then renown, a shorter span, an earlier year, the label: negative, 0 or positive.
int compareDisplayPriority(const HistoricalTimelineItem& a, const HistoricalTimelineItem& b);
std::vector<HistoricalTimelineItem> chronologicalItems(std::vector<HistoricalTimelineItem> items);

// The item's bucket among `buckets` equal stretches of the window.
int bucketIndex(const HistoricalTimelineItem& item, int buckets, int firstYear, int lastYear);

// At most `limit` items (more only when more are forced or highlighted): the forced and
// highlighted ones, a top share by renown, then an even spread over the window, then by renown;
// returned in chronological order.
std::vector<HistoricalTimelineItem> prioritizedDisplayItems(const std::vector<HistoricalTimelineItem>& items,
                                                            const QSet<QString>& highlightedIds, int limit,
                                                            int firstYear, int lastYear, double width);

} // namespace zyv::timeline_display
