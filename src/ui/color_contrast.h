#pragma once

#include <QColor>

namespace zyv {

// The sRGB relative luminance and contrast ratio (1 to 21) of two opaque colours.
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// The colour itself when it already reaches the ratio against the background; otherwise the same
// hue made lighter on a dark background or darker on a light one, just far enough to reach it.
QColor withContrast(const QColor& color, const QColor& background, double ratio);

// The colour `t` of the way from `from` to `to` (0 gives `from`, 1 gives `to`), alpha included.
QColor mixColors(const QColor& from, const QColor& to, double t);

} // namespace zyv
