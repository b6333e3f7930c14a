/*
 * Stateless arithmetic for a zoomable map, covering layout, zooming, centring and the scale bar.
 * Positions pass through three spaces: image pixels become content coordinates through toContent
 * and the cover layout, and content becomes view pixels through a MapTransform. Functions that
 * produce a new transform finish in constrain, which bounds the scale and then the translation.
 * The scale bar goes the other way: kmPerScreenPixel inverts the transform to find the latitude at
 * the view's centre, and scaleBarDistance turns its result into a round distance.
 */
#include "features/maps/widgets/map_view_geometry.h"

#include "core/maps/map_calibration.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zyv::map_view {

bool almostEquals(const MapTransform& a, const MapTransform& b)
{
    // A NaN in any part makes the comparison false, so such a transform does not even equal
    // itself.
    constexpr double e = 0.0001;
    return std::fabs(a.s - b.s) <= e && std::fabs(a.tx - b.tx) <= e && std::fabs(a.ty - b.ty) <= e;
}

double clampScale(double s)
{
    // std::clamp would let a NaN through. Infinity also ends at the minimum here, not at the
    // maximum.
    if (!std::isfinite(s))
        return kMinScale;
    return std::clamp(s, kMinScale, kMaxScale);
}

CoverLayout coverFittedLayout(QSizeF view, QSizeF image)
{
    const double w = view.width(), h = view.height(), iw = image.width(), ih = image.height();
    if (w <= 0 || h <= 0 || iw <= 0 || ih <= 0)
        return {view, QRectF(0, 0, w, h)};
    // The larger ratio covers both sides. A 1000 × 500 image in an 800 × 600 view has ratios 0.8
    // and 1.2, so it becomes 1200 × 600 and overhangs by 400 pixels in width.
    const double c = std::max(w / iw, h / ih);
    const QSizeF size(iw * c, ih * c);
    return {size, QRectF(QPointF(0, 0), size)};
}

QPointF toContent(QPointF p, const QRectF& r, QSizeF image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return r.topLeft();
    return {r.left() + p.x() / image.width() * r.width(), r.top() + p.y() / image.height() * r.height()};
}

double clampCoverTranslation(double t, double extent, double view)
{
    if (view <= 0 || extent <= 0)
        return t;
    // This case must come before the clamp, whose lower bound view − extent would otherwise be
    // above 0, which std::clamp does not allow. For a view of 800 and an extent of 1200, t is kept
    // between −400 and 0.
    if (extent <= view)
        return (view - extent) / 2;
    return std::clamp(t, view - extent, 0.0);
}

MapTransform constrain(const MapTransform& t, const CoverLayout& layout, QSizeF view)
{
    // The scale is bounded first because the translation limits depend on the scaled content size.
    const double s = clampScale(t.s);
    return {s, clampCoverTranslation(t.tx, layout.contentSize.width() * s, view.width()),
            clampCoverTranslation(t.ty, layout.contentSize.height() * s, view.height())};
}

std::optional<MapTransform> zoomAt(const MapTransform& current, QPointF p, double factor, const CoverLayout& layout,
                                   QSizeF view)
{
    // Written as negated comparisons so that NaN is refused as well.
    if (!(factor > 0) || !(current.s > 0))
        return std::nullopt;
    const double s1 = clampScale(factor * current.s);
    // Catches zooming on at a limit: at scale 700 a factor of 1.25 is clamped back to 700, and the
    // caller is told that nothing changed.
    if (std::fabs(s1 - current.s) < 0.0001)
        return std::nullopt;
    // q is the content point under p, and the new translation keeps it there unless constrain has
    // to shift it. With s 1, tx 0, p.x 400 and factor 1.25, tx becomes 400 − 400 · 1.25 = −100.
    const QPointF q = current.inverted(p);
    return constrain({s1, p.x() - q.x() * s1, p.y() - q.y() * s1}, layout, view);
}

double wheelFactor(double dy)
{
    // Being exponential, equal scrolls up and down cancel out. A dy of −120 gives 1.0018^120,
    // about 1.24.
    return std::pow(kWheelBase, -dy);
}

QRectF visibleArea(QSizeF view, const QMarginsF& insets)
{
    const double left = insets.left(), top = insets.top();
    // Insets larger than the view yield an empty area instead of a negative one: width 300 with
    // left 200 and right 150 puts both edges at 200. The inner max keeps the clamp's bounds in
    // order.
    const double right = std::clamp(view.width() - insets.right(), left, std::max(left, view.width()));
    const double bottom = std::clamp(view.height() - insets.bottom(), top, std::max(top, view.height()));
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<MapTransform> matrixForScale(QPointF p, double z, const CoverLayout& layout, QSizeF view,
                                           const QMarginsF& insets)
{
    const QRectF area = visibleArea(view, insets);
    if (area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    const double s = clampScale(z);
    const QPointF c = area.center();
    // Puts p at the centre of the free area, but constrain wins near the image's borders, where p
    // may end up off centre.
    return constrain({s, c.x() - p.x() * s, c.y() - p.y() * s}, layout, view);
}

double contextScale(QPointF targetImage, const std::vector<QPointF>& otherImages, const CoverLayout& layout,
                    QSizeF imageSize, QSizeF view, const QMarginsF& insets)
{
    const double w = view.width() - insets.left() - insets.right();
    const double h = view.height() - insets.top() - insets.bottom();
    if (w <= 0 || h <= 0)
        return 1;
    const QPointF p = toContent(targetImage, layout.contentRect, imageSize);
    std::vector<double> candidates;
    std::vector<QPointF> taken;
    for (const QPointF& other : otherImages) {
        // Equal positions count once, and those at the target not at all; otherwise several
        // entries on one spot would use up the places of real neighbours.
        if (other == targetImage || std::find(taken.begin(), taken.end(), other) != taken.end())
            continue;
        taken.push_back(other);
        const QPointF q = toContent(other, layout.contentRect, imageSize);
        // The distance at scale 1 as a share of the visible extent, on the axis where it is
        // larger. A neighbour 100 units away in a width of 1000 gives 0.1, so it reaches 40 % at
        // scale 4.
        const double r = std::max(std::fabs(q.x() - p.x()) / w, std::fabs(q.y() - p.y()) / h);
        if (r > 0)
            candidates.push_back(0.4 / r);
    }
    if (candidates.empty())
        return 1;
    // The largest scale belongs to the nearest neighbour, so index 3 is the fourth nearest; with
    // fewer than four, the farthest one decides.
    std::sort(candidates.begin(), candidates.end(), std::greater<>());
    return clampScale(candidates[std::min<size_t>(3, candidates.size() - 1)]);
}

double fitScale(const QRectF& contentBounds, QSizeF view, const QMarginsF& insets)
{
    const QRectF area = visibleArea(view, insets);
    if (area.width() <= 0 || area.height() <= 0 || (contentBounds.width() <= 0 && contentBounds.height() <= 0))
        return 1;
    // An outline with no width or no height, such as a straight line, leaves the choice to its
    // other side. Bounds of 200 × 50 in an area of 1000 × 500 give 5 and 10, hence 0.8 · 5 = 4.
    const double sx = contentBounds.width() > 0 ? area.width() / contentBounds.width() : kMaxScale;
    const double sy = contentBounds.height() > 0 ? area.height() / contentBounds.height() : kMaxScale;
    return clampScale(0.8 * std::min(sx, sy));
}

QString centeringSignature(const QString& entityId, QPointF imagePos, QSizeF view, const QMarginsF& insets)
{
    // Rounding makes differences too small to matter, such as a view width of 800.01 against
    // 800.02, give the same signature.
    const auto f1 = [](double v) { return QString::number(v, 'f', 1); };
    return QStringList{entityId,
                       QString::number(imagePos.x(), 'f', 2),
                       QString::number(imagePos.y(), 'f', 2),
                       f1(view.width()),
                       f1(view.height()),
                       f1(insets.left()),
                       f1(insets.top()),
                       f1(insets.right()),
                       f1(insets.bottom())}
        .join(QLatin1Char('|'));
}

QString semanticsLabel(int markers, int shapes, const std::optional<QString>& selectedLabel)
{
    QStringList parts{QStringLiteral("Historical map")};
    // A blank label and zero counts are left out, so no empty phrase is read aloud.
    if (selectedLabel && !selectedLabel->trimmed().isEmpty())
        parts << QStringLiteral("selected item ") + selectedLabel->trimmed();
    if (markers > 0)
        parts << QStringLiteral("%1 map markers").arg(markers);
    if (shapes > 0)
        parts << QStringLiteral("%1 map shapes").arg(shapes);
    parts << QStringLiteral("Use search or tap visible map items to inspect details");
    return parts.join(QStringLiteral(". "));
}

namespace {
// Must stay in ascending order: one search keeps the last entry that fits, the other stops at the
// first.
constexpr double kNiceKm[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
}

double niceScaleDistanceAtMost(double km)
{
    // The table starts at 1 km, so a smaller input gets a result larger than itself.
    if (km < 1)
        return 1;
    double best = 1;
    for (double d : kNiceKm) {
        if (d <= km)
            best = d;
    }
    return best;
}

double niceScaleDistanceAtLeast(double km)
{
    for (double d : kNiceKm) {
        if (d >= km)
            return d;
    }
    // Past the end of the table the largest entry is returned, although it is below km.
    return 5000;
}

QString formatDistance(double value)
{
    // From 10 up the value is rounded to a whole number; below that one decimal stays, so 5 is
    // shown as "5.0".
    if (value >= 10)
        return QString::number(std::round(value), 'f', 0);
    return QString::number(value, 'f', 1);
}

std::optional<ScaleBarValue> scaleBarDistance(double x)
{
    if (!(x > 0) || !std::isfinite(x))
        return std::nullopt;
    const auto value = [&](double d) {
        return ScaleBarValue{d, d / x, formatDistance(d) + QStringLiteral(" km / ") + formatDistance(d * 0.621371)
                                           + QStringLiteral(" mi")};
    };
    // Tries the longest round distance within 220 pixels first. At 0.5 km per pixel that is 100 km
    // out of 110, a 200-pixel bar labelled "100 km / 62 mi".
    const double a = niceScaleDistanceAtMost(220 * x);
    if (a / x >= 52)
        return value(a);
    // Reached only beyond the table's end: neighbouring entries differ by at most 2.5 times, so a
    // pick inside the table spans at least 88 pixels. At 100 km per pixel both searches give 5000
    // km, a 50-pixel bar.
    const double c = niceScaleDistanceAtLeast(52 * x);
    if (c / x > 220)
        return value(a);
    return value(c);
}

std::optional<double> kmPerScreenPixel(const MapCalibration& calibration, const CoverLayout& layout, QSizeF imageSize,
                                       QSizeF view, const MapTransform& transform)
{
    const double z = std::clamp(transform.s, 1.0, 100.0);
    // transform.s is tested on its own because z is already raised to at least 1, while the
    // inversion below divides by s itself.
    if (layout.contentRect.width() <= 0 || layout.contentRect.height() <= 0 || !(z > 0) || transform.s <= 0)
        return std::nullopt;
    const QPointF m = transform.inverted(QRectF(QPointF(0, 0), view)).center();
    // A centre beyond the image's top or bottom takes the latitude of that edge.
    const double v = std::clamp((m.y() - layout.contentRect.top()) / layout.contentRect.height(), 0.0, 1.0);
    const double phi = calibration.latitudeForImageY(v * imageSize.height());
    // A degree of longitude shrinks with the cosine of the latitude; the floor of 0.08 keeps the
    // result from falling to zero at the poles.
    const double k = std::clamp(std::fabs(std::cos(phi * std::numbers::pi / 180.0)), 0.08, 1.0);
    // Degrees per content pixel times kilometres per degree. A span of 36 degrees over 1200 pixels
    // at latitude 60 gives 0.03 · 0.5 · 111.32, about 1.67 km at zoom 1.
    const double x = (std::fabs(calibration.projectionEast - calibration.projectionWest) / layout.contentRect.width())
                     * (k * 111.32) / z;
    if (!(x > 0) || !std::isfinite(x))
        return std::nullopt;
    return x;
}

} // namespace zyv::map_view
