#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace zyv {

struct MapCalibration;

namespace map_view {

inline constexpr double kMinScale = 1;
inline constexpr double kMaxScale = 700;
inline constexpr double kWheelBase = 1.0018;
inline constexpr double kZoomInFactor = 1.25;
inline constexpr double kZoomOutFactor = 0.8;
inline constexpr int kFlyMs = 3300;

// The view transform: a content point q is shown at q · s + (tx, ty).
struct MapTransform {
    double s = 1;
    double tx = 0;
    double ty = 0;

    QPointF map(QPointF q) const { return {q.x() * s + tx, q.y() * s + ty}; }
    QRectF map(const QRectF& r) const { return {map(r.topLeft()), QSizeF(r.width() * s, r.height() * s)}; }
    // A view point back in content coordinates (s is never 0 once constrained).
    QPointF inverted(QPointF p) const { return {(p.x() - tx) / s, (p.y() - ty) / s}; }
    QRectF inverted(const QRectF& r) const { return {inverted(r.topLeft()), QSizeF(r.width() / s, r.height() / s)}; }
    bool operator==(const MapTransform&) const = default;
};

// Equal within 0.0001 in every part.
bool almostEquals(const MapTransform& a, const MapTransform& b);
double clampScale(double s);

// The image laid out to cover the view at zoom 1, its top-left corner on the view's.
struct CoverLayout {
    QSizeF contentSize;
    QRectF contentRect;
    bool operator==(const CoverLayout&) const = default;
};
CoverLayout coverFittedLayout(QSizeF view, QSizeF image);

// An image pixel in content coordinates.
QPointF toContent(QPointF imagePoint, const QRectF& contentRect, QSizeF imageSize);

// Centred when the content is shorter than the view, else kept so that no edge shows.
double clampCoverTranslation(double t, double extent, double view);
MapTransform constrain(const MapTransform& t, const CoverLayout& layout, QSizeF view);

// The transform after zooming by `factor` about the view point `p`, or none when nothing changes.
std::optional<MapTransform> zoomAt(const MapTransform& current, QPointF p, double factor, const CoverLayout& layout,
                                   QSizeF view);
// A scroll of dy logical pixels (up is negative) zooms by this.
double wheelFactor(double dy);

// The part of the view the page's panels leave free.
QRectF visibleArea(QSizeF view, const QMarginsF& insets);
// The content point `p` at the centre of the visible area at scale `z`; none when that area is empty.
std::optional<MapTransform> matrixForScale(QPointF p, double z, const CoverLayout& layout, QSizeF view,
                                           const QMarginsF& insets);
// The scale at which the fourth nearest other position lies 40 % of the visible extent away.
double contextScale(QPointF targetImage, const std::vector<QPointF>& otherImages, const CoverLayout& layout,
                    QSizeF imageSize, QSizeF view, const QMarginsF& insets);
// The scale at which a content rectangle (an outline's bounds) fills 80 % of the visible area.
double fitScale(const QRectF& contentBounds, QSizeF view, const QMarginsF& insets);
// What a centering depends on: an equal signature means the map does not move again.
QString centeringSignature(const QString& entityId, QPointF imagePos, QSizeF view, const QMarginsF& insets);
// The view's accessible name.
QString semanticsLabel(int markers, int shapes, const std::optional<QString>& selectedLabel);

// The scale bar: a nice distance whose bar is 52 to 220 pixels long where possible.
struct ScaleBarValue {
    double km = 0;
    double lengthPx = 0;
    QString text;
};
double niceScaleDistanceAtMost(double km);
double niceScaleDistanceAtLeast(double km);
QString formatDistance(double value);
std::optional<ScaleBarValue> scaleBarDistance(double kmPerPixel);
// Kilometres a screen pixel covers at the centre of the visible map; none when nothing can be shown.
std::optional<double> kmPerScreenPixel(const MapCalibration& calibration, const CoverLayout& layout, QSizeF imageSize,
                                       QSizeF view, const MapTransform& transform);

} // namespace map_view
} // namespace zyv
