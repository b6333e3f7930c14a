#include "widgets/text_layout_cache.h"

#include <QPainter>
#include <QStringBuilder>
#include <QTextOption>

namespace zyv {

ShapedLine::ShapedLine(const QString& text, const QFont& font, bool rtl)
    : m_layout(text, font)
{
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    if (line.isValid()) {
        // Laid out once at a wide width: a right-to-left line then sits at the far right of it, so
        // drawing shifts it back by its own offset (a second layout at the natural width costs more).
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        const QRectF natural = line.naturalTextRect();
        m_offset = natural.left();
        m_size = QSizeF(natural.width(), line.height());
    }
    m_layout.endLayout();
}

void ShapedLine::draw(QPainter& painter, QPointF topLeft, const QColor& color) const
{
    painter.setPen(color);
    m_layout.draw(&painter, topLeft - QPointF(m_offset, 0));
}

TextLayoutCache& TextLayoutCache::shared()
{
    static TextLayoutCache cache;
    return cache;
}

std::shared_ptr<const ShapedLine> TextLayoutCache::line(const QString& text, const QFont& font, bool rtl)
{
    // Built by plain concatenation: this runs for every line of every word a view measures.
    const QStringList families = font.families();
    const QChar sep(0x1f);
    const QString key = (families.isEmpty() ? font.family() : families.join(QLatin1Char(','))) % sep
        % QString::number(font.pixelSize()) % sep % QString::number(int(font.weight())) % sep
        % QLatin1Char(rtl ? '1' : '0') % sep % text;
    if (const auto it = m_lines.constFind(key); it != m_lines.constEnd())
        return *it;
    if (m_lines.size() >= kMaxLines)
        m_lines.clear();
    auto shaped = std::make_shared<const ShapedLine>(text, font, rtl);
    m_lines.insert(key, shaped);
    return shaped;
}

} // namespace zyv
