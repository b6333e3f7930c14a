#include "ui/banded_fill.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

constexpr int kBandDeviceRows = 80;

} // namespace

void fillInBands(QPainter& painter, const QRect& rect, const QColor& color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const int band = std::max(1, int(kBandDeviceRows / ratio));
    for (int y = rect.top(); y <= rect.bottom(); y += band)
        painter.fillRect(QRect(rect.left(), y, rect.width(), std::min(band, rect.bottom() - y + 1)), color);
}

void drawPixmapInBands(QPainter& painter, const QPoint& topLeft, const QPixmap& pixmap)
{
    const qreal ratio = pixmap.devicePixelRatio();
    // At a fractional scale a band's edge would fall inside a device row, which two bands would
    // then both blend: such a pixmap is drawn whole.
    if (ratio != std::floor(ratio)) {
        painter.drawPixmap(topLeft, pixmap);
        return;
    }
    const int scale = int(ratio);
    const int band = std::max(scale, kBandDeviceRows / scale * scale);
    for (int y = 0; y < pixmap.height(); y += band) {
        const int rows = std::min(band, pixmap.height() - y);
        painter.drawPixmap(QRect(topLeft.x(), topLeft.y() + y / scale, pixmap.width() / scale, rows / scale), pixmap,
                           QRect(0, y, pixmap.width(), rows));
    }
}

} // namespace zyv
