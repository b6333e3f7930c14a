/*
 * Lays out and paints a chapter as a column of verse rows, each with its number beside the flowing
 * words. New content becomes rows of blocks, which the base class measures; the number lines are
 * shaped along with the words and fetched from the shared cache, and placing then gives each row
 * its rectangle in content coordinates. Painting, scrolling and row lookups rely on those
 * rectangles. The current verse affects only painting, so it can move without a new layout. While
 * there are no rows, a loading or an empty message covers the viewport.
 */
#include "features/read/view/chapter_reading_view.h"

#include "ui/app_theme.h"
#include "shared/widgets/loading_message.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace zyv {

ChapterReadingView::ChapterReadingView(const DisplaySettings* settings, QWidget* parent)
    : ReadingScrollView(settings, parent)
{
    m_loadingMessage = new LoadingMessage(QStringLiteral("Loading verse text..."), false, viewport());
    // Hidden explicitly, since a child widget otherwise appears together with its parent;
    // updatePlaceholders decides later which message shows.
    m_loadingMessage->hide();
    m_emptyLabel = new QLabel(QStringLiteral("No chapter text available."), viewport());
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->hide();
}

void ChapterReadingView::setContent(bool rtl, std::optional<QString> abbreviation, std::optional<int> bookId,
                                    int currentVerse, bool loading, std::vector<ChapterVerseWords> groups,
                                    QHash<int64_t, QString> notes, BlocksForWords blocksForWords)
{
    // Words at hand win over the loading flag: a reload that still brings groups keeps its rows on
    // screen.
    const bool loadingNow = loading && groups.empty();
    // Equal counts are required first, so that the loop can index m_rows by group.
    if (bookId == m_bookId && loadingNow == m_loading && groups.size() == m_rows.size()) {
        // The screen hands its data over on every change; the same words need no new measuring.
        bool same = true;
        for (size_t i = 0; same && i < groups.size(); ++i) {
            const auto& words = groups[i].words;
            const ReadingRow& row = m_rows[i];
            // The word counts are compared before the ids, which keeps the inner loop within
            // sourceIds.
            same = row.verse == groups[i].verse && row.sourceIds.size() == words.size();
            for (size_t w = 0; same && w < words.size(); ++w)
                same = row.sourceIds[w] == words[w].wordId;
        }
        // Direction, abbreviation and notes go into the measuring as well, so a difference in one
        // of them rebuilds the rows even when the words are the same.
        if (same && rtl == m_rtl && abbreviation == m_abbreviation && notes == m_notes) {
            setCurrentVerse(currentVerse);
            return;
        }
    }
    m_bookId = bookId;
    m_currentVerse = currentVerse;
    m_loading = loadingNow;
    m_rows.clear();
    m_rows.reserve(groups.size());
    for (auto& group : groups) {
        ReadingRow row;
        row.verse = group.verse;
        row.blocks = blocksForWords ? blocksForWords(group.words) : readingBlocksForWords(group.words);
        row.sourceIds.reserve(group.words.size());
        // These ids are what the next call compares its words with.
        for (const auto& word : group.words)
            row.sourceIds.push_back(word.wordId);
        m_rows.push_back(std::move(row));
    }
    // Copies of one font each: the text cache knows a copy at once.
    m_numberFonts = {numberFont(false), numberFont(true)};
    // Comes after the rows and number fonts are set, because the line requests are made from both.
    measureRows(rtl, std::move(abbreviation), std::move(notes));
    updatePlaceholders();
}

void ChapterReadingView::rowLineRequests(const ReadingRow& row, std::vector<ShapedLineRequest>& requests) const
{
    // Number lines go through the same cache as the words, in the same batch.
    const QString number = QString::number(row.verse);
    // Both weights are requested for every row, so that making another verse current needs no
    // shaping.
    requests.push_back({number, m_numberFonts[0], m_rtl});
    requests.push_back({number, m_numberFonts[1], m_rtl});
}

void ChapterReadingView::takeRowLines()
{
    auto& cache = TextLayoutCache::shared();
    for (auto& row : m_rows) {
        const QString number = QString::number(row.verse);
        // Text, font and direction must match those in rowLineRequests for the lines shaped there
        // to be found.
        row.number = cache.line(number, m_numberFonts[0], m_rtl);
        row.numberBold = cache.line(number, m_numberFonts[1], m_rtl);
    }
}

QFont ChapterReadingView::numberFont(bool current) const
{
    // The theme's medium label: 12 px at medium weight, bold for the current verse.
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(current ? QFont::Bold : QFont::Medium);
    return font;
}

void ChapterReadingView::setCurrentVerse(int verse)
{
    if (verse == m_currentVerse)
        return;
    m_currentVerse = verse;
    // A repaint is enough: placeRows reserves the bold number's width in every row, so no word
    // moves.
    viewport()->update();
}

double ChapterReadingView::placeRows(double width)
{
    double y = 0;
    std::vector<QSizeF> sizes;
    for (auto& row : m_rows) {
        const QSizeF number = row.numberBold ? row.numberBold->size() : QSizeF();
        // The words get what the number and paddings leave: at width 400 with a number 16 wide,
        // 400 - 24 - 16 - 8 = 352. The lower bound of zero covers a view narrower than its
        // paddings.
        const double runWidth = std::max(0.0, width - 2 * kHorizontalPadding - number.width() - kNumberGap);
        sizes.clear();
        for (const auto& g : row.geometry)
            sizes.push_back(g.size);
        row.flow = WordFlow::layout(sizes, {runWidth, m_rtl, kFlowSpacing, kFlowRunSpacing, false});
        // Whole pixels, so that a row scrolled to the top starts exactly at the viewport's edge.
        const double height =
            std::ceil(std::max(kNumberTop + number.height(), row.flow.size.height()) + 2 * kVerticalPadding + 1);
        row.rect = QRectF(0, y, width, height);
        // Right to left, the sides swap. At width 400 with a number 16 wide, the number stands at
        // 372 and the words fill 12 to 364; left to right, the number stands at 12 and the words
        // start at 36.
        if (m_rtl) {
            row.numberPos = QPointF(width - kHorizontalPadding - number.width(), y + kVerticalPadding + kNumberTop);
            row.runOrigin = QPointF(kHorizontalPadding, y + kVerticalPadding);
        } else {
            row.numberPos = QPointF(kHorizontalPadding, y + kVerticalPadding + kNumberTop);
            row.runOrigin = QPointF(kHorizontalPadding + number.width() + kNumberGap, y + kVerticalPadding);
        }
        y += height;
    }
    // The sum of the row heights, which is the height of the whole content.
    return y;
}

void ChapterReadingView::paintRowBackground(QPainter& painter, const ReadingRow& row, const QRectF& rect) const
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const bool current = row.verse == m_currentVerse;
    if (current) {
        QColor fill = scheme.primaryContainer;
        fill.setAlphaF(0.16f);
        painter.fillRect(rect, fill);
    }
    painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), scheme.outlineVariant);
    const auto& number = current ? row.numberBold : row.number;
    if (number) {
        // Right-aligned within the bold width so the numbers do not shift when the current verse moves.
        const double shift = m_rtl ? row.numberBold->size().width() - number->size().width() : 0;
        // Right to left, a regular number 14 wide in a bold space of 16 moves right by 2. Left to
        // right, the shift is 0 and the left edges agree.
        number->draw(painter, row.numberPos + QPointF(shift, 0), scheme.onSurfaceVariant);
    }
}

std::optional<ContentActionTarget> ChapterReadingView::verseTargetOfRow(int rowIndex) const
{
    if (!m_bookId || rowIndex < 0 || rowIndex >= int(m_rows.size()))
        return std::nullopt;
    const ReadingRow& row = m_rows[size_t(rowIndex)];
    // Without an abbreviation the book's id stands in as text, and a chapter that the blocks do
    // not give becomes 1.
    const QString abbreviation = m_abbreviation.value_or(QString::number(*m_bookId));
    return verseActionTargetForWords(abbreviation, *m_bookId, chapterFromBlocks(row.blocks).value_or(1), row.verse,
                                     sourceWordsOfBlocks(row.blocks));
}

void ChapterReadingView::backgroundTapped(int rowIndex)
{
    // A negative index means that no row was hit. Other indexes must belong to an existing row, as
    // the upper end is not checked here.
    if (rowIndex >= 0 && m_actions.verseTap)
        m_actions.verseTap(m_rows[size_t(rowIndex)].verse);
}

std::optional<int> ChapterReadingView::rowIndexOfVerse(int verse) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].verse == verse)
            return int(i);
    return std::nullopt;
}

std::optional<QRect> ChapterReadingView::rowRect(int verse) const
{
    const auto index = rowIndexOfVerse(verse);
    if (!index)
        return std::nullopt;
    // From content to viewport coordinates: a row at 530 with the scroll bar at 500 comes out at
    // 30. The result can lie outside the viewport, and fractions are widened to whole pixels.
    return m_rows[size_t(*index)].rect.translated(0, -verticalScrollBar()->value()).toAlignedRect();
}

void ChapterReadingView::scrollToVerse(int verse, bool animated)
{
    const auto index = rowIndexOfVerse(verse);
    if (!index)
        return;
    // The target is in content coordinates, so the present scroll position is not subtracted as it
    // is in rowRect.
    scrollToContentY(m_rows[size_t(*index)].rect.top(), animated, int(kScrollToVerseDuration.count()));
}

QString ChapterReadingView::placeholderText() const
{
    // Follows the same order as updatePlaceholders, so the text returned is that of the visible
    // message.
    if (m_loading)
        return m_loadingMessage->message();
    if (m_rows.empty())
        return m_emptyLabel->text();
    return {};
}

void ChapterReadingView::updatePlaceholders()
{
    // Placed before shown: a label shown before it was ever placed first sizes itself to its
    // wrapped text, a costly measure whose result the placing then discards.
    m_loadingMessage->setGeometry(viewport()->rect());
    m_emptyLabel->setGeometry(viewport()->rect().adjusted(16, 16, -16, -16));
    // m_loading is set only when there are no groups, so the loading message never covers rows,
    // and at most one of the two messages shows.
    m_loadingMessage->setVisible(m_loading);
    m_emptyLabel->setVisible(!m_loading && m_rows.empty());
}

void ChapterReadingView::resizeEvent(QResizeEvent* event)
{
    ReadingScrollView::resizeEvent(event);
    // The messages are in no layout and have to be placed again at every resize.
    updatePlaceholders();
}

} // namespace zyv

#include "moc_chapter_reading_view.cpp"
