#include "shared/widgets/laid_out_line.h"

#include <QPainter>
#include <QTextLayout>

namespace zyv {

LaidOutLine::LaidOutLine() = default;
LaidOutLine::~LaidOutLine() = default;

void LaidOutLine::draw(QPainter& painter, const QRectF& box, const QString& text)
{
    if (!m_layout || m_text != text || m_font != painter.font() || m_direction != painter.layoutDirection()) {
        m_text = text;
        m_font = painter.font();
        m_direction = painter.layoutDirection();
        m_layout = std::make_unique<QTextLayout>(m_text, m_font, painter.device());
        // Kept shaped between draws; one line as wide as drawText allows an unwrapped one.
        m_layout->setCacheEnabled(true);
        QTextOption option(Qt::AlignLeft);
        option.setTextDirection(m_direction);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        QTextLine line = m_layout->createLine();
        if (line.isValid()) {
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
        }
        m_layout->endLayout();
    }
    if (m_layout->lineCount() == 0)
        return;
    const QTextLine line = m_layout->lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const qreal top = box.y() + (box.height() - height) / 2;
    const bool clip = !box.contains(QRectF(box.x(), top, line.naturalTextWidth(), height));
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(box.x(), top));
    if (clip)
        painter.restore();
}

} // namespace zyv
