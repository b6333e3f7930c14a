// Which events and people the timeline canvas labels: never an empty stretch beside a crowded one.
#include "features/maps/maps_screen/timeline_display_selection.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zyv::timeline_display {

namespace {

// Three-way comparison that needs only the less-than operator. Callers swap the arguments to sort
// from high to low.
int displayCompareValues(auto a, auto b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int displayLabelCompare(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The cap of the window's span: people in the first of the pair, events in the second.
std::pair<int, int> displaySpanCaps(int span)
{
    // The upper bounds are inclusive: a span of 150 gives 220 people and 180 events, 151 gives 200
    // and 160.
    if (span <= 150)
        return {220, 180};
    if (span <= 350)
        return {200, 160};
    if (span <= 800)
        return {180, 140};
    if (span <= 2200)
        return {150, 115};
    return {130, 96};
}

int displayWidthBase(double width, double per, int lo, int hi)
{
    // One item for each full step of per pixels, held between lo and hi: 1800 pixels at 18 each
    // give 100. A negative width counts as zero and so gives lo.
    const double n = std::floor(std::max(0.0, width) / per);
    return static_cast<int>(std::clamp(n, static_cast<double>(lo), static_cast<double>(hi)));
}

// The chosen items in the order first chosen; choosing again replaces in place.
class DisplayChoice {
public:
    // An id already present keeps its place and leaves count unchanged, so the selection passes
    // may offer the same item repeatedly without using up the limit.
    void choose(const HistoricalTimelineItem& item)
    {
        if (const auto it = m_index.constFind(item.entityId); it != m_index.constEnd()) {
            m_items[static_cast<size_t>(*it)] = item;
            return;
        }
        m_index.insert(item.entityId, static_cast<int>(m_items.size()));
        m_items.push_back(item);
    }
    int count() const { return static_cast<int>(m_items.size()); }
    // Empties the list but not the index, so nothing may be chosen afterwards.
    std::vector<HistoricalTimelineItem> take() { return std::move(m_items); }

private:
    // Position in m_items by entity id; it stays correct because items are never removed or
    // reordered.
    QHash<QString, int> m_index;
    std::vector<HistoricalTimelineItem> m_items;
};

void sortByDisplayPriority(std::vector<HistoricalTimelineItem>& items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return compareDisplayPriority(a, b) < 0; });
}

} // namespace

int itemStart(const HistoricalTimelineItem& item)
{
    // Takes the smaller end, so a range stored in reverse still works. With one end missing, the
    // representative year comes before the other end: only a start of 1200 and a representative
    // year of 1210 run from 1200 to 1210.
    if (item.rangeStartYear && item.rangeEndYear)
        return std::min(*item.rangeStartYear, *item.rangeEndYear);
    return item.rangeStartYear.value_or(item.representativeYear.value_or(item.rangeEndYear.value_or(0)));
}

int itemEnd(const HistoricalTimelineItem& item)
{
    if (item.rangeStartYear && item.rangeEndYear)
        return std::max(*item.rangeStartYear, *item.rangeEndYear);
    return item.rangeEndYear.value_or(item.representativeYear.value_or(item.rangeStartYear.value_or(0)));
}

int representativeYear(const HistoricalTimelineItem& item)
{
    if (item.representativeYear)
        return *item.representativeYear;
    // A range without a year of its own is represented by its earlier end, not its middle.
    if (item.rangeStartYear && item.rangeEndYear)
        return std::min(*item.rangeStartYear, *item.rangeEndYear);
    return item.rangeStartYear.value_or(item.rangeEndYear.value_or(0));
}

bool itemVisible(const HistoricalTimelineItem& item, int firstYear, int lastYear)
{
    // Both edges count: an item ending in 1500 is visible in a window that starts in 1500.
    return !(itemEnd(item) < firstYear || lastYear < itemStart(item));
}

int personDisplayLimit(int span, double width)
{
    // The tighter of the two bounds wins: 1800 pixels allow 100 people, below the 200 of a
    // 200-year span, while 5000 pixels allow 220 and are cut to 200.
    return std::min(displayWidthBase(width, 18, 56, 220), displaySpanCaps(span).first);
}

int eventLimit(int span, double width)
{
    return std::min(displayWidthBase(width, 22, 40, 180), displaySpanCaps(span).second);
}

// Negative when a ranks first: forced items, then the higher renown score, the shorter range, the
// earlier year and lastly the label.
int compareDisplayPriority(const HistoricalTimelineItem& a, const HistoricalTimelineItem& b)
{
    if (int c = displayCompareValues(b.isForced, a.isForced))
        return c;
    if (int c = displayCompareValues(b.timelineRenownScore, a.timelineRenownScore))
        return c;
    const auto spanOf = [](const HistoricalTimelineItem& i) {
        // Widened before subtracting, as the distance between two int years may not fit an int.
        return std::llabs(static_cast<long long>(itemEnd(i)) - itemStart(i));
    };
    if (int c = displayCompareValues(spanOf(a), spanOf(b)))
        return c;
    if (int c = displayCompareValues(representativeYear(a), representativeYear(b)))
        return c;
    return displayLabelCompare(a.label, b.label);
}

std::vector<HistoricalTimelineItem> chronologicalItems(std::vector<HistoricalTimelineItem> items)
{
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        int c = displayCompareValues(itemStart(a), itemStart(b));
        if (!c)
            c = displayCompareValues(itemEnd(a), itemEnd(b));
        if (!c)
            c = displayCompareValues(b.timelineRenownScore, a.timelineRenownScore);
        if (!c)
            c = displayLabelCompare(a.label, b.label);
        return c < 0;
    });
    return items;
}

int bucketIndex(const HistoricalTimelineItem& item, int buckets, int firstYear, int lastYear)
{
    // Also keeps the last clamp valid, whose upper bound would otherwise be below zero.
    if (buckets <= 0)
        return 0;
    // At least 1, so a window of a single year does not divide by zero.
    const double span = std::clamp(std::fabs(static_cast<double>(lastYear) - firstYear), 1.0, 8000.0);
    const int lo = std::min(firstYear, lastYear);
    const int hi = std::max(firstYear, lastYear);
    const int y = std::clamp(representativeYear(item), lo, hi);
    // Kept just under 1 so the last year stays in the last bucket. In a window from 1000 to 1500
    // with 5 buckets, 1250 gives 0.5 and bucket 2, and 1500 gives bucket 4.
    const double fraction = std::clamp((static_cast<double>(y) - firstYear) / span, 0.0, 0.999999);
    return std::clamp(static_cast<int>(std::floor(fraction * buckets)), 0, buckets - 1);
}

// Chooses in four passes: forced and highlighted items, the best ranked overall, the best of each
// stretch of the window, then the best of the rest. The result is in chronological order.
std::vector<HistoricalTimelineItem> prioritizedDisplayItems(const std::vector<HistoricalTimelineItem>& items,
                                                            const QSet<QString>& highlightedIds, int limit,
                                                            int firstYear, int lastYear, double width)
{
    if (limit >= static_cast<int>(items.size()))
        return chronologicalItems(items);
    DisplayChoice chosen;
    std::vector<HistoricalTimelineItem> ranked = items;
    sortByDisplayPriority(ranked);

    // This pass ignores the limit, so many forced or highlighted items can make the result longer
    // than it.
    for (const auto& item : ranked) {
        if (item.isForced || highlightedIds.contains(item.entityId))
            chosen.choose(item);
    }

    // About a third of the limit goes to rank alone, counting the items already chosen: 100 gives
    // 32, 10 gives the minimum of 4, and 2 gives 2, as the quota may not exceed the limit.
    const int quota = std::clamp(std::max(static_cast<int>(std::lround(0.32 * limit)), 4), 0, std::max(limit, 0));
    for (const auto& item : ranked) {
        if (chosen.count() >= quota)
            break;
        chosen.choose(item);
    }

    // One bucket per 150 pixels, between 4 and 18: a width of 900 gives 6.
    const int bucketCount =
        static_cast<int>(std::clamp(std::floor(std::max(0.0, width) / 150.0), 4.0, 18.0));
    std::vector<std::vector<HistoricalTimelineItem>> buckets(static_cast<size_t>(bucketCount));
    for (const auto& item : items)
        buckets[static_cast<size_t>(bucketIndex(item, bucketCount, firstYear, lastYear))].push_back(item);
    // Rounded up, so a limit of 100 over 6 buckets gives 17 each.
    const int perBucket = std::max(1, (std::max(limit, 0) + bucketCount - 1) / bucketCount);
    for (auto& bucket : buckets) {
        sortByDisplayPriority(bucket);
        // Items chosen earlier still count towards a bucket's share, so a bucket may add fewer new
        // ones than this.
        const int take = std::min(perBucket, static_cast<int>(bucket.size()));
        for (int i = 0; i < take; ++i) {
            if (chosen.count() >= limit)
                break;
            chosen.choose(bucket[static_cast<size_t>(i)]);
        }
        if (chosen.count() >= limit)
            break;
    }

    // Places left by sparse buckets or repeated choices go to the best ranked items still missing.
    for (const auto& item : ranked) {
        if (chosen.count() >= limit)
            break;
        chosen.choose(item);
    }
    return chronologicalItems(chosen.take());
}

} // namespace zyv::timeline_display
