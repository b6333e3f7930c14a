#include "shared/widgets/laid_out_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace zyv {

namespace {

// Wider than any box: an unwrapped line is laid out at this width, as drawText does.
constexpr qreal kUnwrappedWidth = 0x01000000;

} // namespace

LaidOutLine::LaidOutLine() = default;
LaidOutLine::~LaidOutLine() = default;

void LaidOutLine::layOut(QPainter& painter, const QRectF& box)
{
    const bool wrap = m_flags & Qt::TextWordWrap;
    m_lineWidth = wrap ? qMax<qreal>(0, box.width()) : kUnwrappedWidth;
    m_boxHeight = box.height();
    // A carriage return is drawn as a space, and so is a line feed on a single line; any other line
    // feed breaks the line.
    QString shown = m_text;
    if (shown.contains(u'\r') || shown.contains(u'\n')) {
        shown.replace(u'\r', u' ');
        shown.replace(u'\n', (m_flags & Qt::TextSingleLine) ? QChar(u' ') : QChar(QChar::LineSeparator));
    }
    m_heightMatters = wrap || shown.contains(QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(shown, m_font, painter.device());
    // Kept shaped between draws.
    m_layout->setCacheEnabled(true);
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(m_direction);
    if (!wrap)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout->setTextOption(option);
    // Lines as drawText places them: each one's top on a whole pixel, the font's leading between
    // them, and no line begun once the lines laid out fill the box.
    const qreal leading = QFontMetricsF(m_font, painter.device()).leading();
    m_height = -leading;
    m_width = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(m_lineWidth);
        m_height = qCeil(m_height + leading);
        line.setPosition(QPointF(0, m_height));
        m_height += line.ascent() + line.descent();
        m_width = qMax(m_width, line.naturalTextWidth());
        if (m_height >= box.height())
            break;
    }
    m_layout->endLayout();
}

void LaidOutLine::draw(QPainter& painter, const QRectF& box, const QString& text, int flags)
{
    // A wrapped text's lines depend on the box's width, and how many lines are laid out on its height.
    if (!m_layout || m_text != text || m_flags != flags || m_font != painter.font() || m_direction != painter.layoutDirection()
        || ((flags & Qt::TextWordWrap) && qMax<qreal>(0, box.width()) != m_lineWidth)
        || (m_heightMatters && box.height() != m_boxHeight)) {
        m_text = text;
        m_flags = flags;
        m_font = painter.font();
        m_direction = painter.layoutDirection();
        layOut(painter, box);
    }
    if (m_layout->lineCount() == 0)
        return;
    const qreal top = box.y() + ((flags & Qt::AlignVCenter) ? (box.height() - m_height) / 2 : 0);
    const qreal boundsLeft = box.x() + ((flags & Qt::AlignHCenter) ? (box.width() - m_width) / 2 : 0);
    const bool clip = !box.contains(QRectF(boundsLeft, top, m_width, m_height));
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const qreal left = (flags & Qt::AlignHCenter) ? (box.width() - line.horizontalAdvance()) / 2 : 0;
        line.draw(&painter, QPointF(box.x() + left, top));
    }
    if (clip)
        painter.restore();
}

} // namespace zyv
