#include "widgets/text_layout_cache.h"

#include <QPainter>
#include <QStringBuilder>
#include <QTextOption>

#include <algorithm>
#include <bit>

namespace zyv {

namespace {

QString fontKeyOf(const QFont& font)
{
    const QStringList families = font.families();
    const QChar sep(0x1f);
    return (families.isEmpty() ? font.family() : families.join(QLatin1Char(','))) % sep
        % QString::number(font.pixelSize()) % sep % QString::number(int(font.weight())) % sep;
}

} // namespace

ShapedLine::ShapedLine(const QString& text, const QFont& font, bool rtl) : m_layout(text, font)
{
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    if (line.isValid()) {
        // Laid out once at a wide width: a right-to-left line then sits at the far right of it, so
        // drawing shifts it back by its own offset (a second layout at the natural width costs more).
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
        const QRectF natural = line.naturalTextRect();
        m_offset = natural.left();
        m_size = QSizeF(natural.width(), line.height());
    }
    m_layout.endLayout();
}

void ShapedLine::draw(QPainter& painter, QPointF topLeft, const QColor& color) const
{
    painter.setPen(color);
    m_layout.draw(&painter, topLeft - QPointF(m_offset, 0));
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
    std::vector<std::shared_ptr<const ShapedLine>> made;
    made.reserve(missing.size());
    for (const Missing& line : missing) {
        made.push_back(std::make_shared<const ShapedLine>(line.request->text, line.request->font, line.request->rtl));
        insert(line.key, made.back());
    }
    for (const auto& [request, number] : waiting)
        lines[request] = made[number - 1];
    return lines;
}

} // namespace zyv
