#pragma once

#include <QFont>
#include <QHash>
#include <QHashFunctions>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace zyv {

// One shaped line of text. Shaping is the costly step of drawing original-language words, so every
// line is shaped once per process and reused by every view, frame and width.
class ShapedLine {
public:
    ShapedLine(const QString& text, const QFont& font, bool rtl);
    ShapedLine(const ShapedLine&) = delete;
    ShapedLine& operator=(const ShapedLine&) = delete;

    QSizeF size() const { return m_size; }
    // Draws the line with its top-left corner at `topLeft`; on the thread that shaped it.
    void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

private:
    QTextLayout m_layout;
    QSizeF m_size;
    qreal m_offset = 0;   // where the text starts within the line it was laid out on
};

// One line a view is about to measure.
struct ShapedLineRequest {
    QString text;
    QFont font;
    bool rtl = false;
};

// The process-wide cache of shaped lines keyed by text, family, pixel size, weight and direction.
// Used from the GUI thread.
class TextLayoutCache {
public:
    static TextLayoutCache& shared();

    std::shared_ptr<const ShapedLine> line(const QString& text, const QFont& font, bool rtl);
    // The line of each of `requests`, in their order: those the cache lacks are shaped, each once
    // however often it is asked for, and kept in the cache.
    //
    // They are shaped here, on the calling thread. Measuring on worker threads as well gained
    // nothing once the fonts were warm and lost much at a cold start: Qt keeps font engines per
    // thread, so each worker loaded every glyph of the chapter again, under the locks on the font
    // database and on the font's face that all threads share.
    std::vector<std::shared_ptr<const ShapedLine>> prefetch(const std::vector<ShapedLineRequest>& requests);
    void clear() { m_lines.clear(); }
    qsizetype size() const { return m_lines.size(); }

    // The cache is emptied whole past this many lines; a long session must not grow without bound.
    static constexpr qsizetype kMaxLines = 50000;

private:
    // A line's text, the number of its font's description and its direction: looking a line up
    // builds no text of its own.
    struct LineKey {
        QString text;
        int font = 0;
        bool rtl = false;
        bool operator==(const LineKey&) const = default;
        friend size_t qHash(const LineKey& key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font, key.rtl); }
    };

    void insert(const LineKey& key, std::shared_ptr<const ShapedLine> line);
    int fontId(const QFont& font);

    QHash<LineKey, std::shared_ptr<const ShapedLine>> m_lines;
    QHash<QString, int> m_fontIds;   // family, pixel size and weight: a handful, kept for the process
    std::array<std::pair<QFont, int>, 8> m_recentFonts;
    size_t m_nextRecentFont = 0, m_recentFontCount = 0;
};

} // namespace zyv
