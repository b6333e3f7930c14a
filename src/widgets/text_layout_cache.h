#pragma once

#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace zyv {

// One shaped line of text. Shaping is the costly step of drawing original-language words, so every
// line is shaped once per process and reused by every view, frame and width.
class ShapedLine {
public:
    ShapedLine(const QString& text, const QFont& font, bool rtl);
    QSizeF size() const { return m_size; }
    // Draws the line with its top-left corner at `topLeft`.
    void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

private:
    QTextLayout m_layout;
    QSizeF m_size;
    qreal m_offset = 0;   // where the text starts within its wide line
};

// The process-wide cache of shaped lines keyed by text, family, pixel size, weight and direction.
class TextLayoutCache {
public:
    static TextLayoutCache& shared();

    std::shared_ptr<const ShapedLine> line(const QString& text, const QFont& font, bool rtl);
    void clear() { m_lines.clear(); }
    qsizetype size() const { return m_lines.size(); }

    // The cache is emptied whole past this many lines; a long session must not grow without bound.
    static constexpr qsizetype kMaxLines = 50000;

private:
    QHash<QString, std::shared_ptr<const ShapedLine>> m_lines;
};

} // namespace zyv
