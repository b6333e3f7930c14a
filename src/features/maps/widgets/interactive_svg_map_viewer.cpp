/*
 * Shows a base map with finer tiles, outlines and markers, and turns pointer, wheel and pinch
 * input into moves, zooms and selections. New inputs or a new size rebuild targets, paths and
 * layout in content space; the transform maps that space to the view, and its change signal places
 * markers again and repaints. Drags, zooms, centring and flights all go through
 * setTransformConstrained. The image is decoded off the thread, and a flight requested earlier
 * waits in m_flyPendingId. Painting keeps ground and outlines in an image, scrolls it on
 * whole-pixel moves, and draws halo and markers over it.
 */
#include "features/maps/widgets/interactive_svg_map_viewer.h"

#include "features/maps/widgets/map_detail_layer.h"
#include "features/maps/widgets/map_group_sheet.h"
#include "features/maps/widgets/map_view_controls.h"
#include "platform/assets/asset_bundle.h"
#include "platform/async/off_thread.h"
#include "platform/async/spawn.h"
#include "ui/app_theme.h"

#include <QEasingCurve>
#include <QHash>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <limits>

namespace zyv {

using map_view::MapTransform;

void MapTransformHolder::setValue(const MapTransform& value)
{
    // Listeners place the markers again and repaint, so an equal value must not wake them.
    if (m_value == value)
        return;
    m_value = value;
    notifyListeners();
}

namespace {

constexpr int kMapEdge = 12;

// Moves a 32-bit image's pixels by (dx, dy) in place; what the move uncovers keeps stale pixels
// for the caller to paint.
void scrollPixels(QImage& image, int dx, int dy)
{
    const int w = image.width(), h = image.height();
    // Nothing of the old picture remains after such a move, and the byte count below would be a
    // negative width turned into a huge unsigned number.
    if (std::abs(dx) >= w || std::abs(dy) >= h)
        return;
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    // With w = 100 and dx = 3, 97 pixels go from column 0 to column 3; with dx = -3 they go from
    // column 3 to column 0. A pixel is four bytes.
    const size_t bytes = static_cast<size_t>(w - std::abs(dx)) * 4;
    const int to = std::max(dx, 0) * 4, from = std::max(-dx, 0) * 4;
    const auto row = [&](int y) { std::memmove(bits + y * stride + to, bits + (y - dy) * stride + from, bytes); };
    // Rows are read before they are overwritten: downwards from the bottom, upwards from the top.
    if (dy > 0) {
        for (int y = h - 1; y >= dy; --y)
            row(y);
    } else {
        for (int y = 0; y < h + dy; ++y)
            row(y);
    }
}

// The same distance decides when a press turns into a drag and whether a release still counts as a
// tap.
constexpr double kMapTapSlop = 6;
constexpr qint64 kMapTapMs = 300;

// Decoded base images by file: one per theme is all the maps page shows.
QHash<QString, MapImageLevels>& mapImageCache()
{
    // Shared by the viewers. resolveImage empties it before adding a third image, so it holds two
    // at most.
    static QHash<QString, MapImageLevels> cache;
    return cache;
}

MapImageLevels decodeMapImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(0);   // the base map is larger than the reader's default limit
    QImage image = reader.read();
    // Empty levels stand for failure; callers test whether the full image is null.
    if (image.isNull())
        return {};
    MapImageLevels levels;
    // QPainter draws this format quickly, and converting here spares the frames a conversion. The
    // work runs off the UI thread.
    levels.full = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Zoomed out, the map shows each screen pixel from three image pixels or more: a frame drawn
    // from the half-size copy costs a quarter as much and looks the same.
    levels.half = levels.full.scaled(levels.full.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return levels;
}

QString imagePathFor(const MapViewInputs& inputs)
{
    // A file path that isn't blank wins over the bundled asset. With neither, the empty result
    // makes resolveImage report ready at once.
    if (inputs.imageFilePath && !inputs.imageFilePath->trimmed().isEmpty())
        return *inputs.imageFilePath;
    if (inputs.imageAssetPath.isEmpty())
        return {};
    return AssetBundle::pathOf(inputs.imageAssetPath);
}

QColor mapAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace

InteractiveSvgMapViewer::InteractiveSvgMapViewer(QWidget* parent)
    : QWidget(parent), m_transform(new MapTransformHolder(this)), m_fly(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("interactiveSvgMapViewer"));
    // Qt no longer clears the widget before a paint, so paintEvent has to cover all of it, which
    // the kept ground does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Move events then arrive only while a button is held.
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    m_fly->setDuration(map_view::kFlyMs);
    m_fly->setStartValue(0.0);
    m_fly->setEndValue(1.0);
    m_fly->setEasingCurve(QEasingCurve::InOutCubic);
    // Each tick reads m_flyStart and m_flyEnd afresh, so flyToSelected can change the end of a
    // running flight without restarting it. When the eased t is 0.5, a flight from scale 1 to 3
    // stands at 2.
    connect(m_fly, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
        setTransformConstrained({lerp(m_flyStart.s, m_flyEnd.s), lerp(m_flyStart.tx, m_flyEnd.tx),
                                 lerp(m_flyStart.ty, m_flyEnd.ty)});
    });
    m_scaleBar = new MapScaleBar(m_transform, this);
    m_detail = new MapDetailLayer(this);
    connect(m_detail, &MapDetailLayer::tileReady, this, [this] {
        // The version is part of the key in paintEvent; without a new one the kept ground would
        // still match and the tile would not appear.
        ++m_detailVersion;
        update();
    });
    m_zoom = new MapZoomControls(this);
    m_zoom->onZoom = [this](double factor) { zoomAtViewportPoint(QPointF(width() / 2.0, height() / 2.0), factor); };
    // Markers and labels are placed again on every transform change, never on a host rebuild alone.
    connect(m_transform, &ChangeNotifier::changed, this, [this] {
        replace();
        update();
    });
    setAccessibleName(map_view::semanticsLabel(0, 0, std::nullopt));
}

InteractiveSvgMapViewer::~InteractiveSvgMapViewer()
{
    // Stopped while the members its ticks read still exist. The animation is a child object and is
    // deleted later, by the base class.
    m_fly->stop();
}

void InteractiveSvgMapViewer::clearImageCache()
{
    // Viewers keep their pictures, since QImage shares its pixels by reference count; only a later
    // resolveImage has to decode again.
    mapImageCache().clear();
}

bool InteractiveSvgMapViewer::isFlying() const
{
    return m_fly->state() == QAbstractAnimation::Running;
}

void InteractiveSvgMapViewer::setInputs(MapViewInputs inputs)
{
    // Read before the inputs are replaced, as the comparison below needs the old path.
    const QString oldKey = imagePathFor(m_inputs);
    m_inputs = std::move(inputs);
    // Comes before resolveImage: a cached image is ready within that call and may start a flight,
    // which needs the new targets and layout.
    rebuildTargets();
    // The null key lets the first call resolve even when the path is as empty as it was before.
    if (imagePathFor(m_inputs) != oldKey || m_imageKey.isNull())
        resolveImage();
    scheduleCentering(shouldFly());
    const auto selected = m_inputs.selectedEntityId ? focusTargetById(*m_inputs.selectedEntityId) : std::nullopt;
    setAccessibleName(map_view::semanticsLabel(static_cast<int>(m_targets.size()), static_cast<int>(m_shapes.size()),
                                               selected ? std::optional<QString>(selected->label) : std::nullopt));
    update();
}

void InteractiveSvgMapViewer::setViewportInsets(const QMarginsF& insets)
{
    if (m_inputs.viewportInsets == insets)
        return;
    m_inputs.viewportInsets = insets;
    scheduleCentering(shouldFly());
}

bool InteractiveSvgMapViewer::shouldFly() const
{
    // Only the selection flies; an entity centred for want of one never does.
    if (!m_inputs.selectedEntityId || !m_inputs.flyRequestKey || !focusTargetById(*m_inputs.selectedEntityId))
        return false;
    // A new request key flies. So does a change of insets or inputs while a flight to this same
    // entity runs, which then gets a new end instead of being cut across by a plain centring.
    return m_inputs.flyRequestKey != m_lastFlyKey || (isFlying() && m_flyPendingId == m_inputs.selectedEntityId);
}

std::optional<map_view::MapTransform> InteractiveSvgMapViewer::flyEnd() const
{
    if (!isFlying())
        return std::nullopt;
    return m_flyEnd;
}

std::optional<MapFocusTarget> InteractiveSvgMapViewer::focusTargetById(const QString& id) const
{
    // Markers come first and carry no bounds. Outlines bring theirs along, so flyToSelected can
    // fit the whole shape instead of choosing a zoom from the neighbours.
    if (const auto* t = targetById(id))
        return MapFocusTarget{t->entity.entityId, t->entity.label, t->imagePos, std::nullopt};
    // An outline without a marker (a region): the middle of its bounds.
    for (const auto& shape : m_shapes) {
        if (shape.entity.entityId != id)
            continue;
        // The bounds start inside out, so the first point sets all four sides. Points (2, 3) and
        // (8, 7) give the middle (5, 5). With no points x0 stays above x1 and the search goes on.
        double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
        for (const auto& path : shape.paths) {
            for (const auto& p : path) {
                x0 = std::min(x0, p.x());
                y0 = std::min(y0, p.y());
                x1 = std::max(x1, p.x());
                y1 = std::max(y1, p.y());
            }
        }
        if (x0 > x1)
            continue;
        const QRectF bounds(QPointF(x0, y0), QPointF(x1, y1));
        return MapFocusTarget{shape.entity.entityId, shape.entity.label, bounds.center(), bounds};
    }
    return std::nullopt;
}

void InteractiveSvgMapViewer::rebuildTargets()
{
    m_targets = m_inputs.overlays ? map_markers::selectableOverlayRows(*m_inputs.overlays, m_inputs.calibration)
                                  : map_markers::selectableEntitiesFromPack(m_inputs.pack, m_inputs.calibration);
    m_shapes = m_inputs.shapes ? map_markers::shapeTargetsFromRows(*m_inputs.shapes, m_inputs.calibration)
                               : map_markers::shapeTargetsFromPack(m_inputs.pack, m_inputs.calibration);
    // Computed before the paths and the prepared targets, which are mapped through its content
    // rectangle.
    m_layout = map_view::coverFittedLayout(QSizeF(size()), m_inputs.imageSize);
    // Makes paintEvent drop the kept ground, which has the old outlines painted into it.
    ++m_shapesVersion;
    m_shapePaths.clear();
    m_shapePaths.reserve(m_shapes.size());
    for (const auto& shape : m_shapes) {
        const bool region = shape.entity.kind == HistoricalMapSelectableKind::region;
        QPainterPath path;
        for (const auto& points : shape.paths) {
            // A region needs three points to enclose anything, a line two. paintShapes applies the
            // same test to its strokes.
            if (points.size() < (region ? 3u : 2u))
                continue;
            path.moveTo(map_view::toContent(points.front(), m_layout.contentRect, m_inputs.imageSize));
            for (size_t i = 1; i < points.size(); ++i)
                path.lineTo(map_view::toContent(points[i], m_layout.contentRect, m_inputs.imageSize));
            if (region)
                path.closeSubpath();
        }
        // Added even when empty, so that m_shapePaths and m_shapes share their indexes;
        // paintShapes reads both with one counter.
        m_shapePaths.push_back(path);
    }
    m_prepared = map_markers::prepareTargets(m_targets, m_inputs.selectedEntityId, m_inputs.highlightedEntityIds,
                                             m_layout.contentRect, m_inputs.imageSize);
    m_scaleBar->setGeometryInputs(m_inputs.calibration, m_layout, m_inputs.imageSize, QSizeF(size()));
    // The same transform may break the limits of a new layout, so it is constrained again.
    setTransformConstrained(m_transform->value());
    // The change signal places markers only when the transform really changes; new targets under
    // an unchanged transform rely on this call.
    replace();
}

void InteractiveSvgMapViewer::replace()
{
    const MapTransform& t = m_transform->value();
    // The view's rectangle is taken back to content space, because markers are placed there and
    // mapped to the view again when painted or hit.
    const QRectF visible = t.inverted(QRectF(rect()));
    m_placed = map_markers::placeVisibleOverlays(m_prepared, t.s, visible, m_labels.measurer());
}

void InteractiveSvgMapViewer::setTransformConstrained(MapTransform t)
{
    const MapTransform c = map_view::constrain(t, m_layout, QSizeF(size()));
    // Differences within the tolerance are dropped, which saves placing all markers and repainting
    // for a move nobody can see.
    if (!map_view::almostEquals(c, m_transform->value()))
        m_transform->setValue(c);
}

const map_markers::OverlayTarget* InteractiveSvgMapViewer::targetById(const QString& id) const
{
    // The pointer leads into m_targets and is good only until the next rebuildTargets.
    for (const auto& t : m_targets) {
        if (t.entity.entityId == id)
            return &t;
    }
    return nullptr;
}

std::optional<QPointF> InteractiveSvgMapViewer::viewPositionOf(const QString& entityId) const
{
    // An entity gathered into a group answers with the group's centre, where its marker is drawn.
    for (const auto& g : m_placed) {
        for (const auto* m : g.members) {
            if (m->target->entity.entityId == entityId)
                return m_transform->value().map(g.center);
        }
    }
    // Not shown at this zoom: where it would be.
    if (const auto* t = targetById(entityId))
        return m_transform->value().map(map_view::toContent(t->imagePos, m_layout.contentRect, m_inputs.imageSize));
    return std::nullopt;
}

void InteractiveSvgMapViewer::scheduleCentering(bool fly)
{
    std::optional<MapFocusTarget> target;
    if (m_inputs.selectedEntityId)
        target = focusTargetById(*m_inputs.selectedEntityId);
    // A selected id with neither marker nor usable outline is no selection here: the default
    // centre takes over, without a flight and without the insets.
    const bool isSelection = target.has_value();
    if (!target && m_inputs.centerEntityId)
        target = focusTargetById(*m_inputs.centerEntityId);
    // Returns before the signature is stored, so the resize that first gives the widget a size
    // still centres the map.
    if (!target || width() <= 0 || height() <= 0)
        return;
    // The default centre picked as the selection is a new centering: it flies and makes room for
    // its card, though it sits where it sat. Panels that open or close move the selection clear of
    // them, but never pull a map the learner has moved back to the default centre.
    const QString signature =
        (isSelection ? QStringLiteral("selected|") : QStringLiteral("centre|"))
        + map_view::centeringSignature(target->entityId, target->imagePos, QSizeF(size()),
                                       isSelection ? m_inputs.viewportInsets : QMarginsF());
    const bool flySelected = fly && isSelection;
    // An unchanged signature means the centring was already asked for. Ordinary rebuilds end here
    // and leave a map the learner has moved where it is.
    if (signature == m_lastSignature) {
        // A new request for the selection where it sat: nothing moves while it is in the middle
        // of the free part of the map; moved away from there, the map flies back to it.
        if (!flySelected)
            return;
        const QPointF at = m_transform->value().map(map_view::toContent(target->imagePos, m_layout.contentRect, m_inputs.imageSize));
        const QPointF middle = map_view::visibleArea(QSizeF(size()), m_inputs.viewportInsets).center();
        // Within 24 pixels counts as being in the middle. The request key is still recorded, so
        // the same request can't start a flight later, once the map has been dragged away.
        if (std::hypot(at.x() - middle.x(), at.y() - middle.y()) < 24) {
            m_lastFlyKey = m_inputs.flyRequestKey;
            return;
        }
    }
    // Stored before the timer fires, so that further calls in the same turn don't queue the same
    // centring again.
    m_lastSignature = signature;
    const QString id = target->entityId;
    QPointer<InteractiveSvgMapViewer> self(this);
    QTimer::singleShot(0, this, [self, id, flySelected] {
        if (!self)
            return;
        // Looked up again, because the inputs may have changed between the call and this later
        // turn of the event loop.
        const auto t = self->focusTargetById(id);
        if (!t)
            return;
        if (flySelected) {
            // Worked out before m_lastFlyKey is overwritten below; afterwards the keys would
            // always match, and a new request for the same entity would only retarget instead of
            // starting over.
            const bool retarget = self->isFlying() && self->m_flyPendingId == id
                                  && self->m_lastFlyKey == self->m_inputs.flyRequestKey;
            self->m_lastFlyKey = self->m_inputs.flyRequestKey;
            self->flyToSelected(id, retarget);
        } else {
            // Keeps the current scale and only moves the map.
            self->centerOnSelected(self->m_transform->value(), t->imagePos);
        }
    });
}

void InteractiveSvgMapViewer::centerOnSelected(const MapTransform& base, QPointF imagePos)
{
    // The insets are passed along so that the point is centred clear of the panels. When no matrix
    // comes back, the map stays where it is.
    const QPointF p = map_view::toContent(imagePos, m_layout.contentRect, m_inputs.imageSize);
    if (auto m = map_view::matrixForScale(p, base.s, m_layout, QSizeF(size()), m_inputs.viewportInsets))
        setTransformConstrained(*m);
}

void InteractiveSvgMapViewer::flyToSelected(const QString& entityId, bool retarget)
{
    // A retarget leaves the animation running, so its clock goes on and only the end changes.
    if (!retarget)
        stopFly();
    if (!m_imageReady) {
        // The fly starts once the map shows; a newer selection replaces the waiting one.
        m_flyPendingId = entityId;
        return;
    }
    m_flyPendingId = entityId;
    const auto t = focusTargetById(entityId);
    if (!t)
        return;
    const QPointF p = map_view::toContent(t->imagePos, m_layout.contentRect, m_inputs.imageSize);
    double z = 1;
    // An outline is fitted by its bounds; a single point has none, so its zoom is judged from
    // where the other targets lie.
    if (t->imageBounds) {
        const QRectF bounds(map_view::toContent(t->imageBounds->topLeft(), m_layout.contentRect, m_inputs.imageSize),
                            map_view::toContent(t->imageBounds->bottomRight(), m_layout.contentRect, m_inputs.imageSize));
        z = map_view::fitScale(bounds, QSizeF(size()), m_inputs.viewportInsets);
    } else {
        std::vector<QPointF> others;
        others.reserve(m_targets.size());
        for (const auto& o : m_targets)
            others.push_back(o.imagePos);
        z = map_view::contextScale(t->imagePos, others, m_layout, m_inputs.imageSize, QSizeF(size()),
                                   m_inputs.viewportInsets);
    }
    // The flight begins over the target at scale 1, not from wherever the map stands, so it reads
    // as a zoom towards the point.
    const auto start = map_view::matrixForScale(p, 1, m_layout, QSizeF(size()), m_inputs.viewportInsets);
    const auto end = map_view::matrixForScale(p, z, m_layout, QSizeF(size()), m_inputs.viewportInsets);
    // Checked before either end is stored: a running flight keeps its old ends if the new ones
    // can't be found.
    if (!start || !end)
        return;
    m_flyStart = *start;
    m_flyEnd = *end;
    if (retarget && isFlying())
        return;   // the next tick heads for the new end
    // Jumps to the start first, so that no frame shows the old position once the flight begins.
    setTransformConstrained(*start);
    m_fly->setCurrentTime(0);
    m_fly->start();
}

void InteractiveSvgMapViewer::stopFly()
{
    // Leaves m_flyPendingId set. A caller that gives up the flight for good has to reset it as
    // well, as zoomAtViewportPoint does.
    m_fly->stop();
}

void InteractiveSvgMapViewer::resolveImage()
{
    const QString path = imagePathFor(m_inputs);
    m_imageKey = path;
    m_imageReady = false;
    m_detail->setBaseImage(path, m_inputs.imageSize);
    // Tells a late result from the current one. If a second image is requested while the first is
    // decoding, the counter is at 2 when the result for 1 arrives, and that result is not shown.
    const int generation = ++m_imageGeneration;
    const auto ready = [this](MapImageLevels image) {
        // A failed image counts as ready: the outlines and markers still show, and flights go on.
        if (!image.full.isNull()) {
            // After a failure this is skipped, and an earlier image, if there was one, stays on
            // show.
            m_image = std::move(image.full);
            m_imageHalf = std::move(image.half);
        }
        m_imageReady = true;
        if (m_flyPendingId && !isFlying()) {
            const QString id = *m_flyPendingId;
            // The selection may have changed while the image was loading; a waiting id that is no
            // longer selected starts nothing.
            if (m_inputs.selectedEntityId == id)
                flyToSelected(id);
        }
        update();
        emit imageReady();
    };
    if (path.isEmpty()) {
        ready({});
        return;
    }
    // A cached image is ready within this call, so imageReady is emitted before setInputs returns.
    if (auto it = mapImageCache().constFind(path); it != mapImageCache().cend()) {
        ready(*it);
        return;
    }
    // Everything is handed over as parameters, which are copied into the coroutine's frame.
    // Captures would live in the temporary lambda, which is gone after the first suspension.
    spawn([](QPointer<InteractiveSvgMapViewer> self, QString path, int generation,
             std::function<void(MapImageLevels)> ready) -> QCoro::Task<> {
        MapImageLevels image = co_await runOffThread([path] { return decodeMapImage(path); });
        // Cached even if this viewer is gone or wants another image by now, so the decoding is not
        // wasted.
        if (!image.full.isNull()) {
            auto& cache = mapImageCache();
            if (cache.size() >= 2)
                cache.clear();
            cache.insert(path, image);
        }
        // The callback uses the viewer through a plain pointer, so it may run only after this
        // check that the viewer still exists.
        if (!self || self->m_imageGeneration != generation)
            co_return;
        ready(std::move(image));
    }(QPointer<InteractiveSvgMapViewer>(this), path, generation, ready),
          "map image");
}

void InteractiveSvgMapViewer::zoomAtViewportPoint(QPointF point, double factor)
{
    stopFly();
    // Otherwise a flight still waiting for the image would start later and undo the learner's
    // zoom.
    m_flyPendingId.reset();
    if (auto t = map_view::zoomAt(m_transform->value(), point, factor, m_layout, QSizeF(size())))
        setTransformConstrained(*t);
}

void InteractiveSvgMapViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout depends on the size, so it is renewed before anything is centred by it.
    rebuildTargets();
    m_zoom->adjustSize();
    m_zoom->move(width() - kMapEdge - m_zoom->width(), height() - kMapEdge - m_zoom->height());
    m_scaleBar->move(kMapEdge, height() - kMapEdge - m_scaleBar->sizeHint().height());
    // The size is part of the centring signature, so a new size centres the target again, by a
    // plain move.
    scheduleCentering(false);
}

void InteractiveSvgMapViewer::paintGround(QPainter& p, const MapTransform& t, const QRectF& area)
{
    const auto& scheme = AppTheme::active().scheme;
    p.fillRect(area, scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface);
    if (m_image.isNull())
        return;
    // Where the finer tiles cover the whole area, the base image under them is not drawn.
    if (!m_detail->covers(t, m_layout, m_inputs.imageSize, area)) {
        // Only the visible part of the image is drawn: the source rectangle under the area, and a
        // few image pixels beyond it, whose neighbours the smooth scaling reads at its edge (a
        // piece of a strip must match the ground painted whole beside it).
        const QRectF content = t.map(m_layout.contentRect);
        if (content.width() > 0 && content.height() > 0) {
            // Device pixels per image pixel. Content 1000 wide on a display of ratio 2, from an
            // image 6000 wide, gives 0.33, below 0.5, so the half-size copy is used.
            const double perImagePixel = content.width() * devicePixelRatioF() / m_image.width();
            const QImage& level = perImagePixel < 0.5 && !m_imageHalf.isNull() ? m_imageHalf : m_image;
            const double kx = level.width() / content.width(), ky = level.height() / content.height();
            // The margin is at least two view pixels and at least two image pixels: with kx = 0.25
            // an image pixel covers four view pixels, so the margin becomes 8.
            const double mx = std::max(2.0, 2 / kx), my = std::max(2.0, 2 / ky);
            const QRectF target = content.intersected(area.adjusted(-mx, -my, mx, my));
            if (!target.isEmpty()) {
                const QRectF source((target.left() - content.left()) * kx, (target.top() - content.top()) * ky,
                                    target.width() * kx, target.height() * ky);
                // Speed matters more than smoothness in flight, when changes of scale repaint the
                // whole ground. The flying state is in paintEvent's key, so a rough ground is not
                // reused afterwards.
                p.setRenderHint(QPainter::SmoothPixmapTransform, !isFlying());
                p.drawImage(target, level, source);
            }
        }
    }
    // Where the base image is coarse, the finer tiles of the Levant and the delta.
    m_detail->paint(p, t, m_layout, m_inputs.imageSize, area, !isFlying());
}

void InteractiveSvgMapViewer::paintEvent(QPaintEvent*)
{
    const auto& scheme = AppTheme::active().scheme;
    const MapTransform& t = m_transform->value();
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // What the kept ground and outlines were painted from, besides the transform.
    const QString key = QStringList{QString::number(m_image.cacheKey()), QString::number(m_detailVersion),
                                    QString::number(m_shapesVersion), m_inputs.selectedEntityId.value_or(QString()),
                                    QString::number(scheme.surfaceContainerHighest.rgba()),
                                    QString::number(scheme.primary.rgba()), QString::number(scheme.tertiary.rgba()),
                                    QString::number(scheme.secondary.rgba()), QString::number(scheme.outline.rgba()),
                                    QString::number(isFlying() ? 1 : 0), QString::number(dpr)}
                            .join(QLatin1Char('|'));
    // The move since the kept ground was painted, in device pixels. A shift of 2.5 is 5 pixels at
    // ratio 2 and can be scrolled; at ratio 1 it is not whole and needs a full repaint.
    const double dx = (t.tx - m_groundTransform.tx) * dpr, dy = (t.ty - m_groundTransform.ty) * dpr;
    const bool whole = std::fabs(dx - std::round(dx)) < 1e-6 && std::fabs(dy - std::round(dy)) < 1e-6;
    // Scrolling can reuse the kept picture only if size, key and scale are the same and part of
    // the old view remains in sight.
    if (m_ground.size() != pixels || key != m_groundKey || t.s != m_groundTransform.s || !whole
        || std::fabs(dx) >= pixels.width() || std::fabs(dy) >= pixels.height()) {
        if (m_ground.size() != pixels) {
            m_ground = QImage(pixels, QImage::Format_RGB32);   // opaque: drawn by a plain copy
            m_ground.setDevicePixelRatio(dpr);
        }
        QPainter g(&m_ground);
        paintBase(g, t, QRectF(rect()));
    } else if (dx != 0 || dy != 0) {
        const int mx = static_cast<int>(std::lround(dx)), my = static_cast<int>(std::lround(dy));
        // Scrolled first: the strips painted below replace the stale pixels this leaves behind.
        scrollPixels(m_ground, mx, my);
        // The strips the move uncovered, in device pixels. Each is painted in pieces of a few rows
        // on images of their own size: through a clip on the whole ground, an outline or the image
        // would still be rasterised over the whole view, and a fill of more rows is handed out to
        // the painting threads, whose wake-ups cost more than so small a fill.
        const int w = pixels.width(), h = pixels.height();
        // An 800 by 600 ground moved by (5, -3) uncovers 5 columns at the left and 3 rows at the
        // bottom. The two strips share a corner, which is painted twice.
        std::vector<QRect> strips;
        if (mx > 0)
            strips.emplace_back(0, 0, mx, h);
        else if (mx < 0)
            strips.emplace_back(w + mx, 0, -mx, h);
        if (my > 0)
            strips.emplace_back(0, 0, w, my);
        else if (my < 0)
            strips.emplace_back(0, h + my, w, -my);
        constexpr int kPieceRows = 80;
        QImage part;
        for (const QRect& strip : strips) {
            // QRect::bottom is the last row itself, not the one after it. A strip of 200 rows is
            // cut into pieces of 80, 80 and 40.
            for (int top = strip.top(); top <= strip.bottom(); top += kPieceRows) {
                const QRect piece(strip.left(), top, strip.width(), std::min(kPieceRows, strip.bottom() + 1 - top));
                if (part.size() != piece.size()) {
                    part = QImage(piece.size(), QImage::Format_RGB32);
                    part.setDevicePixelRatio(dpr);
                }
                const QRectF area(QPointF(piece.topLeft()) / dpr, QSizeF(piece.size()) / dpr);
                {
                    // The block ends this painter before the pixels of the piece are read below.
                    QPainter g(&part);
                    // paintBase draws in view coordinates; the shift brings the corner of the area
                    // to the origin of the small image.
                    g.translate(-area.topLeft());
                    paintBase(g, t, area);
                }
                for (int y = 0; y < piece.height(); ++y)
                    std::memcpy(m_ground.scanLine(piece.y() + y) + piece.x() * 4, part.constScanLine(y),
                                static_cast<size_t>(piece.width()) * 4);
            }
        }
    }
    // Recorded once the ground matches them, as the next paint measures its move from here.
    m_groundTransform = t;
    m_groundKey = key;
    QPainter p(this);
    p.drawImage(QPointF(0, 0), m_ground);
    p.setRenderHint(QPainter::Antialiasing);
    // The halo sits on the selected entity's own position, above the outlines and below the markers.
    if (m_inputs.selectedEntityId) {
        // Only entities with a marker position get the halo; a selected outline is marked by its
        // stroke and fill instead.
        if (const auto* sel = targetById(*m_inputs.selectedEntityId)) {
            const QPointF c = t.map(map_view::toContent(sel->imagePos, m_layout.contentRect, m_inputs.imageSize));
            p.setPen(QPen(scheme.primary, 3));
            p.setBrush(mapAlpha(scheme.primary, 0.12));
            p.drawEllipse(c, 15, 15);
        }
    }
    paintMarkers(p);
}

void InteractiveSvgMapViewer::paintBase(QPainter& p, const MapTransform& t, const QRectF& area)
{
    // The transform passed in must be the current one, since paintShapes reads m_transform itself.
    paintGround(p, t, area);
    p.setRenderHint(QPainter::Antialiasing);
    paintShapes(p, area);
}

void InteractiveSvgMapViewer::paintShapes(QPainter& p, const QRectF& area)
{
    if (m_shapes.empty())
        return;
    const auto& scheme = AppTheme::active().scheme;
    const MapTransform& t = m_transform->value();
    const QColor tertiary = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
    const QColor outline = scheme.outline.isValid() ? scheme.outline : scheme.onSurface;
    const auto pen = [](QColor c, double w) {
        QPen pen(c, w);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    };
    // Lets in outlines that run just outside the area but whose stroke reaches into it: the widest
    // is 4.2, so 2.1 on either side.
    const QRectF view = area.adjusted(-8, -8, 8, 8);
    const QTransform toView(t.s, 0, 0, t.s, t.tx, t.ty);
    for (size_t i = 0; i < m_shapes.size(); ++i) {
        const auto& shape = m_shapes[i];
        const QPainterPath& path = m_shapePaths[i];
        if (path.isEmpty() || !t.map(path.boundingRect()).intersects(view))
            continue;
        const bool selected = m_inputs.selectedEntityId == shape.entity.entityId;
        const bool region = shape.entity.kind == HistoricalMapSelectableKind::region;
        if (region) {
            p.save();
            // Combined with the painter's own transform, not put in its place, because a strip's
            // painter is already shifted to its piece. The restore below keeps the scale from
            // widening the strokes.
            p.setTransform(toView, true);
            p.fillPath(path, selected ? mapAlpha(scheme.primary, 0.16) : mapAlpha(tertiary, 0.08));
            p.restore();
        }
        QPen stroke;
        if (selected)
            stroke = pen(scheme.primary, 4.2);
        else if (region)
            stroke = pen(mapAlpha(tertiary, 0.45), 1.5);
        else if (shape.entity.kind == HistoricalMapSelectableKind::route)
            stroke = pen(mapAlpha(scheme.primary, 0.5), 2.4);
        else
            stroke = pen(mapAlpha(outline, 0.42), 1.5);
        // Only the segments that cross the view are stroked, in view pixels: far in, a line
        // through the whole map would otherwise be stroked at its full, huge length.
        for (const auto& points : shape.paths) {
            if (points.size() < (region ? 3u : 2u))
                continue;
            QPainterPath run;
            // The remainder closes a region: with 4 points, index 4 is point 0 again.
            const auto at = [&](size_t k) {
                return t.map(map_view::toContent(points[k % points.size()], m_layout.contentRect, m_inputs.imageSize));
            };
            // Four points make four segments in a region, with the closing one, and three in a
            // line.
            const size_t segments = region ? points.size() : points.size() - 1;
            QPointF a = at(0);
            for (size_t k = 1; k <= segments; ++k) {
                const QPointF b = at(k);
                // The growth by one pixel matters for level and upright segments, whose rectangles
                // have no height or width and would never count as intersecting.
                if (QRectF(a, b).normalized().adjusted(-1, -1, 1, 1).intersects(view)) {
                    if (run.isEmpty())
                        run.moveTo(a);
                    run.lineTo(b);
                } else if (!run.isEmpty()) {
                    // Leaving the view ends the run, and the next visible segment starts a new
                    // one, so the stretch between them is not stroked.
                    p.strokePath(run, stroke);
                    run = QPainterPath();
                }
                a = b;
            }
            if (!run.isEmpty())
                p.strokePath(run, stroke);
        }
    }
}

void InteractiveSvgMapViewer::paintMarkers(QPainter& p)
{
    const auto& scheme = AppTheme::active().scheme;
    const MapTransform& t = m_transform->value();
    QFont font = this->font();
    for (const auto& g : m_placed) {
        const QRectF marker = t.map(g.markerRect);
        // A marker that stands for two or more entities is emphasised even when none of them is
        // selected or highlighted.
        const bool emphasised = g.selected || g.highlighted || g.members.size() >= 2;
        map_markers::paintMarkerSymbol(p, marker, g.style.shape,
                                       g.selected ? scheme.primary : map_markers::themedMarkerColor(g.style.color, scheme.dark),
                                       emphasised);
        if (!g.showLabel)
            continue;
        const QRectF label = t.map(g.labelRect);
        QPainterPath box;
        box.addRoundedRect(label, 3, 3);
        p.fillPath(box, mapAlpha(scheme.surface, g.selected ? 0.88 : 0.72));
        font.setPixelSize(static_cast<int>(std::lround(g.style.labelFontSize)));
        font.setBold(g.selected || g.highlighted);
        p.setFont(font);
        p.setPen(scheme.onSurface);
        p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, g.labelText);
    }
}

void InteractiveSvgMapViewer::wheelEvent(QWheelEvent* event)
{
    // Touchpads usually report pixels, while a plain wheel reports only angles, 120 a notch. One
    // notch up becomes dy = -100.
    const QPoint pixel = event->pixelDelta();
    // A wheel notch is 100 logical pixels; scrolling up zooms in.
    const double dy = pixel.isNull() ? -event->angleDelta().y() / 120.0 * 100.0 : -pixel.y();
    // A purely sideways scroll leaves dy at 0 and doesn't zoom.
    if (dy != 0)
        zoomAtViewportPoint(event->position(), map_view::wheelFactor(dy));
    event->accept();
}

void InteractiveSvgMapViewer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressPos = event->position();
    // Drags add the whole distance from the press to this transform, not step by step to the
    // current one, so movement swallowed at the map's limits doesn't build up an offset.
    m_pressTransform = m_transform->value();
    m_pressTime.start();
    m_dragging = false;
    event->accept();
}

void InteractiveSvgMapViewer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressPos)
        return;
    const QPointF d = event->position() - *m_pressPos;
    // Checked only until the drag begins; after that the map follows the pointer even back to the
    // press point.
    if (!m_dragging && std::hypot(d.x(), d.y()) <= kMapTapSlop)
        return;
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
    // The press point stays under the pointer; a running fly is not stopped by a drag.
    MapTransform t = m_pressTransform;
    t.tx += d.x();
    t.ty += d.y();
    setTransformConstrained(t);
}

void InteractiveSvgMapViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressPos || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPointF d = event->position() - *m_pressPos;
    const bool tap = std::hypot(d.x(), d.y()) <= kMapTapSlop && m_pressTime.elapsed() <= kMapTapMs;
    m_pressPos.reset();
    unsetCursor();
    // The drag flag rules out a press that wandered off and came back within the tap's time and
    // distance.
    if (tap && !m_dragging)
        tapAt(event->position());
    m_dragging = false;
}

void InteractiveSvgMapViewer::tapAt(QPointF point)
{
    const MapTransform& t = m_transform->value();
    const QPointF content = t.inverted(point);
    // Markers are tried before outlines, as they are drawn on top of them.
    if (const auto* group = map_markers::hitTestOverlay(m_placed, content)) {
        selectOverlayGroup(*group);
        return;
    }
    if (const auto* shape = map_markers::hitTestShape(content, m_shapes, m_layout.contentRect,
                                                      m_inputs.selectedEntityId, m_inputs.imageSize, t.s)) {
        if (onEntitySelected)
            onEntitySelected(shape->entity);
    }
}

void InteractiveSvgMapViewer::selectOverlayGroup(const map_markers::PlacedOverlay& group)
{
    if (group.members.size() == 1) {
        if (onEntitySelected)
            onEntitySelected(group.members.front()->target->entity);
        return;
    }
    // Copied, because the sheet stays open across later rebuilds that replace the placed groups
    // and their targets.
    std::vector<HistoricalMapSelectableEntity> entities;
    for (const auto* m : group.members)
        entities.push_back(m->target->entity);
    emit groupSheetOpened();
    spawn([](QPointer<InteractiveSvgMapViewer> self, std::vector<HistoricalMapSelectableEntity> entities)
              -> QCoro::Task<> {
        const auto chosen = co_await showMapGroupSheet(self, entities);
        // The viewer may be gone by the time the sheet closes, and the sheet may close without a
        // choice.
        if (!self || !chosen || !self->onEntitySelected)
            co_return;
        self->onEntitySelected(*chosen);
    }(QPointer<InteractiveSvgMapViewer>(this), std::move(entities)),
          "map group sheet");
}

bool InteractiveSvgMapViewer::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::NativeGesture: {
        auto* e = static_cast<QNativeGestureEvent*>(event);
        const QPointF at = mapFromGlobal(e->globalPosition());
        switch (e->gestureType()) {
        case Qt::BeginNativeGesture:
            m_pinchScale = m_pinchApplied = 1;
            // A pinch takes the map over from a running flight, even before it has zoomed at all.
            stopFly();
            return true;
        case Qt::ZoomNativeGesture: {
            // The event carries the step; its running product is the pinch's scale.
            m_pinchScale *= 1 + e->value();
            // The factor still to be applied. Three steps of 0.0004 bring the product to about
            // 1.0012; the first two are under the 0.001 threshold, and the third applies all of
            // it, so slow pinches aren't lost.
            const double f = m_pinchApplied > 0 ? m_pinchScale / m_pinchApplied : m_pinchScale;
            if (std::fabs(f - 1) >= 0.001) {
                zoomAtViewportPoint(at, f);
                m_pinchApplied = m_pinchScale;
            }
            return true;
        }
        case Qt::EndNativeGesture:
            m_pinchScale = m_pinchApplied = 1;
            return true;
        default: break;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* e = static_cast<QHelpEvent*>(event);
        // Hit in content space like a tap, so the tooltip belongs to the group a click there would
        // choose.
        const auto* group = map_markers::hitTestOverlay(m_placed, m_transform->value().inverted(QPointF(e->pos())));
        if (group)
            QToolTip::showText(e->globalPos(), group->tooltipText, this);
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::PaletteChange:
    case QEvent::StyleChange: update(); break;
    default: break;
    }
    return QWidget::event(event);
}

} // namespace zyv

#include "moc_interactive_svg_map_viewer.cpp"
