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
        // A right-to-left line laid out at a wide width draws at its far right: measure first, then
        // give it exactly its natural width.
        line.setLineWidth(1e6);
        const qreal natural = line.naturalTextWidth();
        line.setLineWidth(natural);
        line.setPosition(QPointF(0, 0));
        m_size = QSizeF(natural, line.height());
    }
    m_layout.endLayout();
}

void ShapedLine::draw(QPainter& painter, QPointF topLeft, const QColor& color) const
{
    painter.setPen(color);
    m_layout.draw(&painter, topLeft);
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
