#include "widgets/text_layout_cache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QStringBuilder>
#include <QTextOption>
#include <QThread>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <bit>
#include <latch>
#include <limits>
#include <utility>

namespace zyv {

namespace {

QString fontKeyOf(const QFont& font)
{
    const QStringList families = font.families();
    const QChar sep(0x1f);
    return (families.isEmpty() ? font.family() : families.join(QLatin1Char(','))) % sep
        % QString::number(font.pixelSize()) % sep % QString::number(int(font.weight())) % sep;
}

// A copy of `font` with private data of its own. Copies of a QFont share one private part, which
// records the font engine of the thread that last used it; threads measuring at once each need
// their own. A property set to a new value detaches the copy; setting it back leaves it equal.
QFont detachedFont(const QFont& font)
{
    QFont copy(font);
    const auto mask = copy.resolveMask();
    copy.setKerning(!font.kerning());
    copy.setKerning(font.kerning());
    copy.setResolveMask(mask);
    return copy;
}

// Worker threads that stay: each keeps its own font engines, which cost a few milliseconds to
// create; a pool that let idle threads go would pay that again on every chapter. One per core
// beside the drawing thread: shaping is nearly all of a long chapter's opening, and the threads
// take lines as they become free, so one that the system holds back delays no other.
constexpr int kMaxMeasuringThreads = 7;

QThreadPool& measuringPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(-1);
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kMaxMeasuringThreads));
        // A worker may still be finishing a line that the drawing thread measured itself: it ends
        // before the application's fonts go.
        qAddPostRoutine([] { measuringPool().waitForDone(); });
        return p;
    }();
    return *pool;
}

// The lines one prefetch measures, shared by the calling thread and the workers. The calling
// thread takes lines from the front, where the first rows' lines are, and keeps their layouts for
// drawing, so the first frame finds its lines shaped; the workers take lines from the back. Each
// line is claimed by one thread; a worker still busy with a line when the caller has run out of
// lines (descheduled on a loaded machine) keeps the batch alive and finishes into it unread,
// while the caller measures that line itself instead of waiting.
struct MeasuringBatch {
    struct Line {
        QString text;
        QFont font;
        int fontId = 0;
        bool rtl = false;
        ShapedLineMetrics metrics;
        // Kept when the drawing thread measured the line itself: it draws from this layout.
        std::unique_ptr<QTextLayout> layout;
        std::atomic<bool> claimed{false};
        std::atomic<bool> measured{false};
    };
    explicit MeasuringBatch(size_t count) : lines(count) {}
    std::vector<Line> lines;
    std::atomic<size_t> takenFromBack{0};
};

// Measures a line on a worker, with the worker's own copy of each font (`fonts`, by font number).
ShapedLineMetrics measureOnWorker(const QString& text, const QFont& font, int fontId, bool rtl,
                                  QHash<int, QFont>& fonts)
{
    auto own = fonts.constFind(fontId);
    if (own == fonts.constEnd())
        own = fonts.insert(fontId, detachedFont(font));
    QTextLayout layout(text, *own);
    return ShapedLine::shape(layout, rtl);
}

// Takes lines from the back until it meets a line the calling thread has claimed: every line
// before that one is the caller's. Each worker measures with fonts of its own.
void measureBatchLines(MeasuringBatch& batch)
{
    QHash<int, QFont> fonts;
    const size_t count = batch.lines.size();
    for (size_t k = batch.takenFromBack.fetch_add(1); k < count; k = batch.takenFromBack.fetch_add(1)) {
        MeasuringBatch::Line& line = batch.lines[count - 1 - k];
        if (line.claimed.exchange(true, std::memory_order_acq_rel))
            return;
        line.metrics = measureOnWorker(line.text, line.font, line.fontId, line.rtl, fonts);
        line.measured.store(true, std::memory_order_release);
    }
}

// The drawing thread's share of the batch, from the front until it meets a worker's line (every
// line after it has been handed to a worker): its layouts are those the lines will be drawn
// from, so each is kept rather than shaped a second time at the first draw.
void shapeBatchLines(MeasuringBatch& batch)
{
    for (auto& line : batch.lines) {
        if (line.claimed.exchange(true, std::memory_order_acq_rel))
            return;
        line.layout = std::make_unique<QTextLayout>(line.text, line.font);
        line.metrics = ShapedLine::shape(*line.layout, line.rtl);
        line.measured.store(true, std::memory_order_release);
    }
}

} // namespace

ShapedLineMetrics ShapedLine::shape(QTextLayout& layout, bool rtl)
{
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    ShapedLineMetrics metrics;
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // Laid out once at a wide width: a right-to-left line then sits at the far right of it, so
        // drawing shifts it back by its own offset (a second layout at the natural width costs more).
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        const QRectF natural = line.naturalTextRect();
        metrics.offset = natural.left();
        metrics.size = QSizeF(natural.width(), line.height());
    }
    layout.endLayout();
    return metrics;
}

ShapedLine::ShapedLine(const QString& text, const QFont& font, bool rtl)
    : m_text(text), m_font(font), m_rtl(rtl), m_layout(std::make_unique<QTextLayout>(text, font))
{
    m_metrics = shape(*m_layout, rtl);
    m_drawOffset = m_metrics.offset;
}

ShapedLine::ShapedLine(const QString& text, const QFont& font, bool rtl, ShapedLineMetrics metrics)
    : m_text(text), m_font(font), m_rtl(rtl), m_metrics(metrics)
{
}

ShapedLine::ShapedLine(const QString& text, const QFont& font, bool rtl, ShapedLineMetrics metrics,
                       std::unique_ptr<QTextLayout> layout)
    : m_text(text), m_font(font), m_rtl(rtl), m_metrics(metrics), m_layout(std::move(layout)),
      m_drawOffset(metrics.offset)
{
}

void ShapedLine::ensureShaped() const
{
    if (m_layout)
        return;
    m_layout = std::make_unique<QTextLayout>(m_text, m_font);
    m_drawOffset = shape(*m_layout, m_rtl).offset;   // as measured, with this thread's engine
}

void ShapedLine::draw(QPainter& painter, QPointF topLeft, const QColor& color) const
{
    ensureShaped();
    painter.setPen(color);
    m_layout->draw(&painter, topLeft - QPointF(m_drawOffset, 0));
}

TextLayoutCache& TextLayoutCache::shared()
{
    static TextLayoutCache cache;
    return cache;
}

void TextLayoutCache::insert(const LineKey& key, std::shared_ptr<const ShapedLine> line)
{
    if (m_lines.size() >= kMaxLines)
        m_lines.clear();
    m_lines.insert(key, std::move(line));
}

int TextLayoutCache::fontId(const QFont& font)
{
    // Views measure with a handful of fonts, each handed out as copies of one: the numbers of the
    // last few are kept.
    for (size_t i = 0; i < m_recentFontCount; ++i)
        if (font.isCopyOf(m_recentFonts[i].first))
            return m_recentFonts[i].second;
    const QString description = fontKeyOf(font);
    auto id = m_fontIds.constFind(description);
    if (id == m_fontIds.constEnd())
        id = m_fontIds.insert(description, int(m_fontIds.size()));
    m_recentFontCount = std::max(m_recentFontCount, m_nextRecentFont + 1);
    auto& slot = m_recentFonts[m_nextRecentFont];
    m_nextRecentFont = (m_nextRecentFont + 1) % m_recentFonts.size();
    slot = {font, *id};
    return slot.second;
}

std::shared_ptr<const ShapedLine> TextLayoutCache::line(const QString& text, const QFont& font, bool rtl)
{
    // This runs for every line of every word a view measures.
    const LineKey key{text, fontId(font), rtl};
    if (const auto it = m_lines.constFind(key); it != m_lines.constEnd())
        return *it;
    auto shaped = std::make_shared<const ShapedLine>(text, font, rtl);
    insert(key, shaped);
    return shaped;
}

std::vector<std::shared_ptr<const ShapedLine>> TextLayoutCache::prefetch(const std::vector<ShapedLineRequest>& requests)
{
    std::vector<std::shared_ptr<const ShapedLine>> lines(requests.size());
    struct Missing {
        LineKey key;
        const ShapedLineRequest* request;
    };
    std::vector<Missing> missing;
    missing.reserve(requests.size());
    // Requests the cache lacks, each with the number of its line among `missing`, plus one.
    std::vector<std::pair<size_t, size_t>> waiting;
    waiting.reserve(requests.size());
    // Lines asked for again within the batch (a third of a chapter's) are found in a table of
    // the missing lines' numbers, open addressing on their keys' hashes: a chapter's thousands of
    // requests then copy no key into hash nodes.
    std::vector<size_t> hashes;
    hashes.reserve(requests.size());
    std::vector<uint32_t> table(std::bit_ceil(std::max<size_t>(16, 2 * requests.size())));
    const size_t mask = table.size() - 1;
    for (size_t i = 0; i < requests.size(); ++i) {
        const ShapedLineRequest& request = requests[i];
        LineKey key{request.text, fontId(request.font), request.rtl};
        if (const auto it = m_lines.constFind(key); it != m_lines.constEnd()) {
            lines[i] = *it;
            continue;
        }
        const size_t hash = qHash(key);
        size_t slot = hash & mask;
        while (table[slot] != 0 && (hashes[table[slot] - 1] != hash || missing[table[slot] - 1].key != key))
            slot = (slot + 1) & mask;
        if (table[slot] == 0) {   // not asked for before in this batch
            missing.push_back({std::move(key), &request});
            hashes.push_back(hash);
            table[slot] = uint32_t(missing.size());
        }
        waiting.emplace_back(i, table[slot]);
    }
    if (missing.empty())
        return lines;

    if (m_lines.size() + qsizetype(missing.size()) <= kMaxLines)
        m_lines.reserve(m_lines.size() + qsizetype(missing.size()));   // one growth for a whole chapter
    auto batch = std::make_shared<MeasuringBatch>(missing.size());
    for (size_t i = 0; i < missing.size(); ++i) {
        MeasuringBatch::Line& line = batch->lines[i];
        line.text = missing[i].request->text;
        line.font = missing[i].request->font;
        line.fontId = missing[i].key.font;
        line.rtl = missing[i].request->rtl;
    }
    // The threads take one line at a time as they become free: on a busy machine a worker that
    // starts late finds the lines measured, and one that stops midway holds up no more than the
    // line it has, which this thread then measures too. The requests come in the order of the
    // rows, so this thread's share is the lines drawn first.
    if (missing.size() >= kParallelFrom) {
        const bool known = std::all_of(missing.cbegin(), missing.cend(),
                                       [this](const Missing& m) { return m_workerFonts.contains(m.key.font); });
        if (known) {
            QThreadPool& pool = measuringPool();
            for (int p = 0; p < pool.maxThreadCount(); ++p)
                pool.start([batch] { measureBatchLines(*batch); });
        } else {
            scheduleWarmUp(missing);
        }
    }
    shapeBatchLines(*batch);
    std::vector<std::shared_ptr<const ShapedLine>> made(missing.size());
    for (size_t i = 0; i < missing.size(); ++i) {
        MeasuringBatch::Line& measuring = batch->lines[i];
        const ShapedLineRequest& request = *missing[i].request;
        std::shared_ptr<const ShapedLine> line;
        if (!measuring.measured.load(std::memory_order_acquire)) {
            // A worker still holds it: measured here instead, ready to draw.
            line = std::make_shared<const ShapedLine>(request.text, request.font, request.rtl);
        } else if (measuring.layout) {
            line = std::make_shared<const ShapedLine>(request.text, request.font, request.rtl, measuring.metrics,
                                                      std::move(measuring.layout));
        } else {
            line = std::make_shared<const ShapedLine>(request.text, request.font, request.rtl, measuring.metrics);
            m_unshaped.push_back(line);
        }
        insert(missing[i].key, line);
        made[i] = std::move(line);
    }
    for (const auto& [request, number] : waiting)
        lines[request] = made[number - 1];
    scheduleShaping();
    return lines;
}

// One warm-up: every worker shapes the same lines with fonts of its own, and none begins before all
// have been handed theirs, so that each runs on a thread of its own.
struct TextLayoutCache::WarmUp {
    explicit WarmUp(int threads) : started(threads), finished(threads), left(threads) {}
    std::vector<ShapedLineRequest> lines;
    std::vector<int> fontIds;   // of each line
    bool handedOut = false;     // to the workers (read on the calling thread only)
    std::latch started;
    std::latch finished;
    std::atomic<int> left;
};

template <typename Missing>
void TextLayoutCache::scheduleWarmUp(const std::vector<Missing>& missing)
{
    if (m_warmUp || !QCoreApplication::instance())
        return;   // one at a time
    m_warmUp = std::make_shared<WarmUp>(measuringPool().maxThreadCount());
    // The first lines, and one of each font they leave out.
    QSet<int> fonts;
    for (size_t i = 0; i < missing.size(); ++i) {
        const int font = missing[i].key.font;
        if (i < kWarmUpLines || !fonts.contains(font)) {
            m_warmUp->lines.push_back(*missing[i].request);
            m_warmUp->fontIds.push_back(font);
            fonts.insert(font);
        }
    }
    QTimer::singleShot(kWarmUpDelayMs, QCoreApplication::instance(), [this, warmUp = m_warmUp] {
        if (m_warmUp == warmUp)
            startWarmUp();
    });
}

void TextLayoutCache::startWarmUp()
{
    if (std::exchange(m_warmUp->handedOut, true))
        return;
    QThreadPool& pool = measuringPool();
    for (int p = 0; p < pool.maxThreadCount(); ++p)
        pool.start([warmUp = m_warmUp] {
            warmUp->started.arrive_and_wait();
            QHash<int, QFont> fonts;
            for (size_t i = 0; i < warmUp->lines.size(); ++i) {
                const ShapedLineRequest& line = warmUp->lines[i];
                measureOnWorker(line.text, line.font, warmUp->fontIds[i], line.rtl, fonts);
            }
            const bool last = warmUp->left.fetch_sub(1) == 1;
            warmUp->finished.count_down();
            if (last)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [warmUp] { TextLayoutCache::shared().endWarmUp(*warmUp); },
                    Qt::QueuedConnection);
        });
}

void TextLayoutCache::endWarmUp(const WarmUp& warmUp)
{
    for (const int font : warmUp.fontIds)
        m_workerFonts.insert(font);
    if (m_warmUp.get() == &warmUp)
        m_warmUp.reset();
}

void TextLayoutCache::warmUpNow()
{
    // Not the pool's waitForDone: that ends its threads, and their font engines with them.
    if (const auto warmUp = m_warmUp) {
        startWarmUp();
        warmUp->finished.wait();
        endWarmUp(*warmUp);
    }
}

void TextLayoutCache::scheduleShaping()
{
    if (m_shapingScheduled || m_unshaped.empty() || !QCoreApplication::instance())
        return;
    m_shapingScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        m_shapingScheduled = false;
        // Slices short enough that input and frames waiting behind them are not held up.
        if (shapeSome(3'000'000))
            scheduleShaping();
    });
}

bool TextLayoutCache::shapeSome(qint64 budgetNs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_unshaped.empty()) {
        // Lines are taken from the back; those of a view's last rows come first, those of its first
        // rows, which it drew, are mostly shaped already.
        const auto line = m_unshaped.back().lock();
        m_unshaped.pop_back();
        if (line && !line->isShaped()) {
            line->ensureShaped();
            if (timer.nsecsElapsed() >= budgetNs)
                break;
        }
    }
    return !m_unshaped.empty();
}

void TextLayoutCache::shapePending()
{
    while (shapeSome(std::numeric_limits<qint64>::max())) {
    }
}

} // namespace zyv
