#pragma once

#include <QFont>
#include <QString>

#include <memory>

class QPainter;
class QRectF;
class QTextLayout;

namespace zyv {

// A label's text, laid out once and drawn where QPainter::drawText(box, flags, text) puts it, for
// the flags a label uses: left-aligned or centred, vertically centred or at the top, on one line or
// wrapped at the box's width, clipped to the box when it runs over. Shaping is the dearest part of
// drawing text, emoji most of all (their colour bitmaps are loaded to measure them), and a long
// page or list repaints the same labels on every frame. Laid out again when the text, the painter's
// font or direction, the flags, or (for wrapped text) the box's width differ from the last draw.
class LaidOutLine {
public:
    LaidOutLine();
    ~LaidOutLine();
    LaidOutLine(const LaidOutLine&) = delete;
    LaidOutLine& operator=(const LaidOutLine&) = delete;

    // What drawText does with these flags: Qt::AlignLeft or Qt::AlignHCenter, Qt::AlignVCenter or
    // Qt::AlignTop, with or without Qt::TextWordWrap and Qt::TextSingleLine (no other flags).
    static constexpr int kDefaultFlags = Qt::AlignLeft | Qt::AlignVCenter;

    // The painter's font and pen, as drawText would take them.
    void draw(QPainter& painter, const QRectF& box, const QString& text, int flags = kDefaultFlags);

private:
    void layOut(QPainter& painter, const QRectF& box);
    std::unique_ptr<QTextLayout> m_layout;
    QString m_text;
    QFont m_font;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    int m_flags = kDefaultFlags;
    qreal m_lineWidth = 0;
    qreal m_boxHeight = 0;
    bool m_heightMatters = false;   // more than one line could be laid out
    qreal m_height = 0;      // of all the lines, as drawText adds them up
    qreal m_width = 0;       // the widest line's natural width
};

} // namespace zyv
