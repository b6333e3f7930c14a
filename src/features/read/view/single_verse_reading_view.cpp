#include "features/read/view/single_verse_reading_view.h"

#include <QScrollBar>

#include <algorithm>

namespace zyv {

namespace {

constexpr double kSingleVerseInset = 12;   // the verse box is the viewport less 24 each way

} // namespace

SingleVerseReadingView::SingleVerseReadingView(const DisplaySettings* settings, QWidget* parent)
    : ReadingScrollView(settings, parent)
{
}

void SingleVerseReadingView::setContent(bool rtl, std::optional<QString> abbreviation,
                                        std::optional<ContentActionTarget> verseTarget, int verse,
                                        std::vector<ReadingBlock> blocks, QHash<int64_t, QString> notes)
{
    m_verseTarget = std::move(verseTarget);
    // The screen hands its data over on every change; the same words need no new measuring.
    if (sameContent(rtl, abbreviation, notes, m_rows.size() == 1 ? &m_rows.front() : nullptr, verse, blocks)) {
        return;
    }
    m_rows.assign(1, ReadingRow{});
    m_rows.front().verse = verse;
    m_rows.front().blocks = std::move(blocks);
    measureRows(rtl, std::move(abbreviation), std::move(notes));
    verticalScrollBar()->setValue(0);
}

double SingleVerseReadingView::placeRows(double width)
{
    // Settings can change before the first verse arrives: nothing to place yet.
    if (m_rows.empty())
        return 0;
    const double inner = std::max(0.0, width - 2 * kSingleVerseInset);
    ReadingRow& row = m_rows.front();
    std::vector<QSizeF> sizes;
    sizes.reserve(row.geometry.size());
    for (const auto& g : row.geometry)
        sizes.push_back(g.size);
    row.flow = WordFlow::layout(sizes, {inner, m_rtl, kFlowSpacing, kFlowRunSpacing, false});
    row.runOrigin = QPointF(kSingleVerseInset, kSingleVerseInset);
    // The row covers the whole reading area, so every tap and menu outside a word lands on it.
    const double height = std::max(row.flow.size.height() + 2 * kSingleVerseInset, double(viewport()->height()));
    row.rect = QRectF(0, 0, width, height);
    return row.flow.size.height() + 2 * kSingleVerseInset;
}

std::optional<ContentActionTarget> SingleVerseReadingView::verseTargetOfRow(int) const { return m_verseTarget; }

void SingleVerseReadingView::backgroundTapped(int)
{
    if (m_actions.backgroundTap)
        m_actions.backgroundTap();
}

} // namespace zyv

#include "moc_single_verse_reading_view.cpp"
