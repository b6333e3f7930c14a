#pragma once

class QColor;
class QPainter;
class QPixmap;
class QPoint;
class QRect;

namespace zyv {

// Fills and blits in bands of at most 80 device rows. This Qt hands any fill or blend of more than
// 96 spans (a span is a run of one row) to its painting threads and waits for the last of them,
// which costs a tall area on the UI thread several times its own fill. An antialiased shape has
// several spans a row, so a tall one is drawn once into a pixmap and blitted: one span a row.
void fillInBands(QPainter& painter, const QRect& rect, const QColor& color);
void drawPixmapInBands(QPainter& painter, const QPoint& topLeft, const QPixmap& pixmap);

} // namespace zyv
