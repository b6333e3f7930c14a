#pragma once

#include "core/maps/map_calibration.h"
#include "features/maps/widgets/map_view_geometry.h"

#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace zyv {

class MapTransformHolder;

// A nice distance in kilometres with the same in miles, for the centre of the visible map;
// repainted on every change of the view's transform without rebuilding the view.
class MapScaleBar final : public QWidget {
    Q_OBJECT
public:
    MapScaleBar(MapTransformHolder* transform, QWidget* parent = nullptr);

    void setGeometryInputs(const MapCalibration& calibration, const map_view::CoverLayout& layout, QSizeF imageSize,
                           QSizeF view);
    const std::optional<map_view::ScaleBarValue>& value() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recompute();

    MapTransformHolder* m_transform;
    MapCalibration m_calibration;
    map_view::CoverLayout m_layout;
    QSizeF m_imageSize;
    QSizeF m_view;
    std::optional<map_view::ScaleBarValue> m_value;
};

// "Zoom in" and "Zoom out" on a small card.
class MapZoomControls final : public QWidget {
    Q_OBJECT
public:
    explicit MapZoomControls(QWidget* parent = nullptr);
    std::function<void(double factor)> onZoom;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshIcons();
    QToolButton* m_in;
    QToolButton* m_out;
};

} // namespace zyv
