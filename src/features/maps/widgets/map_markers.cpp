/*
 * Turns pack entities or overlay rows into targets at image positions, lays the point targets out
 * as clustered and labelled markers for one view, and finds the marker or shape under a point.
 * prepareTargets maps the points to content coordinates and ranks them; placeVisibleOverlays
 * groups them, places labels and returns them in drawing order, which hitTestOverlay then walks
 * backwards. Layout is done in content coordinates, so lengths meant in screen pixels are divided
 * by the scale. Prepared and placed items hold pointers into the vectors they came from, which
 * must outlive them and not be reallocated.
 */
#include "features/maps/widgets/map_markers.h"

#include "core/maps/map_calibration.h"
#include "core/maps/map_geometry.h"
#include "features/maps/widgets/map_view_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zyv {

// The match is exact and case-sensitive. An unknown type gives no kind, and the functions here
// that read rows leave such a row out.
std::optional<HistoricalMapSelectableKind> selectableKindFromType(const QString& type)
{
    if (type == QLatin1String("place"))
        return HistoricalMapSelectableKind::place;
    if (type == QLatin1String("event"))
        return HistoricalMapSelectableKind::event;
    if (type == QLatin1String("route"))
        return HistoricalMapSelectableKind::route;
    if (type == QLatin1String("region"))
        return HistoricalMapSelectableKind::region;
    return std::nullopt;
}

namespace map_markers {

namespace {

// Looks for parts of words, so "spring" also matches "springs"; the words are lower case and the
// caller must lower the text first.
bool kindTextHas(const QString& text, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.contains(QLatin1String(w)); });
}

} // namespace

MarkerStyle MarkerStyle::forEntity(const HistoricalMapSelectableEntity& entity)
{
    using S = MarkerShape;
    if (entity.kind == HistoricalMapSelectableKind::event)
        return {S::flag, 12, 11, QColor(0x7C2D12), 1, 1.15};
    // The tests run in order and the first match wins: "hill region" gets the inverted V of
    // "hill", not the diamond of "region". Moving a group of words changes the symbol of such
    // mixed kinds.
    const QString text = entity.kindLabel.value_or(QString()).toLower();
    if (kindTextHas(text, {"mountain", "hill", "cliff", "promontory"}))
        return {S::invertedV, 13, 11, QColor(0x5F3D19), 1.15, 1.3};
    if (kindTextHas(text, {"river", "water", "spring", "pool"}))
        return {S::wave, 13, 11, QColor(0x0369A1), 1.35, 1.5};
    if (kindTextHas(text, {"region", "wilderness", "valley"}))
        return {S::diamond, 12, 10, QColor(0x4D7C0F), 1.75, 1.8};
    if (kindTextHas(text, {"altar", "structure", "room"}))
        return {S::square, 12, 10, QColor(0x6D28D9), 1.6, 1.7};
    // A kind that matches no word still gets the dot, but with 1.45 where an entity without a kind
    // has 1.
    if (!text.isEmpty())
        return {S::dot, 7, 11, QColor(0x991B1B), 1.45, 1.25};
    return {S::dot, 7, 11, QColor(0x991B1B), 1, 1.25};
}

int kindWeight(HistoricalMapSelectableKind kind)
{
    switch (kind) {
    case HistoricalMapSelectableKind::event: return 500;
    case HistoricalMapSelectableKind::place: return 400;
    case HistoricalMapSelectableKind::region: return 300;
    case HistoricalMapSelectableKind::route: return 200;
    }
    return 0;
}

// The terms differ in size so that they rank one after another: selection, then highlight, then
// kind. Renown is held below 10 and so cannot by itself bridge the 100 between two kinds. A plain
// place with labelMinZoom 1.25 and renown 5 scores 400 + 100 - 12.5 + 5 = 492.5.
double markerPriority(const HistoricalMapSelectableEntity& entity, const MarkerStyle& style, bool selected,
                      bool highlighted, double renown)
{
    return (selected ? 100000 : 0) + (highlighted ? 10000 : 0) + kindWeight(entity.kind) + 100
           - 10 * style.labelMinZoom + std::clamp(renown, 0.0, 9.99);
}

namespace {

// The relative luminance of WCAG: each sRGB channel is made linear before the weighted sum, with a
// straight segment for values near black.
double relativeLuminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

// The order of the two colours does not matter. Equal colours give 1, and black against white
// gives 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// On the dark map a colour is lightened, keeping its hue and saturation, until it has a contrast
// of at least 3 against both land and water.
QColor themedMarkerColor(const QColor& color, bool dark)
{
    if (!dark)
        return color;
    // Land and water are constants, so the result depends on the colour alone and can be kept. The
    // cache is shared between calls without a lock, so calls must stay on one thread.
    static QHash<QRgb, QRgb> cache;
    if (auto it = cache.constFind(color.rgb()); it != cache.cend())
        return QColor::fromRgb(*it);
    const QColor land = QColor::fromRgb(kDarkMapLand), water = QColor::fromRgb(kDarkMapWater);
    float h = 0, s = 0, l = 0, a = 0;
    color.getHslF(&h, &s, &l, &a);
    QColor out = color;
    // Lightness rises by 0.01 a step and is capped at 1, which ends the loop even if the contrast
    // is never reached. A grey has no hue and reports -1, which fromHslF accepts.
    while (l < 1 && (contrastRatio(out, land) < 3 || contrastRatio(out, water) < 3)) {
        l = std::min(1.0f, l + 0.01f);
        out = QColor::fromHslF(h, s, l);
    }
    cache.insert(color.rgb(), out.rgb());
    return out;
}

// The radius is in screen pixels, and placeVisibleOverlays divides it by the scale: at scale 4 it
// is 28 / 4 = 7 content units. Each bound belongs to the next step, so a scale of exactly 2 gives
// 28.
double clusterRadiusForZoom(double s)
{
    if (s < 2)
        return 34;
    if (s < 5)
        return 28;
    if (s < 12)
        return 22;
    if (s < 24)
        return 16;
    return 10;
}

// Added to a style's labelMinZoom to hold labels back while the map is crowded. With labelMinZoom
// 1.25, scale 1.5 shows no label as 1.25 + 0.6 = 1.85, while scale 2 does.
double labelZoomBias(double s)
{
    if (s < 3)
        return 0.6;
    if (s < 7)
        return 0.35;
    return 0;
}

QString PlacedOverlay::stableKey() const
{
    QStringList ids;
    for (const auto* m : members)
        ids << m->target->entity.entityId;
    // Members are ordered by priority, which changes with selection and highlights; sorting the
    // ids gives the same group the same key regardless.
    ids.sort();
    return ids.join(QLatin1Char('|'));
}

QSizeF LabelMetricsCache::measure(const QString& text, double fontSize, bool bold)
{
    // The null character keeps text and size apart; without it "A1" at size 2 and "A" at size 12
    // would share a key.
    const QString key = text + QChar(0) + QString::number(fontSize) + (bold ? QLatin1Char('b') : QLatin1Char('r'));
    if (auto it = m_sizes.constFind(key); it != m_sizes.cend())
        return *it;
    QFont font = QGuiApplication::font();
    // The size is rounded to whole pixels and kept at 1 or more, since Qt refuses a pixel size of
    // zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    font.setBold(bold);
    const QFontMetricsF fm(font);
    const QSizeF size(fm.horizontalAdvance(text) + 8, fm.height() + 4);
    m_sizes.insert(key, size);
    return size;
}

// The function returned holds a pointer to this cache, so the cache must outlive it and stay where
// it is.
LabelMeasure LabelMetricsCache::measurer()
{
    return [this](const QString& text, double fontSize, bool bold) { return measure(text, fontSize, bold); };
}

// Gives one prepared target for each input, in the same order. Each keeps a pointer to its input,
// so the vector passed in must not be a temporary that ends before the result is used.
std::vector<PreparedTarget> prepareTargets(const std::vector<OverlayTarget>& targets,
                                           const std::optional<QString>& selectedId, const QSet<QString>& highlighted,
                                           const QRectF& contentRect, QSizeF imageSize)
{
    std::vector<PreparedTarget> out;
    out.reserve(targets.size());
    for (const auto& t : targets) {
        PreparedTarget p;
        p.target = &t;
        p.position = map_view::toContent(t.imagePos, contentRect, imageSize);
        p.style = MarkerStyle::forEntity(t.entity);
        p.selected = selectedId && t.entity.entityId == *selectedId;
        p.highlighted = highlighted.contains(t.entity.entityId);
        p.priority = markerPriority(t.entity, p.style, p.selected, p.highlighted, t.renown);
        out.push_back(p);
    }
    return out;
}

namespace {

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool labelRectsOverlap(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

} // namespace

// Tries six spots and takes the first free one: right, left, above, below, upper right, upper
// left. All lengths are in content units, and ownMarker is the index in markers of the marker
// being labelled, which is not counted as an obstacle.
std::optional<QRectF> findLabelRect(QSizeF size, double m, QPointF c, const QRectF& visibleGrown,
                                    const std::vector<QRectF>& taken, const std::vector<QRectF>& markers, int ownMarker)
{
    const double w = size.width(), h = size.height();
    // The gap grows with the marker or the text, whichever asks for more: a marker of 12 and a
    // text height of 16 give max(5.4, 4.8) = 5.4, so the label on the right starts 11.4 from the
    // centre.
    const double g = std::max(0.45 * m, 0.3 * h);
    const double x = c.x(), y = c.y();
    const QPointF spots[] = {{x + m / 2 + g, y - h / 2},         {x - m / 2 - g - w, y - h / 2},
                             {x - w / 2, y - m / 2 - g - h},     {x - w / 2, y + m / 2 + g},
                             {x + m / 2 + g, y - m / 2 - g - h}, {x - m / 2 - g - w, y - m / 2 - g - h}};
    // A label need only overlap this area, not lie inside it, so one cut by the edge of the view
    // is still accepted.
    const QRectF area = visibleGrown.adjusted(-h, -h, h, h);
    const auto free = [&](const QRectF& r) {
        if (std::any_of(taken.begin(), taken.end(), [&](const QRectF& t) { return labelRectsOverlap(r, t); }))
            return false;
        for (size_t i = 0; i < markers.size(); ++i) {
            if (static_cast<int>(i) != ownMarker && labelRectsOverlap(r, markers[i]))
                return false;
        }
        return true;
    };
    for (const QPointF& tl : spots) {
        const QRectF r(tl, size);
        if (labelRectsOverlap(r, area) && free(r))
            return r;
    }
    return std::nullopt;
}

// Works in passes that depend on each other's order: choose candidates, cluster them, fix all
// marker rectangles, place labels by priority, then sort for drawing.
std::vector<PlacedOverlay> placeVisibleOverlays(const std::vector<PreparedTarget>& prepared, double scale,
                                                const QRectF& visibleContent, const LabelMeasure& measure)
{
    const double s = map_view::clampScale(scale);
    // Targets up to 64 screen pixels outside the view are laid out too, so markers partly in view
    // are kept and clusters at its edge change less as it moves. At scale 4 this is 16 content
    // units.
    const double margin = 64 / s;
    const QRectF visible = visibleContent.adjusted(-margin, -margin, margin, margin);
    std::vector<const PreparedTarget*> candidates;
    for (const auto& p : prepared) {
        // A selected target skips both the zoom and the view test; a highlighted one skips only
        // the zoom test.
        if (p.selected) {
            candidates.push_back(&p);
            continue;
        }
        if (!p.highlighted && s < p.style.minZoom)
            continue;
        const QPointF q = p.position;
        if (q.x() >= visible.left() && q.x() < visible.right() && q.y() >= visible.top() && q.y() < visible.bottom())
            candidates.push_back(&p);
    }
    // The highest priority becomes the first seed. The stable sort leaves ties in input order, so
    // the same input gives the same clusters.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto* a, const auto* b) { return a->priority > b->priority; });

    // Clustering: each seed gathers the remaining markers of its kind within the radius of itself.
    const double radius = clusterRadiusForZoom(s) / s;
    const double r2 = radius * radius;
    std::vector<PlacedOverlay> groups;
    std::vector<bool> used(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (used[i])
            continue;
        used[i] = true;
        const auto* seed = candidates[i];
        PlacedOverlay g;
        g.members.push_back(seed);
        // The test compares before the decrement, so j runs from the last candidate down to i + 1
        // and never wraps below zero. Distance is measured from the seed, not from the group's
        // moving centre, so a cluster cannot creep along a chain of neighbours.
        for (size_t j = candidates.size(); j-- > i + 1;) {
            if (used[j] || candidates[j]->target->entity.kind != seed->target->entity.kind)
                continue;
            const QPointF d = candidates[j]->position - seed->position;
            if (d.x() * d.x() + d.y() * d.y() <= r2) {
                used[j] = true;
                g.members.push_back(candidates[j]);
            }
        }
        // The seed has the highest priority and was added first, so it stays in front even among
        // ties; the group takes its style and label from it.
        std::stable_sort(g.members.begin(), g.members.end(),
                         [](const auto* a, const auto* b) { return a->priority > b->priority; });
        QPointF sum;
        for (const auto* m : g.members) {
            sum += m->position;
            g.selected = g.selected || m->selected;
            g.highlighted = g.highlighted || m->highlighted;
            g.priority = std::max(g.priority, m->priority);
        }
        // The marker sits at the mean of the members and not on the seed: members at x 10 and 16
        // put it at 13.
        g.center = sum / static_cast<double>(g.members.size());
        g.style = g.members.front()->style;
        groups.push_back(std::move(g));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.priority > b.priority; });

    // Every marker first: a label sits on no other marker, whichever is labelled first.
    std::vector<QRectF> markers;
    // Entry i of this list belongs to groups[i], and the label pass relies on that index, so
    // groups must not be reordered until that pass has ended.
    markers.reserve(groups.size());
    for (auto& g : groups) {
        const double m = g.style.size / s;
        g.markerRect = QRectF(g.center.x() - m / 2, g.center.y() - m / 2, m, m);
        const double pad = 1 / s;
        markers.push_back(g.markerRect.adjusted(-pad, -pad, pad, pad));
    }
    std::vector<QRectF> taken;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        auto& g = groups[gi];
        const auto& first = g.members.front()->target->entity;
        // A single member shows its own label; a cluster of three shows the first label followed
        // by " +2".
        g.labelText = g.members.size() == 1 ? first.label
                                            : first.label + QStringLiteral(" +") + QString::number(g.members.size() - 1);
        QStringList tips;
        // The tooltip stops at eight names, so a large cluster lists only its highest priorities.
        for (size_t k = 0; k < g.members.size() && k < 8; ++k)
            tips << g.members[k]->target->entity.label;
        g.tooltipText = tips.join(QLatin1Char('\n'));
        const double m = g.style.size / s;
        // The selection and the learner's highlights always keep their labels; a cluster's label
        // is tried at every zoom but, like any other, drops where it would cover another.
        const bool forced = g.selected || g.highlighted;
        const bool required = forced || g.members.size() >= 2;
        if (!required && s < g.style.labelMinZoom + labelZoomBias(s))
            continue;
        // The text is measured in screen pixels, then scaled down so that it keeps its size on
        // screen: 80 by 20 pixels at scale 4 take 20 by 5 content units.
        const QSizeF screen = measure(g.labelText, g.style.labelFontSize, g.selected || g.highlighted);
        const QSizeF size(screen.width() / s, screen.height() / s);
        auto rect = findLabelRect(size, m, g.center, visible, taken, markers, static_cast<int>(gi));
        // With no free spot, a forced label goes to the right of its marker, with the same gap as
        // the first spot in findLabelRect, and may then cover others.
        if (!rect && forced) {
            const double gap = std::max(0.45 * m, 0.3 * size.height());
            rect = QRectF(QPointF(g.center.x() + m / 2 + gap, g.center.y() - size.height() / 2), size);
        }
        if (!rect)
            continue;
        g.showLabel = true;
        g.labelRect = *rect;
        // Labels placed later stay two screen pixels away from this one.
        const double grow = 2 / s;
        taken.push_back(rect->adjusted(-grow, -grow, grow, grow));
    }
    // Drawing order: the selected group last, fewer members below more.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a.selected != b.selected)
            return !a.selected;
        return a.members.size() < b.members.size();
    });
    return groups;
}

// Walks from the last drawn group to the first, so the one on top wins where several overlap. The
// pointer returned points into placed and ends with it.
const PlacedOverlay* hitTestOverlay(const std::vector<PlacedOverlay>& placed, QPointF content)
{
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        if (it->markerRect.contains(content))
            return &*it;
        if (it->showLabel && it->labelRect.contains(content))
            return &*it;
    }
    return nullptr;
}

// Projects p onto the line and clamps the result to the segment. For a (0, 0), b (10, 0) and p
// (13, 4), t is 1.3 and becomes 1, so the nearest point is b and the distance 5.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    QPointF nearest = a;
    // A segment of no length would divide by zero; its distance is simply that to a.
    if (len2 > 0) {
        const double t = std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0);
        nearest = a + ab * t;
    }
    const QPointF d = p - nearest;
    return std::hypot(d.x(), d.y());
}

// Fewer than two points give infinity, which is within no tolerance. The closing edge is added
// only from three points on, as with two it would repeat the one there is.
double distanceToPolyline(QPointF p, const std::vector<QPointF>& points, bool closed)
{
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < points.size(); ++i)
        best = std::min(best, distanceToSegment(p, points[i - 1], points[i]));
    if (closed && points.size() >= 3)
        best = std::min(best, distanceToSegment(p, points.back(), points.front()));
    return best;
}

const ShapeTarget* hitTestShape(QPointF content, const std::vector<ShapeTarget>& shapes, const QRectF& contentRect,
                                const std::optional<QString>& selectedId, QSizeF imageSize, double scale)
{
    const double s = map_view::clampScale(scale);
    // The tolerance is 12 screen pixels, held between 2 and 12 content units: scale 3 gives 4,
    // while scale 12 would give 1 and is held at 2.
    const double tolerance = std::clamp(12 / s, 2.0, 12.0);
    const auto hits = [&](const ShapeTarget& shape) {
        const bool region = shape.entity.kind == HistoricalMapSelectableKind::region;
        for (const auto& path : shape.paths) {
            if (path.size() < 2)
                continue;
            std::vector<QPointF> pts;
            pts.reserve(path.size());
            for (const auto& p : path)
                pts.push_back(map_view::toContent(p, contentRect, imageSize));
            // Each path is tested by itself, so a point inside any one path of a region is a hit,
            // even where another path surrounds it.
            if (region && pts.size() >= 3) {
                QPolygonF polygon(QList<QPointF>(pts.begin(), pts.end()));
                if (polygon.containsPoint(content, Qt::OddEvenFill))
                    return true;
            }
            // Regions are tested along their outline too, closing edge included, so a point just
            // outside still hits; routes are tested as open lines.
            if (distanceToPolyline(content, pts, region) <= tolerance)
                return true;
        }
        return false;
    };
    // The selected shape is tried first, so it keeps the hit even where a later shape lies over
    // it.
    if (selectedId) {
        for (const auto& shape : shapes) {
            if (shape.entity.entityId == *selectedId && hits(shape))
                return &shape;
        }
    }
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (hits(*it))
            return &*it;
    }
    return nullptr;
}

namespace {

// Geographic coordinates take precedence and go through the calibration; the plain coordinates are
// used as image positions unchanged.
std::optional<QPointF> packPlacePosition(const HistoricalPlace& place, const MapCalibration& calibration)
{
    if (place.latLng)
        return calibration.lonLatToImageOffset(*place.latLng);
    if (place.coordinates)
        return QPointF(place.coordinates->x, place.coordinates->y);
    return std::nullopt;
}

std::optional<QPointF> packPlaceIdPosition(const HistoricalMapPack& pack, const QString& id, const MapCalibration& c)
{
    for (const auto& p : pack.places) {
        // The first place with this id decides: if it has no position, the search does not go on.
        if (p.id == id)
            return packPlacePosition(p, c);
    }
    return std::nullopt;
}

// Places that are unknown or have no position are passed over, so the result can be shorter than
// placeIds and a line then joins the neighbours of the gap.
std::vector<QPointF> packRoutePoints(const HistoricalMapPack& pack, const HistoricalRoute& route, const MapCalibration& c)
{
    std::vector<QPointF> out;
    for (const auto& id : route.placeIds) {
        if (auto p = packPlaceIdPosition(pack, id, c))
            out.push_back(*p);
    }
    return out;
}

} // namespace

std::vector<OverlayTarget> selectableEntitiesFromPack(const HistoricalMapPack& pack, const MapCalibration& c)
{
    std::vector<OverlayTarget> out;
    for (const auto& p : pack.places) {
        if (auto pos = packPlacePosition(p, c))
            out.push_back({{p.id, p.label, HistoricalMapSelectableKind::place, p.kind, p.dateLabel}, *pos});
    }
    for (const auto& e : pack.events) {
        std::optional<QString> placeId = e.primaryPlaceId;
        // The first listed place stands in for a missing primary one. Only this one id is tried:
        // if it has no position the event is left out, whatever the other ids have.
        if (!placeId && !e.placeIds.isEmpty())
            placeId = e.placeIds.front();
        if (!placeId)
            continue;
        if (auto pos = packPlaceIdPosition(pack, *placeId, c))
            out.push_back({{e.id, e.label, HistoricalMapSelectableKind::event, std::nullopt, e.dateLabel}, *pos});
    }
    for (const auto& r : pack.routes) {
        const auto pts = packRoutePoints(pack, r, c);
        if (pts.empty())
            continue;
        // A route is marked at the mean of its points, which need not lie on its line: (0, 0),
        // (10, 0) and (20, 30) give (10, 10). One placed point is enough here.
        QPointF sum;
        for (const auto& p : pts)
            sum += p;
        out.push_back({{r.id, r.label, HistoricalMapSelectableKind::route, std::nullopt, r.dateLabel},
                       sum / static_cast<double>(pts.size())});
    }
    return out;
}

namespace {

// A pack region's outline, read once per geometry reference (the assets do not change while the
// application runs).
const std::vector<HistoricalMapShapePath>& packRegionPaths(const QString& ref)
{
    // An empty outline is kept as well, so a reference that yields nothing is not read again. A
    // later insert can move the entries, so the caller must copy the result before the next call,
    // as shapeTargetsFromPack does.
    static QHash<QString, std::vector<HistoricalMapShapePath>> cache;
    auto it = cache.find(ref);
    if (it == cache.end())
        it = cache.insert(ref, map_geometry::pathsFromGeometryRef(ref));
    return *it;
}

} // namespace

std::vector<ShapeTarget> shapeTargetsFromPack(const HistoricalMapPack& pack, const MapCalibration& c)
{
    // Regions with a geometry asset, under the route lines.
    std::vector<HistoricalMapShape> regions;
    for (const auto& r : pack.regions) {
        if (!r.geometryRef || r.geometryRef->trimmed().isEmpty())
            continue;
        HistoricalMapShape shape;
        shape.entityId = r.id;
        // shapeTargetsFromRows drops rows whose type it does not know, so this text must be one
        // that selectableKindFromType accepts.
        shape.entityType = QStringLiteral("region");
        shape.label = r.label;
        shape.dateLabel = r.dateLabel;
        shape.paths = packRegionPaths(*r.geometryRef);
        if (!shape.paths.empty())
            regions.push_back(std::move(shape));
    }
    // Regions come first and routes are appended, and since hitTestShape searches from the end, a
    // route over a region is hit before it.
    std::vector<ShapeTarget> out = shapeTargetsFromRows(regions, c);
    for (const auto& r : pack.routes) {
        auto pts = packRoutePoints(pack, r, c);
        // A line needs two placed points, so a route with only one has a marker but no shape.
        if (pts.size() < 2)
            continue;
        out.push_back({{r.id, r.label, HistoricalMapSelectableKind::route, std::nullopt, r.dateLabel}, {std::move(pts)}});
    }
    return out;
}

std::vector<OverlayTarget> selectableOverlayRows(const std::vector<HistoricalMapOverlay>& rows, const MapCalibration& c)
{
    std::vector<OverlayTarget> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        const auto kind = selectableKindFromType(row.entityType);
        if (!kind)
            continue;
        // A geographic position is preferred; otherwise the row's point is taken as an image
        // position.
        const QPointF pos = row.latLng ? c.lonLatToImageOffset(*row.latLng) : QPointF(row.point.x, row.point.y);
        out.push_back({{row.entityId, row.label, *kind, row.kind, row.dateLabel}, pos, row.renown});
    }
    return out;
}

std::vector<ShapeTarget> shapeTargetsFromRows(const std::vector<HistoricalMapShape>& rows, const MapCalibration& c)
{
    std::vector<ShapeTarget> out;
    for (const auto& row : rows) {
        const auto kind = selectableKindFromType(row.entityType);
        if (!kind)
            continue;
        ShapeTarget target{{row.entityId, row.label, *kind, std::nullopt, row.dateLabel}, {}};
        for (const auto& path : row.paths) {
            std::vector<QPointF> pts;
            for (const auto& p : path.points) {
                if (p.latLng)
                    pts.push_back(c.lonLatToImageOffset(*p.latLng));
                else if (p.point)
                    pts.emplace_back(p.point->x, p.point->y);
            }
            // Counts the points that could be placed, not those given: a closed path of four
            // points with two lacking a position is dropped. The closed flag is not passed on;
            // hitTestShape closes paths by the entity's kind instead.
            if (pts.size() >= (path.closed ? 3u : 2u))
                target.paths.push_back(std::move(pts));
        }
        if (!target.paths.empty())
            out.push_back(std::move(target));
    }
    return out;
}

// Draws the symbol within the box in the painter's current units. Emphasis only thickens strokes,
// so it changes the inverted V, the wave and the flag's pole but not the dot, diamond or square.
void paintMarkerSymbol(QPainter& painter, const QRectF& box, MarkerShape shape, const QColor& color, bool emphasised)
{
    const double W = box.width(), H = box.height();
    const double i = 1;
    // The right and bottom limits leave the same inset of 1 as the left and top: a width of 12
    // gives 11. They never fall below the inset, so a tiny box does not turn the shape inside out.
    const double r = std::max(W - i, i), b = std::max(H - i, i);
    painter.save();
    painter.translate(box.topLeft());
    const auto strokePen = [&](double width) {
        QPen pen(color, width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    };
    switch (shape) {
    case MarkerShape::dot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(W / 2, H / 2), std::min(W, H) / 2, std::min(W, H) / 2);
        break;
    case MarkerShape::invertedV: {
        QPainterPath p(QPointF(i, b));
        p.lineTo(W / 2, i);
        p.lineTo(r, b);
        painter.strokePath(p, strokePen(emphasised ? 2.8 : 2.2));
        break;
    }
    case MarkerShape::wave: {
        QPainterPath p(QPointF(i, H / 2));
        // The curve rises only halfway to its control point: with a height of 12 it starts at 6,
        // aims at 1 and peaks at 3.5.
        p.quadTo(0.25 * W, i, W / 2, H / 2);
        p.quadTo(0.75 * W, b, r, H / 2);
        painter.strokePath(p, strokePen(emphasised ? 2.6 : 2.0));
        break;
    }
    case MarkerShape::diamond: {
        QPainterPath p(QPointF(W / 2, 0));
        p.lineTo(W, H / 2);
        p.lineTo(W / 2, H);
        p.lineTo(0, H / 2);
        p.closeSubpath();
        painter.fillPath(p, color);
        break;
    }
    case MarkerShape::square: {
        QPainterPath p;
        p.addRoundedRect(QRectF(QPointF(i, i), QPointF(r, b)), 4, 4);
        painter.fillPath(p, color);
        break;
    }
    case MarkerShape::flag: {
        painter.setPen(strokePen(emphasised ? 2.5 : 1.8));
        painter.drawLine(QPointF(i, i), QPointF(i, b));
        QPainterPath p(QPointF(i, i));
        p.lineTo(r, H / 4);
        p.lineTo(i, H / 2);
        p.closeSubpath();
        painter.fillPath(p, color);
        break;
    }
    }
    painter.restore();
}

} // namespace map_markers

// Only entities that selectableEntitiesFromPack can place count, so a place without a position
// gives false, and so does an id that belongs only to a region.
bool historicalMapHasEntity(const HistoricalMapPack& pack, const QString& entityId, const MapCalibration& calibration)
{
    const auto targets = map_markers::selectableEntitiesFromPack(pack, calibration);
    return std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return t.entity.entityId == entityId; });
}

} // namespace zyv
