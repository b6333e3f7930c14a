#pragma once

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace zyv {

// Places word blocks in rows, the way text wraps: pure geometry, so a width change re-flows the
// cached block sizes without shaping anything again.
struct WordFlow {
    struct Options {
        double width = 0;
        bool rtl = false;
        double spacing = 0;       // between blocks of a row
        double runSpacing = 0;    // between rows
        bool centre = false;      // rows centred instead of starting at the leading edge
    };
    struct Result {
        std::vector<QRectF> rects;   // one per size, in the input order
        std::vector<QRectF> rows;    // each row's bounding box, top to bottom
        std::vector<int> rowOfItem;
        QSizeF size;                 // width is Options::width (or the widest row when that is 0)
    };

    // A block wider than the width gets a row of its own.
    static Result layout(const std::vector<QSizeF>& sizes, const Options& options);
    // The index of the item containing `point`, or -1.
    static int itemAt(const Result& flow, QPointF point);
};

} // namespace zyv
