#pragma once

#include "core/maps/historical_map_repository.h"

#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace zyv {

struct MapCalibration;
struct ColorScheme;

// What the map can select: a marker or an outline.
struct HistoricalMapSelectableEntity {
    QString entityId;
    QString label;
    HistoricalMapSelectableKind kind = HistoricalMapSelectableKind::place;
    std::optional<QString> kindLabel;   // the place's kind ("city", "mountain"), which picks the symbol
    std::optional<QString> dateLabel;
    bool operator==(const HistoricalMapSelectableEntity&) const = default;
};

// "place", "event", "route", "region"; none for people, periods and anything else.
std::optional<HistoricalMapSelectableKind> selectableKindFromType(const QString& type);

namespace map_markers {

enum class MarkerShape { dot, invertedV, wave, diamond, square, flag };

struct MarkerStyle {
    MarkerShape shape = MarkerShape::dot;
    double size = 7;
    double labelFontSize = 11;
    QColor color;
    double minZoom = 1;
    double labelMinZoom = 1.25;

    static MarkerStyle forEntity(const HistoricalMapSelectableEntity& entity);
};

// A selectable entity and where it sits on the base image.
struct OverlayTarget {
    HistoricalMapSelectableEntity entity;
    QPointF imagePos;
    double renown = 0;   // how much the Bible says of it: the better known win crowded spots
};

// An outline in image pixels: regions are closed rings, routes open lines.
struct ShapeTarget {
    HistoricalMapSelectableEntity entity;
    std::vector<std::vector<QPointF>> paths;
};

// A target made ready for placement once per data or layout change: its content position, style
// and priority do not depend on the zoom.
struct PreparedTarget {
    const OverlayTarget* target = nullptr;
    QPointF position;
    MarkerStyle style;
    bool selected = false;
    bool highlighted = false;
    double priority = 0;
};

int kindWeight(HistoricalMapSelectableKind kind);
// Selected, highlighted, kind and style first; renown (capped below 10) orders markers that tie.
double markerPriority(const HistoricalMapSelectableEntity& entity, const MarkerStyle& style, bool selected,
                      bool highlighted, double renown = 0);
// The dark base image's land and water, which markers are drawn over.
inline constexpr QRgb kDarkMapLand = 0x2b2e2b;
inline constexpr QRgb kDarkMapWater = 0x13202b;
// WCAG contrast ratio of two opaque colours.
double contrastRatio(const QColor& a, const QColor& b);
// A marker colour as drawn: in a dark theme the same hue lightened until it stands out from the
// dark map's land and water at 3:1.
QColor themedMarkerColor(const QColor& color, bool dark);
double clusterRadiusForZoom(double s);
// 0.6 below zoom 3, 0.35 below 7, then 0.
double labelZoomBias(double s);

// A group of markers ready to draw, in content coordinates.
struct PlacedOverlay {
    std::vector<const PreparedTarget*> members;   // highest priority first
    QPointF center;
    MarkerStyle style;
    QString labelText;
    QString tooltipText;
    bool showLabel = false;
    QRectF labelRect;
    QRectF markerRect;
    bool selected = false;
    bool highlighted = false;
    double priority = 0;
    QString stableKey() const;
};

// Measures a label on one line in screen pixels (text width + 8, height + 4).
using LabelMeasure = std::function<QSizeF(const QString& text, double fontSize, bool bold)>;

// The application font's metrics, cached per text, size and weight.
class LabelMetricsCache {
public:
    QSizeF measure(const QString& text, double fontSize, bool bold);
    LabelMeasure measurer();
    qsizetype size() const { return m_sizes.size(); }

private:
    QHash<QString, QSizeF> m_sizes;
};

std::vector<PreparedTarget> prepareTargets(const std::vector<OverlayTarget>& targets,
                                           const std::optional<QString>& selectedId, const QSet<QString>& highlighted,
                                           const QRectF& contentRect, QSizeF imageSize);

// Which markers show at scale s in the visible content rectangle (without its margin), clustered,
// labelled and in drawing order.
std::vector<PlacedOverlay> placeVisibleOverlays(const std::vector<PreparedTarget>& prepared, double s,
                                                const QRectF& visibleContent, const LabelMeasure& measure);

// The label spot: right, left, above, below, above right, above left; the first that overlaps
// neither a taken label nor a marker (`markers`, less the one at `ownMarker`).
std::optional<QRectF> findLabelRect(QSizeF size, double markerSide, QPointF center, const QRectF& visibleGrown,
                                    const std::vector<QRectF>& taken, const std::vector<QRectF>& markers = {},
                                    int ownMarker = -1);

// The group hit by a content point, the last drawn first; markers and labels alike.
const PlacedOverlay* hitTestOverlay(const std::vector<PlacedOverlay>& placed, QPointF content);

double distanceToSegment(QPointF p, QPointF a, QPointF b);
double distanceToPolyline(QPointF p, const std::vector<QPointF>& points, bool closed);
// The shape under a content point: the selected one first, then the last drawn first.
const ShapeTarget* hitTestShape(QPointF content, const std::vector<ShapeTarget>& shapes, const QRectF& contentRect,
                                const std::optional<QString>& selectedId, QSizeF imageSize, double s);

// The selectable entities and outlines of a pack (pack mode).
std::vector<OverlayTarget> selectableEntitiesFromPack(const HistoricalMapPack& pack, const MapCalibration& calibration);
std::vector<ShapeTarget> shapeTargetsFromPack(const HistoricalMapPack& pack, const MapCalibration& calibration);
// Query mode: marker and outline rows made into targets.
std::vector<OverlayTarget> selectableOverlayRows(const std::vector<HistoricalMapOverlay>& rows,
                                                 const MapCalibration& calibration);
std::vector<ShapeTarget> shapeTargetsFromRows(const std::vector<HistoricalMapShape>& rows,
                                              const MapCalibration& calibration);

// Paints one symbol filling `box` (view coordinates).
void paintMarkerSymbol(QPainter& painter, const QRectF& box, MarkerShape shape, const QColor& color, bool emphasised);

} // namespace map_markers

// Whether the pack's selectable entities hold this id (regions, people and periods never do).
bool historicalMapHasEntity(const HistoricalMapPack& pack, const QString& entityId, const MapCalibration& calibration);

} // namespace zyv
