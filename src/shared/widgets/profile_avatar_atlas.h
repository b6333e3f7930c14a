#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace zyv {

// One of the 49 preset avatars, cut round out of the atlas image: a circle of the given diameter
// on the theme's surface, ringed in its outline colour.
class ProfileAvatarAtlas : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kAsset = "assets/avatars/zyv_avatar_atlas.png";
    static constexpr int kColumns = 7;
    static constexpr double kMargin = 0.045;   // of the diameter, on each side of a cell
    static constexpr double kRing = 1.2;

    ProfileAvatarAtlas(int presetIndex, double diameter, QWidget* parent = nullptr);

    int presetIndex() const { return m_preset; }
    double diameter() const { return m_diameter; }
    QSize sizeHint() const override;

    // Presets outside 0 to 48 show the nearest one.
    static int clampedPreset(int presetIndex);
    // Column and row of a preset in the atlas.
    static QPoint cellOf(int presetIndex);
    // Where the atlas's top-left corner goes, from the circle's inner top-left corner, for an
    // avatar of diameter `d`: shifted left and up by the cell's offset and the margin.
    static QPointF atlasOffset(int presetIndex, double d);
    // The atlas image, read once.
    static const QImage& atlas();
    static void paint(QPainter& painter, const QRectF& circle, int presetIndex, const QImage& atlas);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_preset;
    double m_diameter;
};

} // namespace zyv
