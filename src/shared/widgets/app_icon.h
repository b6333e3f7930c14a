#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

namespace zyv {

// Icons by role name, drawn as glyphs of the Material Design icon font. Unknown names draw the
// chain link.
class AppIcon {
public:
    // The glyph of a role name ("home", "menu_book", "arrow_back" ...).
    static QChar glyph(const QString& name);
    static bool has(const QString& name);
    // The icon font at a pixel size (loaded once).
    static QFont font(int pixelSize);
    // Whether the icon font could be loaded.
    static bool fontAvailable();

    static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
    static QIcon icon(const QString& name, const QColor& color, int pixelSize = 24);
};

} // namespace zyv
