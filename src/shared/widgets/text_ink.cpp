/*
 * Lays the text out as one line, unites the boxes of its shaped glyphs and moves the result so
 * that y = 0 is the baseline.
 */
#include "shared/widgets/text_ink.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

namespace zyv {

QRectF textInkBounds(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    QRectF ink;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QRectF glyph = raw.boundingRect(glyphs[i]);
            // Glyphs that draw nothing, such as spaces, have an empty box and must not widen the
            // ink.
            if (!glyph.isEmpty())
                ink |= glyph.translated(positions[i]);
        }
    }
    // Run positions put the baseline at the line's ascent.
    return ink.translated(0, -line.ascent());
}

} // namespace zyv
