#pragma once

#include <QRectF>

class QFont;
class QString;

namespace zyv {

// Where the glyphs of one line of `text` put ink, relative to its baseline's start: the shaped
// glyphs at their places, marks included (font metrics' tight bounds leave out a mark that the
// shaper moves above or below its letter). Empty for text without ink.
QRectF textInkBounds(const QString& text, const QFont& font);

} // namespace zyv
