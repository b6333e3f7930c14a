/*
 * Lays items out in rows and starts a new row when the next item does not fit. Measuring and
 * placing share doLayout, so the height reported for a width is the height the rows really take.
 * Empty items, such as hidden widgets, use neither room nor spacing.
 */
#include "shared/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace zyv {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_hSpacing(horizontalSpacing), m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Deletes the layout items only; a widget belongs to its parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by index until it gets null, so an index out of range has to return null.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

// The largest minimum in each direction is enough, because every item can stand in a row of its
// own.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const auto* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything, as wide as it needs; the height follows the width it gets.
    int width = 0;
    int height = 0;
    for (const auto* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only between items: widths 30 and 40 with a spacing of 8 give 78.
        width += hint.width() + (width > 0 ? m_hSpacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

// Returns the height used, margins included; item geometry changes only when `apply` is true.
int FlowLayout::doLayout(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment horizontal = QStyle::visualAlignment(rtl ? Qt::RightToLeft : Qt::LeftToRight, alignment()) &
                                     Qt::AlignHorizontal_Mask;
    struct Line {
        QList<std::pair<QLayoutItem*, QSize>> items;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines;
    Line line;
    for (auto* item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is narrowed to it; the lower bound of 1 covers an area with
        // no width left.
        const QSize hint = item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), QWIDGETSIZE_MAX));
        // With width 100 and spacing 8, two items of 40 take 88 and a third would need 136, so it
        // wraps. The first item of a row never wraps, which prevents empty rows.
        if (!line.items.isEmpty() && line.width + m_hSpacing + hint.width() > area.width()) {
            lines.append(line);
            line = Line();
        }
        line.width += (line.items.isEmpty() ? 0 : m_hSpacing) + hint.width();
        line.height = std::max(line.height, hint.height());
        line.items.append({item, hint});
    }
    if (!line.items.isEmpty())
        lines.append(line);

    int y = area.y();
    for (const Line& l : lines) {
        if (apply) {
                    // `x` runs from the row's leading edge (the right one in a right-to-left widget).
            const int free = std::max(area.width() - l.width, 0);
            int x = 0;
            if (horizontal & Qt::AlignHCenter)
                x = free / 2;
            else if (horizontal & (rtl ? Qt::AlignLeft : Qt::AlignRight))
                x = free;
            for (const auto& [item, hint] : l.items) {
                // Lower items are centred in their row: 24 in a row of 40 starts 8 down.
                const int top = y + (l.height - hint.height()) / 2;
                // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 100
                // wide, a first item of 30 is placed at 70 when right to left.
                const int left = rtl ? area.right() + 1 - x - hint.width() : area.x() + x;
                item->setGeometry(QRect(QPoint(left, top), hint));
                x += hint.width() + m_hSpacing;
            }
        }
        y += l.height + m_vSpacing;
    }
    // The loop adds a spacing after the last row too, and it is taken off here: two rows of 20
    // with a spacing of 6 use 46, not 52.
    const int used = lines.isEmpty() ? 0 : y - m_vSpacing - area.y();
    return area.y() - rect.y() + used + m.bottom();
}

} // namespace zyv
