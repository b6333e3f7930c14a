#pragma once

#include "core/maps/map_query_records.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zyv::timeline_canvas {

// max(lo, min(v, hi)): also defined where the bounds cross (a canvas narrower than a marker's
// least width), where std::clamp is not.
double boundedClamp(double v, double lo, double hi);

struct Window {
    int firstYear = 0;
    int lastYear = 0;
};

// The bands' tops and heights in logical pixels.
struct VerticalLayout {
    double periodTop = 26;
    double periodHeight = 0;
    double eventTop = 26;
    double eventHeight = 0;
    double personTop = 26;
    double personHeight = 0;
};

enum class MarkerBand { period, event, person };

// One placed marker: where it goes and what it shows and opens.
struct PlacedMarker {
    HistoricalTimelineItem item;
    MarkerBand band = MarkerBand::period;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    QString text;
    QString link;
    bool selected = false;
    bool highlighted = false;
};

// The width of a label on one line at the markers' size, without the padding.
using TextMeasure = std::function<double(const QString&)>;
// The markers' own text measure: small label style, bold, 10 logical pixels.
TextMeasure markerTextMeasure();

double canvasHeight(const std::vector<HistoricalTimelineItem>& items);
double yearX(int year, const Window& window, double width);
double labelWidth(const TextMeasure& measure, const QString& text, double maximum);
QString displayLabel(const HistoricalTimelineItem& item, int firstYear);
QString mapLink(const HistoricalTimelineItem& item);
// (left, width) of an event's marker; width 0 when it has no room.
std::pair<double, double> eventMarkerGeometry(const TextMeasure& measure, const HistoricalTimelineItem& item,
                                              const Window& window, double width);

// The lane a marker takes among lanes given by their right edges (added when none is free).
int timelineLane(std::vector<double>& lanes, double left, double right);
int periodTimelineLane(std::vector<double>& lanes, double left, double right);
// The lane whose placed intervals all clear (left, right) within the tolerance.
int highlightTimelineLane(std::vector<std::vector<std::pair<double, double>>>& lanes, double left, double right,
                          double tolerance = 0);

int periodLaneCount(const std::vector<HistoricalTimelineItem>& periods, const Window& window, double width);
int eventLaneCount(const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& events, const Window& window,
                   double width);
int personLaneCount(const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& people, const Window& window,
                    double width);

VerticalLayout resolveVerticalLayout(const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& events,
                                     const std::vector<HistoricalTimelineItem>& people,
                                     const std::vector<HistoricalTimelineItem>& periods, const Window& window,
                                     double height, double width);

// Every marker of the canvas: the visible items, events and people cut to the display limits,
// the bands sized by their lanes, then placed lane by lane (selected, then highlighted first).
std::vector<PlacedMarker> timelineMarkers(const TextMeasure& measure, const std::vector<HistoricalTimelineItem>& items,
                                          const Window& window, const std::optional<QString>& selectedEntityId,
                                          const QSet<QString>& highlightedIds, double width, double height);

} // namespace zyv::timeline_canvas
