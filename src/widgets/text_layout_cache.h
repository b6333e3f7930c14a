#pragma once

#include <QFont>
#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace zyv {

// What drawing a line needs to know before it is drawn: its size, and where its text starts
// within the line it was laid out on.
struct ShapedLineMetrics {
    QSizeF size;
    qreal offset = 0;
};

// One shaped line of text. Shaping is the costly step of drawing original-language words, so every
// line is shaped once per process and reused by every view, frame and width. A line measured ahead
// on a worker thread (TextLayoutCache::prefetch) keeps only its metrics and is shaped again, on
// the thread that draws it, the first time it is drawn: a long chapter measures every line but
// draws only those scrolled into view.
class ShapedLine {
public:
    // Shapes now.
    ShapedLine(const QString& text, const QFont& font, bool rtl);
    // Measured elsewhere; shaped at the first draw.
    ShapedLine(const QString& text, const QFont& font, bool rtl, ShapedLineMetrics metrics);
    // Shaped already, on the thread that draws it, into `layout`.
    ShapedLine(const QString& text, const QFont& font, bool rtl, ShapedLineMetrics metrics,
               std::unique_ptr<QTextLayout> layout);
    ShapedLine(const ShapedLine&) = delete;
    ShapedLine& operator=(const ShapedLine&) = delete;

    QSizeF size() const { return m_metrics.size; }
    // Draws the line with its top-left corner at `topLeft`; on the thread that owns the line's font.
    void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;
    bool isShaped() const { return m_layout != nullptr; }
    void ensureShaped() const;

    // Lays `text` out on one line of `layout` and tells its size and start.
    static ShapedLineMetrics shape(QTextLayout& layout, bool rtl);

private:
    QString m_text;
    QFont m_font;
    bool m_rtl = false;
    ShapedLineMetrics m_metrics;
    mutable std::unique_ptr<QTextLayout> m_layout;   // null until shaped
    mutable qreal m_drawOffset = 0;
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
    // The line of each of `requests`, in their order: those the cache lacks are measured, spread
    // over a few worker threads when there are many, and kept in the cache. The calling thread
    // takes the first requests (put the lines drawn first at the front) and keeps them ready to
    // draw; the lines the workers measured are shaped for drawing in short slices while the event
    // loop is free, or when first drawn.
    //
    // The workers take part only with fonts they have shaped with before. Qt keeps font engines
    // per thread, so a worker new to a font loads every glyph again, under the locks on the font
    // database and on the font's face that the calling thread needs as well: the first chapter
    // of a start came later with workers than without. A batch with a font new to them is measured
    // here alone, and the workers shape its lines for themselves kWarmUpDelayMs later, once the
    // view has been drawn.
    std::vector<std::shared_ptr<const ShapedLine>> prefetch(const std::vector<ShapedLineRequest>& requests);
    // Shapes every line still waiting for it (benchmarks; tests).
    void shapePending();
    // Starts the workers' pending warm-up now and waits for it (benchmarks; tests).
    void warmUpNow();
    bool workersKnow(const QFont& font) { return m_workerFonts.contains(fontId(font)); }
    void clear()
    {
        m_lines.clear();
        m_unshaped.clear();
    }
    qsizetype size() const { return m_lines.size(); }

    // The cache is emptied whole past this many lines; a long session must not grow without bound.
    static constexpr qsizetype kMaxLines = 50000;
    // Fewer missing lines than this are measured on the calling thread.
    static constexpr size_t kParallelFrom = 64;
    static constexpr int kWarmUpDelayMs = 500;
    // The most lines of a batch that the workers warm up with: enough for nearly every glyph.
    static constexpr size_t kWarmUpLines = 600;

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
    void scheduleShaping();
    struct WarmUp;
    template <typename Missing>
    void scheduleWarmUp(const std::vector<Missing>& missing);
    void startWarmUp();
    void endWarmUp(const WarmUp& warmUp);
    // Shapes waiting lines until `budgetNs` has passed; true when some are left.
    bool shapeSome(qint64 budgetNs);

    QHash<LineKey, std::shared_ptr<const ShapedLine>> m_lines;
    std::vector<std::weak_ptr<const ShapedLine>> m_unshaped;
    bool m_shapingScheduled = false;
    QHash<QString, int> m_fontIds;   // family, pixel size and weight: a handful, kept for the process
    QSet<int> m_workerFonts;         // the fonts every worker has shaped with
    // The warm-up waiting for its time or running, if any.
    std::shared_ptr<WarmUp> m_warmUp;
    std::array<std::pair<QFont, int>, 8> m_recentFonts;
    size_t m_nextRecentFont = 0, m_recentFontCount = 0;
};

} // namespace zyv
