#pragma once

#include <QFont>
#include <QString>

#include <memory>

class QPainter;
class QRectF;
class QTextLayout;

namespace zyv {

// One line of a label, laid out once and drawn where QPainter::drawText puts a single line that is
// left-aligned and vertically centred in a box (clipped to the box when it runs over). Shaping is
// the dearest part of drawing text, emoji most of all (their colour bitmaps are loaded to measure
// them), and a long page repaints the same labels on every frame. Laid out again when the text or
// the painter's font differs from the last draw.
class LaidOutLine {
public:
    LaidOutLine();
    ~LaidOutLine();
    LaidOutLine(const LaidOutLine&) = delete;
    LaidOutLine& operator=(const LaidOutLine&) = delete;

    // The painter's font and pen, as drawText would take them.
    void draw(QPainter& painter, const QRectF& box, const QString& text);

private:
    std::unique_ptr<QTextLayout> m_layout;
    QString m_text;
    QFont m_font;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
};

} // namespace zyv
