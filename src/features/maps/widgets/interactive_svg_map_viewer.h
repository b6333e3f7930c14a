#pragma once

#include "core/maps/historical_map_repository.h"
#include "features/maps/widgets/map_markers.h"
#include "features/maps/widgets/map_view_geometry.h"
#include "platform/notify/change_notifier.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace zyv {

class MapDetailLayer;
class MapScaleBar;
class MapZoomControls;

// The decoded base image and its half-size copy for zoomed-out frames.
struct MapImageLevels {
    QImage full;
    QImage half;
};

// Where the map centres an entity: its marker, else the middle of its outline, with the outline's
// bounds (image pixels), which a flight fits into view.
struct MapFocusTarget {
    QString entityId;
    QString label;
    QPointF imagePos;
    std::optional<QRectF> imageBounds;
};

// The view transform shared by the map, its markers and its scale bar.
class MapTransformHolder final : public ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;
    const map_view::MapTransform& value() const { return m_value; }
    // Tells the listeners only when the value moved.
    void setValue(const map_view::MapTransform& value);

private:
    map_view::MapTransform m_value;
};

// Everything the maps page gives the view on each build; the view never changes it.
struct MapViewInputs {
    // The image source: an installed file when set, else the asset.
    QString imageAssetPath;
    std::optional<QString> imageFilePath;
    HistoricalMapPack pack;   // pack mode: the markers and route lines come from here
    QSizeF imageSize;
    std::optional<std::vector<HistoricalMapOverlay>> overlays;
    std::optional<std::vector<HistoricalMapShape>> shapes;
    MapCalibration calibration;
    std::optional<QString> selectedEntityId;
    QSet<QString> highlightedEntityIds;
    std::optional<QString> centerEntityId;
    std::optional<QString> flyRequestKey;
    QMarginsF viewportInsets;
};

// The pan-and-zoom historical map: the base image, outlines, the selection halo and clustered
// markers with labels, all painted by this one widget through one transform. Taps are reported to
// the host, which decides the selection and passes it back.
class InteractiveSvgMapViewer final : public QWidget {
    Q_OBJECT
public:
    explicit InteractiveSvgMapViewer(QWidget* parent = nullptr);
    ~InteractiveSvgMapViewer() override;

    void setInputs(MapViewInputs inputs);
    // The page's panels moved: the selection is kept clear of them without rebuilding the markers.
    void setViewportInsets(const QMarginsF& insets);
    const MapViewInputs& inputs() const { return m_inputs; }
    std::function<void(const HistoricalMapSelectableEntity&)> onEntitySelected;

    MapTransformHolder* transform() const { return m_transform; }
    const map_view::CoverLayout& layout() const { return m_layout; }
    const std::vector<map_markers::OverlayTarget>& targets() const { return m_targets; }
    const std::vector<map_markers::ShapeTarget>& shapeTargets() const { return m_shapes; }
    const std::vector<map_markers::PlacedOverlay>& placed() const { return m_placed; }
    bool isFlying() const;
    // The transform a running flight ends on.
    std::optional<map_view::MapTransform> flyEnd() const;
    std::optional<MapFocusTarget> focusTargetById(const QString& id) const;
    bool isImageReady() const { return m_imageReady; }
    const QImage& image() const { return m_image; }
    MapScaleBar* scaleBar() const { return m_scaleBar; }
    MapDetailLayer* detailLayer() const { return m_detail; }
    // The view point of an entity's marker as placed now (its group's centre), else of the entity
    // itself; none when it is not on the map.
    std::optional<QPointF> viewPositionOf(const QString& entityId) const;

    // Zooms by `factor` about a view point; stops a fly even when the zoom does not change.
    void zoomAtViewportPoint(QPointF point, double factor);
    // A tap at a view point, as a short press and release there.
    void tapAt(QPointF point);
    // Decoded images are kept for the process (one per theme); the benchmark starts cold.
    static void clearImageCache();

signals:
    void imageReady();
    // A group of several markers was tapped: the sheet lists them.
    void groupSheetOpened();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuildTargets();
    void replace();
    void setTransformConstrained(map_view::MapTransform t);
    bool shouldFly() const;
    void scheduleCentering(bool fly);
    void centerOnSelected(const map_view::MapTransform& base, QPointF imagePos);
    // `retarget`: a running flight to the same entity keeps its time and heads for the new end.
    void flyToSelected(const QString& entityId, bool retarget = false);
    void stopFly();
    void resolveImage();
    const map_markers::OverlayTarget* targetById(const QString& id) const;
    void selectOverlayGroup(const map_markers::PlacedOverlay& group);
    // The background, the base image and the finer tiles under `area` (view pixels).
    void paintGround(QPainter& p, const map_view::MapTransform& t, const QRectF& area);
    void paintBase(QPainter& p, const map_view::MapTransform& t, const QRectF& area);
    void paintShapes(QPainter& p, const QRectF& area);
    void paintMarkers(QPainter& p);

    MapViewInputs m_inputs;
    MapTransformHolder* m_transform;
    map_view::CoverLayout m_layout;
    std::vector<map_markers::OverlayTarget> m_targets;
    std::vector<map_markers::ShapeTarget> m_shapes;
    std::vector<QPainterPath> m_shapePaths;   // content coordinates, one per shape target
    std::vector<map_markers::PreparedTarget> m_prepared;
    std::vector<map_markers::PlacedOverlay> m_placed;
    map_markers::LabelMetricsCache m_labels;
    QString m_lastSignature;
    std::optional<QString> m_lastFlyKey;
    QVariantAnimation* m_fly;
    map_view::MapTransform m_flyStart;
    map_view::MapTransform m_flyEnd;
    std::optional<QString> m_flyPendingId;   // a fly waiting for the image
    QString m_imageKey;
    QImage m_image;
    QImage m_imageHalf;
    bool m_imageReady = false;
    int m_imageGeneration = 0;
    std::optional<QPointF> m_pressPos;
    map_view::MapTransform m_pressTransform;
    QElapsedTimer m_pressTime;
    bool m_dragging = false;
    double m_pinchScale = 1;
    double m_pinchApplied = 1;
    MapScaleBar* m_scaleBar;
    MapZoomControls* m_zoom;
    MapDetailLayer* m_detail;
    // The ground and its outlines as last painted: a pan by whole pixels moves them and paints
    // only the strips it uncovers; a new zoom, image, tile, outline, selection or theme paints
    // them anew.
    QImage m_ground;
    map_view::MapTransform m_groundTransform;
    QString m_groundKey;
    int m_detailVersion = 0;
    int m_shapesVersion = 0;
};

} // namespace zyv
