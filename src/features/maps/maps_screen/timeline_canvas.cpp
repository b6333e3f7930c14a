// The timeline canvas's layout: three bands of markers, each row a lane of markers that do not overlap.
#include "features/maps/maps_screen/timeline_canvas.h"

#include "features/maps/maps_screen/map_links.h"
#include "features/maps/maps_screen/timeline_display_selection.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace zyv::timeline_canvas {

namespace {

using timeline_display::itemEnd;
using timeline_display::itemStart;
using timeline_display::representativeYear;

// Rounds the quotient up for n of zero or more: 5 over 4 gives 2, and 0 gives 0.
int canvasCeilDiv(int n, int d)
{
    return (n + d - 1) / d;
}

// Years between the window's ends, held to 1..8000. The lower bound keeps yearX from dividing by
// zero when both ends are the same year.
double canvasSpan(const Window& w)
{
    return std::clamp(std::fabs(static_cast<double>(w.lastYear) - w.firstYear), 1.0, 8000.0);
}

// Pixels. The pitch is the step from one lane's top to the next; it exceeds markerHeight by 2,
// which is the empty strip between stacked markers.
struct BandStyle {
    double pitch;
    double markerHeight;
};
constexpr BandStyle kPeriodBand{16, 14};
constexpr BandStyle kEventBand{18, 16};
constexpr BandStyle kPersonBand{18, 16};

// Selected, then highlighted, then the rest.
int canvasEmphasisRank(const HistoricalTimelineItem& item, const std::optional<QString>& selected,
                       const QSet<QString>& highlighted)
{
    // Tested first, so an item that is both selected and highlighted ranks as selected.
    if (selected && item.entityId == *selected)
        return 0;
    if (highlighted.contains(item.entityId))
        return 1;
    return 2;
}

std::vector<HistoricalTimelineItem> sortedPeriods(std::vector<HistoricalTimelineItem> items)
{
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (itemStart(a) != itemStart(b))
            return itemStart(a) < itemStart(b);
        // With equal starts the longer period goes first and so claims the upper lane, with the
        // shorter ones it covers below it.
        return itemEnd(a) > itemEnd(b);
    });
    return items;
}

std::vector<HistoricalTimelineItem> sortedEvents(std::vector<HistoricalTimelineItem> items)
{
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        if (representativeYear(a) != representativeYear(b))
            return representativeYear(a) < representativeYear(b);
        // Within a year the higher score is placed first, which matters once lanes run out.
        return a.timelineRenownScore > b.timelineRenownScore;
    });
    return items;
}

std::vector<HistoricalTimelineItem> sortedPeople(std::vector<HistoricalTimelineItem> items)
{
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        // Forced people precede everyone else whatever their start, so the result as a whole does
        // not run left to right.
        if (a.isForced != b.isForced)
            return a.isForced;
        if (itemStart(a) != itemStart(b))
            return itemStart(a) < itemStart(b);
        return a.timelineRenownScore > b.timelineRenownScore;
    });
    return items;
}

// The emphasis rank before a band's own order (a stable sort keeps the band's order within a rank).
std::vector<HistoricalTimelineItem> emphasisFirst(std::vector<HistoricalTimelineItem> items,
                                                  const std::optional<QString>& selected,
                                                  const QSet<QString>& highlighted)
{
    // placeBand hands out lanes in list order and drops what does not fit, so moving emphasised
    // items to the front is what keeps them on a crowded canvas.
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        return canvasEmphasisRank(a, selected, highlighted) < canvasEmphasisRank(b, selected, highlighted);
    });
    return items;
}

double periodMarkerWidth(const HistoricalTimelineItem& item, const Window& window, double width)
{
    const double x1 = yearX(itemStart(item), window, width);
    const double x2 = yearX(itemEnd(item), window, width);
    // At least 18 pixels, however short the period: in a 1000-year window drawn 800 wide, ten
    // years come to 8 pixels and are widened to 18.
    return boundedClamp(std::fabs(x2 - x1), 18, width);
}

// (left, width) of a person's marker; `text` is measured for the width.
std::pair<double, double> personMarkerGeometry(const TextMeasure& measure, const HistoricalTimelineItem& item,
                                               const QString& text, const Window& window, double width)
{
    const double x1 = yearX(itemStart(item), window, width);
    const double x2 = yearX(itemEnd(item), window, width);
    // The longer of the lifespan and the label decides the width, within 48 and the canvas width.
    const double w = boundedClamp(std::max(std::fabs(x2 - x1), labelWidth(measure, text, width)), 48, width);
    // Pulls the marker back so that it ends inside the canvas: at width 800, a start at 780 with a
    // 100-pixel marker gives left 700. The inner clamp keeps the limit at 0 when the marker is
    // wider than the canvas.
    const double left = boundedClamp(x1, 0, boundedClamp(width - w, 0, width));
    return {left, w};
}

// Counts whole lanes only: a height of 50 at pitch 18 holds 2, and the remaining 14 pixels stay
// empty.
int bandCapacity(double height, double pitch)
{
    return height < pitch ? 0 : static_cast<int>(std::floor(height / pitch));
}

struct BandPlacement {
    MarkerBand band;
    BandStyle style;
    double top;
    double height;
    // Pixels by which two markers may overlap and still share a lane.
    double tolerance;
    double gap;   // added to the right end of the lane interval
};

// Appends one band's markers to `out`, giving each item in turn the first lane with room. The
// order of `sorted` is therefore the priority: items that find no lane within the band's height
// are left out.
void placeBand(std::vector<PlacedMarker>& out, const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& sorted,
               const BandPlacement& band, const Window& window, const std::optional<QString>& selected,
               const QSet<QString>& highlighted, double width)
{
    const int capacity = bandCapacity(band.height, band.style.pitch);
    if (capacity < 1)
        return;
    // Each lane keeps all its intervals, not just its last right end, because emphasised items
    // come first and later ones may belong to the left of them.
    std::vector<std::vector<std::pair<double, double>>> lanes;
    for (const auto& item : sorted) {
        double left = 0;
        double w = 0;
        QString text;
        switch (band.band) {
        case MarkerBand::period:
            left = yearX(itemStart(item), window, width);
            w = periodMarkerWidth(item, window, width);
            text = item.label;
            break;
        case MarkerBand::event:
            std::tie(left, w) = eventMarkerGeometry(measure, item, window, width);
            // An event whose left edge falls on the canvas's right edge has no room and takes no
            // lane.
            if (w <= 0)
                continue;
            text = displayLabel(item, window.firstYear);
            break;
        case MarkerBand::person:
            std::tie(left, w) = personMarkerGeometry(measure, item, item.label, window, width);
            text = displayLabel(item, window.firstYear);
            break;
        }
        const int lane = highlightTimelineLane(lanes, left, left + w + band.gap, band.tolerance);
        // Skips rather than stops: a later, narrower marker may still fit a gap in a lane that is
        // within capacity.
        if (lane >= capacity)
            continue;
        PlacedMarker m;
        m.item = item;
        m.band = band.band;
        m.left = left;
        // Lane 0 sits at the band's top; at pitch 18, lane 2 starts 36 pixels lower.
        m.top = band.top + lane * band.style.pitch;
        m.width = w;
        m.height = band.style.markerHeight;
        m.text = text;
        m.link = mapLink(item);
        m.selected = selected && item.entityId == *selected;
        m.highlighted = highlighted.contains(item.entityId);
        out.push_back(std::move(m));
    }
}

} // namespace

// Unlike std::clamp, this is defined when lo exceeds hi, and lo then wins: (30, 48, 40) gives 48.
// Narrow canvases produce such bounds.
double boundedClamp(double v, double lo, double hi)
{
    return std::max(lo, std::min(v, hi));
}

TextMeasure markerTextMeasure()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(10);
    font.setBold(true);
    // The metrics are held by value inside the returned function, so it can outlive this call; a
    // later change of the application font does not reach it.
    return [metrics = QFontMetricsF(font)](const QString& text) { return metrics.horizontalAdvance(text); };
}

// Estimates the height from item counts alone, before any window or width is known. Five periods,
// 20 events and 30 people give 80 + 90 + 160 + 84 = 414; an empty list gives 184, raised to 260.
// Other entity types add nothing.
double canvasHeight(const std::vector<HistoricalTimelineItem>& items)
{
    int periods = 0;
    int events = 0;
    int people = 0;
    for (const auto& i : items) {
        if (i.entityType == QLatin1String("period"))
            ++periods;
        else if (i.entityType == QLatin1String("event"))
            ++events;
        else if (i.entityType == QLatin1String("person"))
            ++people;
    }
    const double h = 16.0 * std::clamp(periods, 1, 5) + 18.0 * std::clamp(canvasCeilDiv(events, 4), 2, 10)
                     + 16.0 * std::clamp(canvasCeilDiv(people, 3), 3, 24) + 84;
    return std::clamp(h, 260.0, 900.0);
}

// Linear position of a year in pixels, pinned to the edges outside the window. For years 0 to 1000
// at width 800, year 250 lands at 200 and year -50 at 0.
double yearX(int year, const Window& window, double width)
{
    return std::clamp((static_cast<double>(year) - window.firstYear) / canvasSpan(window), 0.0, 1.0) * width;
}

double labelWidth(const TextMeasure& measure, const QString& text, double maximum)
{
    // Adds 24 pixels to the measured text and keeps the result at 48 or more, even if `maximum` is
    // smaller.
    return boundedClamp(measure(text) + 24, 48, maximum);
}

QString displayLabel(const HistoricalTimelineItem& item, int firstYear)
{
    // Marks an item that began before the window and is still running at its first year. With
    // firstYear 100, 50 to 150 gets the prefix; 100 to 150 does not.
    if (itemStart(item) < firstYear && firstYear <= itemEnd(item))
        return QStringLiteral("< ") + item.label;
    return item.label;
}

QString mapLink(const HistoricalTimelineItem& item)
{
    return map_links::timelineMapLink(item);
}

// Returns (left, width). A range of years starts at its earlier edge and is widened to hold its
// label; a single year is placed at its representative year. The width can be 0, and callers must
// skip such an event.
std::pair<double, double> eventMarkerGeometry(const TextMeasure& measure, const HistoricalTimelineItem& item,
                                              const Window& window, double width)
{
    const int s = itemStart(item);
    const int e = itemEnd(item);
    // Events spanning more than two years have their label capped at 190 pixels, shorter ones at
    // 260.
    const double label = labelWidth(measure, displayLabel(item, window.firstYear), e - s > 2 ? 190 : 260);
    if (s != e) {
        const double x1 = yearX(s, window, width);
        const double x2 = yearX(e, window, width);
        const double left = boundedClamp(std::min(x1, x2), 0, width);
        const double right = boundedClamp(std::max(x1, x2), 0, width);
        double w = std::max(right - left, 0.0);
        // Both ends can land on the same pixel, for instance when pinned to one edge; the event is
        // then placed like a single year below.
        if (w > 0) {
            // A label longer than the range runs on to the right but is cut at the canvas edge: at
            // width 800, a 120-pixel label starting at 750 gets 50.
            w = std::min(std::max(w, label), width - left);
            return {left, w};
        }
    }
    const double left = boundedClamp(yearX(representativeYear(item), window, width), 0, width);
    return {left, std::min(label, std::max(width - left, 0.0))};
}

// Takes the first lane whose last right end is at or before `left`, or opens a new one, and
// returns its index. Only that end is remembered, so space to the left of it is not reused. With
// ends {100, 60}, left 80 goes to lane 1.
int timelineLane(std::vector<double>& lanes, double left, double right)
{
    for (size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[i] <= left) {
            lanes[i] = right;
            return static_cast<int>(i);
        }
    }
    lanes.push_back(right);
    return static_cast<int>(lanes.size()) - 1;
}

// As timelineLane, but a start up to 0.75 pixels before the lane's end still fits, so periods that
// meet at a fractional pixel share a lane.
int periodTimelineLane(std::vector<double>& lanes, double left, double right)
{
    for (size_t i = 0; i < lanes.size(); ++i) {
        if (left + 0.75 >= lanes[i]) {
            lanes[i] = right;
            return static_cast<int>(i);
        }
    }
    lanes.push_back(right);
    return static_cast<int>(lanes.size()) - 1;
}

// Checks the new interval against every one in a lane, so it works in any order and fills gaps:
// with 0 to 100 and 200 to 300 taken, 110 to 190 still fits.
int highlightTimelineLane(std::vector<std::vector<std::pair<double, double>>>& lanes, double left, double right,
                          double tolerance)
{
    for (size_t i = 0; i < lanes.size(); ++i) {
        const bool free = std::all_of(lanes[i].begin(), lanes[i].end(), [&](const auto& iv) {
            return right <= iv.first + tolerance || iv.second <= left + tolerance;
        });
        if (free) {
            lanes[i].emplace_back(left, right);
            return static_cast<int>(i);
        }
    }
    lanes.push_back({{left, right}});
    return static_cast<int>(lanes.size()) - 1;
}

// Lanes the periods would fill in their own order with unlimited height; resolveVerticalLayout
// turns the count into pixels.
int periodLaneCount(const std::vector<HistoricalTimelineItem>& periods, const Window& window, double width)
{
    std::vector<double> lanes;
    for (const auto& p : sortedPeriods(periods)) {
        const double x1 = yearX(itemStart(p), window, width);
        periodTimelineLane(lanes, x1, x1 + periodMarkerWidth(p, window, width));
    }
    return static_cast<int>(lanes.size());
}

int eventLaneCount(const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& events, const Window& window,
                   double width)
{
    std::vector<double> lanes;
    for (const auto& e : sortedEvents(events)) {
        const auto [left, w] = eventMarkerGeometry(measure, e, window, width);
        // The same zero-width skip and 8-pixel gap as in placing events; if they differ, the
        // reserved height no longer matches the lanes used.
        if (w > 0)
            timelineLane(lanes, left, left + w + 8);
    }
    return static_cast<int>(lanes.size());
}

int personLaneCount(const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& people, const Window& window,
                    double width)
{
    std::vector<double> lanes;
    for (const auto& p : sortedPeople(people)) {
        const auto [left, w] = personMarkerGeometry(measure, p, displayLabel(p, window.firstYear), window, width);
        timelineLane(lanes, left, left + w + 8);
    }
    return static_cast<int>(lanes.size());
}

// Shares the height from the top down: periods get at most a third, events at most half of what is
// left, people the remainder, and space a band does not need passes on. At height 332, 300 is
// free; 2 period lanes take 32, 10 event lanes want 180 but get 134, leaving 134 for people.
VerticalLayout resolveVerticalLayout(const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& events,
                                     const std::vector<HistoricalTimelineItem>& people,
                                     const std::vector<HistoricalTimelineItem>& periods, const Window& window,
                                     double height, double width)
{
    VerticalLayout l;
    double free = std::max(0.0, height - 12 - 20);
    // The factors 16 here and 18 below are the pitches of the band styles; change them together,
    // or bandCapacity will disagree with the height reserved.
    l.periodHeight = std::min(free / 3, 16.0 * periodLaneCount(periods, window, width));
    free = std::max(0.0, free - l.periodHeight);
    l.eventHeight = std::min(free / 2, 18.0 * eventLaneCount(measure, events, window, width));
    free = std::max(0.0, free - l.eventHeight);
    l.personHeight = std::min(free, 18.0 * personLaneCount(measure, people, window, width));
    l.periodTop = 26;
    l.eventTop = 26 + l.periodHeight;
    l.personTop = 26 + l.periodHeight + l.eventHeight;
    return l;
}

// Filters by window, thins events and people, divides the height, then places each band. The
// result lists periods, then events, then people, with emphasised markers first in each band.
std::vector<PlacedMarker> timelineMarkers(const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& items,
                                          const Window& window, const std::optional<QString>& selectedEntityId,
                                          const QSet<QString>& highlightedIds, double width, double height)
{
    std::vector<HistoricalTimelineItem> periods, events, people;
    for (const auto& i : items) {
        if (!timeline_display::itemVisible(i, window.firstYear, window.lastYear))
            continue;
        if (i.entityType == QLatin1String("period"))
            periods.push_back(i);
        else if (i.entityType == QLatin1String("event"))
            events.push_back(i);
        else if (i.entityType == QLatin1String("person"))
            people.push_back(i);
    }
    const int span = window.lastYear - window.firstYear;
    // Thinning comes before the layout so that heights are reckoned only from items that can still
    // be drawn. Periods have no such limit; only their lane capacity holds them back.
    events = timeline_display::prioritizedDisplayItems(events, highlightedIds, timeline_display::eventLimit(span, width),
                                                       window.firstYear, window.lastYear, width);
    people = timeline_display::prioritizedDisplayItems(people, highlightedIds,
                                                       timeline_display::personDisplayLimit(span, width),
                                                       window.firstYear, window.lastYear, width);
    const VerticalLayout l = resolveVerticalLayout(measure, events, people, periods, window, height, width);
    std::vector<PlacedMarker> out;
    // The tolerance 0.75 and gap 0 repeat what periodLaneCount assumes when the band's height is
    // worked out.
    placeBand(out, measure, emphasisFirst(sortedPeriods(periods), selectedEntityId, highlightedIds),
              {MarkerBand::period, kPeriodBand, l.periodTop, l.periodHeight, 0.75, 0}, window, selectedEntityId,
              highlightedIds, width);
    placeBand(out, measure, emphasisFirst(sortedEvents(events), selectedEntityId, highlightedIds),
              {MarkerBand::event, kEventBand, l.eventTop, l.eventHeight, 0, 8}, window, selectedEntityId,
              highlightedIds, width);
    placeBand(out, measure, emphasisFirst(sortedPeople(people), selectedEntityId, highlightedIds),
              {MarkerBand::person, kPersonBand, l.personTop, l.personHeight, 0, 8}, window, selectedEntityId,
              highlightedIds, width);
    return out;
}

} // namespace zyv::timeline_canvas
