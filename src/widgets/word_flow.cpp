/*
 * Wraps block sizes greedily into rows and finds the item under a point. Each pass of the outer
 * loop measures a whole row before placing its items, because centred and right-to-left placement
 * need the row's final width.
 */
#include "widgets/word_flow.h"

#include <algorithm>

namespace zyv {

WordFlow::Result WordFlow::layout(const std::vector<QSizeF>& sizes, const Options& options)
{
    Result out;
    out.rects.resize(sizes.size());
    out.rowOfItem.resize(sizes.size());
    const bool unbounded = options.width <= 0;
    double y = 0;
    double widest = 0;
    size_t i = 0;
    while (i < sizes.size()) {
        // Collect one row.
        size_t end = i;
        double rowWidth = 0;
        double rowHeight = 0;
        while (end < sizes.size()) {
            const double w = sizes[end].width();
            const double next = end == i ? w : rowWidth + options.spacing + w;
            // The first item is taken whatever its width, so the outer loop moves on even with a
            // block that is too wide. The 1e-9 keeps rounding from breaking a row that fits
            // exactly.
            if (end > i && !unbounded && next > options.width + 1e-9)
                break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, sizes[end].height());
            ++end;
        }
        widest = std::max(widest, rowWidth);
        const double available = unbounded ? rowWidth : options.width;
        const double offset = options.centre ? std::max(0.0, (available - rowWidth) / 2) : 0;
        double cursor = offset;
        for (size_t k = i; k < end; ++k) {
            const double w = sizes[k].width();
            // Right to left: the first word of a row sits at the right edge.
            const double x = options.rtl ? available - cursor - w : cursor;
            out.rects[k] = QRectF(x, y, w, sizes[k].height());
            out.rowOfItem[k] = int(out.rows.size());
            cursor += w + options.spacing;
        }
        // Width 100 and a centred row of 60 give 20 either way. Right to left, a lone block of 130
        // starts at -30 and overflows on the left.
        const double rowLeft = options.rtl ? available - offset - rowWidth : offset;
        out.rows.emplace_back(rowLeft, y, rowWidth, rowHeight);
        y += rowHeight;
        i = end;
        if (i < sizes.size())
            y += options.runSpacing;
    }
    out.size = QSizeF(unbounded ? widest : options.width, y);
    return out;
}

int WordFlow::itemAt(const Result& flow, QPointF point)
{
    for (size_t i = 0; i < flow.rects.size(); ++i)
        if (flow.rects[i].contains(point))
            return int(i);
    return -1;
}

} // namespace zyv
