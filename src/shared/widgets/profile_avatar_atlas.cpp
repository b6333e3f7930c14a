/*
 * Shows one cell of a square grid of pictures by drawing the whole scaled atlas behind a round
 * clip, shifted so that the wanted cell lies under the circle. The preset index becomes a column
 * and row in cellOf(), then a shift in atlasOffset(), which paint() applies. The widget passes its
 * own circle and the cached image to the static paint(), which works with another painter and
 * circle too.
 */
#include "shared/widgets/profile_avatar_atlas.h"

#include "platform/assets/asset_bundle.h"
#include "ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zyv {

ProfileAvatarAtlas::ProfileAvatarAtlas(int presetIndex, double diameter, QWidget* parent)
    : QWidget(parent), m_preset(presetIndex), m_diameter(diameter)
{
    setObjectName(QStringLiteral("profileAvatar"));
    // Rounded up so that a fractional diameter is not cut off: 40.5 gives a side of 41.
    const int side = static_cast<int>(std::ceil(diameter));
    setFixedSize(side, side);
}

QSize ProfileAvatarAtlas::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_diameter));
    return QSize(side, side);
}

int ProfileAvatarAtlas::clampedPreset(int presetIndex) { return std::clamp(presetIndex, 0, kColumns * kColumns - 1); }

QPoint ProfileAvatarAtlas::cellOf(int presetIndex)
{
    const int n = clampedPreset(presetIndex);
    // Presets run row by row: 9 gives column 9 % 7 = 2 and row 9 / 7 = 1.
    return QPoint(n % kColumns, n / kColumns);
}

// For d = 100 the margin is 4.5 and the pitch 109, so preset 9 (column 2, row 1) gives -(218 +
// 4.5) = -222.5 and -(109 + 4.5) = -113.5.
QPointF ProfileAvatarAtlas::atlasOffset(int presetIndex, double d)
{
    const double m = kMargin * d;
    const double pitch = d + 2 * m;
    const QPoint cell = cellOf(presetIndex);
    return QPointF(-(cell.x() * pitch + m), -(cell.y() * pitch + m));
}

// The result is kept for the life of the program, including a failed load: a null image is not
// tried again.
const QImage& ProfileAvatarAtlas::atlas()
{
    static const QImage image = [] {
        try {
            return QImage::fromData(AssetBundle::load(QString::fromLatin1(kAsset)), "PNG");
        } catch (const std::exception&) {
            return QImage();   // the circle alone
        }
    }();
    return image;
}

void ProfileAvatarAtlas::paint(QPainter& painter, const QRectF& circle, int presetIndex, const QImage& image)
{
    const ThemeData& theme = AppTheme::active();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.surface);
    painter.drawEllipse(circle);
    const QRectF inner = circle.adjusted(kRing, kRing, -kRing, -kRing);
    if (!image.isNull()) {
        const double d = circle.width();
        // Must equal the pitch in atlasOffset(), or the cells drift further from the circle with
        // each column and row.
        const double pitch = d * (1 + 2 * kMargin);
        QPainterPath clip;
        clip.addEllipse(inner);
        painter.setClipPath(clip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF origin = inner.topLeft() + atlasOffset(presetIndex, d);
        painter.drawImage(QRectF(origin, QSizeF(kColumns * pitch, kColumns * pitch)), image);
        painter.setClipping(false);
    }
    painter.setPen(QPen(theme.scheme.outline, kRing));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half its width keeps the ring inside the
    // circle. It is drawn after the picture and without the clip, so it covers the picture's edge.
    painter.drawEllipse(circle.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
    painter.restore();
}

void ProfileAvatarAtlas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_diameter, m_diameter), m_preset, atlas());
}

} // namespace zyv

#include "moc_profile_avatar_atlas.cpp"
