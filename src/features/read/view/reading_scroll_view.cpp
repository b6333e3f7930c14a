/*
 * Shows rows of word blocks in a scroll area and turns mouse, wheel and menu input into taps,
 * menus and scroll or drag signals. measureRows measures the blocks of m_rows, which must be
 * filled beforehand, and hands over to relayout, which places the rows and sets the scroll range;
 * painting, hit testing and reveals then read those same rectangles. Rows are kept in content
 * coordinates, and the scroll bar's value is the offset to the viewport. A flag and the running
 * animation mark the view's own scrolling, so that it is not reported as the user's.
 */
#include "features/read/view/reading_scroll_view.h"

#include "ui/app_theme.h"
#include "core/links/app_link.h"
#include "shared/widgets/reader_vocabulary.h"
#include "features/read/view/reading_view_accessibility.h"
#include "settings/display_settings.h"
#include "shared/widgets/content_actions_region.h"
#include "widgets/morph_code_tooltip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

constexpr int kScrollEndMs = 150;
constexpr int kRevealScrollMs = 200;

// The index of the first row whose bottom is below `y` (rows are sorted by top).
size_t firstRowBelow(const std::vector<ReadingRow>& rows, double y)
{
    // Binary search, which needs the bottoms to rise from row to row. A bottom exactly at `y`
    // counts as above it, and a `y` past the last row gives rows.size(), so callers test the index
    // before using it.
    const auto it = std::partition_point(rows.begin(), rows.end(),
                                         [y](const ReadingRow& row) { return row.rect.bottom() <= y; });
    return size_t(it - rows.begin());
}

} // namespace

ReadingScrollView::ReadingScrollView(const DisplaySettings* settings, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_settings(settings)
{
    // The screen's arrow keys step verses and chapters; the view must not take them for scrolling.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);   // the pointing hand over words that take taps
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    m_clock.start();
    installReadingViewAccessibility();

    // An anchor for the morphology popup: placed over the clicked line, never painting or taking
    // clicks itself.
    m_morphTooltip = new MorphCodeTooltip(std::nullopt, nullptr, viewport());
    m_morphTooltip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_morphTooltip->resize(0, 0);
    m_morphTooltip->show();

    if (m_settings)
        m_style = WordBlockStyle::from(*m_settings, AppTheme::active().scheme);

    m_scrollEndTimer.setSingleShot(true);
    m_scrollEndTimer.setInterval(kScrollEndMs);
    connect(&m_scrollEndTimer, &QTimer::timeout, this, &ReadingScrollView::scrollEnded);

    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(kLongPressMs);
    connect(&m_longPressTimer, &QTimer::timeout, this, [this] {
        if (!m_pressed || m_dragging)
            return;
        // Keeps the release that ends this press from being taken for a tap as well.
        m_longPressFired = true;
        openMenuAt(m_pressPos);
    });

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The last value is stored even for scrolling that goes unreported. After the program
        // jumps from 100 to 500, a user scroll to 520 is then reported as 20, not 420.
        const int delta = value - m_lastScrollValue;
        m_lastScrollValue = value;
        m_morphTooltip->hideTooltip();
        if (delta == 0 || m_programmaticScroll || (m_animation && m_animation->state() == QAbstractAnimation::Running))
            return;
        emit userScrolled(delta);
        m_scrollEndTimer.start();
    });

    connect(&m_pulse, &RevealPulse::tick, this, [this](qint64 id) { repaintWord(id); });
    // The callback runs if the request still names this word; wordActivated is emitted either way.
    connect(&m_pulse, &RevealPulse::finished, this, [this](qint64 id) {
        repaintWord(id);
        if (m_presentation.revealWordId == id && m_presentation.onRevealComplete)
            m_presentation.onRevealComplete(id);
        emit wordActivated(id);
    });

    if (m_settings) {
        connect(m_settings, &DisplaySettings::changed, this, [this] {
            m_style = WordBlockStyle::from(*m_settings, AppTheme::active().scheme);
            measureRows(m_rtl, m_abbreviation, m_notes);
        });
    }
}

void ReadingScrollView::setPresentation(const ReaderWordPresentation& presentation)
{
    const bool differs = m_presentation.differsFrom(presentation);
    m_presentation = presentation;   // the newest reveal callback, even when nothing drawn changes
    if (!differs)
        return;
    viewport()->update();
    handleReveal();
}

// Called when the presentation changes and after rows are measured, so a request for a word that
// is not laid out yet is served once its row arrives. m_revealedId remembers the request already
// served; withdrawing the request clears it, and the same word can then be revealed again.
void ReadingScrollView::handleReveal()
{
    const auto target = m_presentation.revealWordId;
    if (!target) {
        m_revealedId.reset();
        if (m_pulse.wordId())
            m_pulse.stop();
        return;
    }
    // Each request runs once, as soon as its word is laid out here.
    if (target == m_revealedId || !m_wordIndex.contains(*target))
        return;
    if (m_pulse.wordId() && m_pulse.wordId() != target)
        m_pulse.stop();
    const int64_t id = *target;
    m_revealedId = id;
    // Bring the block into view at 35% of the viewport's height, then pulse it.
    const auto [r, b] = m_wordIndex.value(id);
    const ReadingRow& row = m_rows[size_t(r)];
    const QRectF rect = row.flow.rects[size_t(b)].translated(row.runOrigin);
    // A block 80 high at 1000 in a viewport of 680 gives 1000 - 0.35 * 600 = 790, so it starts 210
    // below the top edge. The scroll clamps this near the ends of the content.
    const double y = rect.top() - 0.35 * (viewport()->height() - rect.height());
    scrollToContentY(y, !reducedMotionRequested(), kRevealScrollMs);
    const auto startPulse = [this, id] {
        // Checked again because the request or the rows may have changed since the scroll began.
        if (m_presentation.revealWordId != id || !m_wordIndex.contains(id))
            return;
        m_pulse.start(id);   // completes at once with reduced motion
    };
    // The pulse waits for the scroll to finish. With no animation running it is queued for the
    // event loop, so it does not start inside the call that asked for it.
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        connect(m_animation, &QPropertyAnimation::finished, this, startPulse);
    else
        QTimer::singleShot(0, this, startPulse);
}

void ReadingScrollView::repaintWord(int64_t wordId)
{
    // A word that has gone from the layout has no rectangle, so a late tick does nothing.
    if (const auto rect = wordRect(wordId))
        viewport()->update(rect->adjusted(-2, -2, 2, 2));
}

QColor ReadingScrollView::readerBackground() const
{
    return m_settings ? m_settings->colorFor(QStringLiteral("background")) : AppTheme::active().background;
}

// Used for the line requests as well as the layout, which have to agree on the lines of a block.
// The input points at block.word, so the block must outlive it. A variant has no source word and
// so gets no note.
WordBlockInput ReadingScrollView::blockInput(const ReadingBlock& block) const
{
    WordBlockInput input;
    input.word = &block.word;
    input.isRtl = m_rtl;
    if (block.sourceWord)
        if (const auto it = m_notes.constFind(block.sourceWord->wordId); it != m_notes.cend())
            input.userNote = *it;
    input.muted = block.variant;
    input.showNoteMarker = block.actionable;
    return input;
}

// firstLine gives the position of a block's first line within the whole batch, not within the row.
// The geometry ends up parallel to row.blocks; painting and hit testing index both with one
// number.
void ReadingScrollView::measureRow(ReadingRow& row, const std::shared_ptr<const ShapedLine>* lines,
                                   const size_t* firstLine) const
{
    row.geometry.clear();
    row.geometry.reserve(row.blocks.size());
    for (size_t b = 0; b < row.blocks.size(); ++b)
        row.geometry.push_back(layoutWordBlock(blockInput(row.blocks[b]), m_style, lines + firstLine[b]));
}

// The arguments come by value, so callers can pass the members themselves: they are copied before
// being moved back. Lines are requested for the whole batch first, and the blocks are then laid
// out from the results in the same order.
void ReadingScrollView::measureRows(bool rtl, std::optional<QString> abbreviation, QHash<int64_t, QString> notes)
{
    m_rtl = rtl;
    m_abbreviation = std::move(abbreviation);
    m_notes = std::move(notes);
    m_wordIndex.clear();
    // Every line of every row measured ahead in one batch, row by row (the first rows are drawn
    // first), then placed.
    std::vector<ShapedLineRequest> requests;
    size_t blocks = 0;
    for (const auto& row : m_rows)
        blocks += row.blocks.size();
    requests.reserve(blocks * 6 + 2 * m_rows.size());   // the original, a note marker and up to four lines under it
    std::vector<size_t> firstRequest;   // of each block, rows one after another
    firstRequest.reserve(blocks);
    for (const auto& row : m_rows) {
        // The row's own lines go in ahead of its blocks. With one such line and blocks of 5 and 4
        // lines, the blocks start at 1 and 6, and the next row begins at 10.
        rowLineRequests(row, requests);
        for (const auto& block : row.blocks) {
            firstRequest.push_back(requests.size());
            wordBlockLineRequests(blockInput(block), m_style, requests);
        }
    }
    // The blocks are laid out from the lines handed back, without looking each up again.
    const auto lines = TextLayoutCache::shared().prefetch(requests);
    takeRowLines();
    m_wordIndex.reserve(qsizetype(blocks));
    size_t block = 0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        measureRow(m_rows[r], lines.data(), firstRequest.data() + block);
        block += m_rows[r].blocks.size();
        for (size_t b = 0; b < m_rows[r].blocks.size(); ++b)
            m_wordIndex.insert(m_rows[r].blocks[b].word.wordId, {int(r), int(b)});
    }
    // An impossible width forces relayout to place the rows even if the viewport has not changed.
    // It also rules out the anchor, as a share of an old row means nothing for new ones.
    m_laidOutWidth = -1;
    relayout();
    handleReveal();
}

void ReadingScrollView::relayout()
{
    const double width = viewport()->width();
    const double height = viewport()->height();
    std::optional<std::pair<size_t, double>> anchor;
    if (width != m_laidOutWidth || (layoutDependsOnHeight() && height != m_laidOutHeight)) {
        // Keep the row at the top where it is: the same share of it scrolled past after re-flowing.
        const double offset = verticalScrollBar()->value();
        // A row at 400, 200 high, with the offset at 500 gives a share of 0.5; if it moves to 600
        // and grows to 300, the offset becomes 750.
        if (m_laidOutWidth > 0 && offset > 0)
            if (const size_t r = firstRowBelow(m_rows, offset); r < m_rows.size() && m_rows[r].rect.height() > 0)
                anchor = std::pair{r, (offset - m_rows[r].rect.top()) / m_rows[r].rect.height()};
        m_laidOutWidth = width;
        m_laidOutHeight = height;
        m_contentHeight = placeRows(width);
    }
    // Comes before the anchor is restored, since the bar would clamp the new value to the old
    // range. It also runs when the rows stay put, for a change of height alone.
    updateScrollRange();
    if (anchor) {
        const QRectF& rect = m_rows[anchor->first].rect;
        m_programmaticScroll = true;
        verticalScrollBar()->setValue(int(std::lround(rect.top() + anchor->second * rect.height())));
        m_programmaticScroll = false;
    }
    viewport()->update();
}

void ReadingScrollView::updateScrollRange()
{
    const int page = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    // A shrinking range can move the value, which must not be reported as the user's scrolling.
    // The flag is cleared at the end, not restored, so relayout sets it anew for its own change.
    m_programmaticScroll = true;
    bar->setPageStep(page);
    // Rounded up so that a last fraction of a pixel stays reachable: 1000.2 with a page of 600
    // gives 401. Content shorter than the page gives 0.
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - page));
    m_programmaticScroll = false;
}

void ReadingScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ReadingScrollView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_settings) {
        m_style = WordBlockStyle::from(*m_settings, AppTheme::active().scheme);
        measureRows(m_rtl, m_abbreviation, m_notes);
    }
}

void ReadingScrollView::scrollContentsBy(int, int) { viewport()->update(); }

void ReadingScrollView::scrollToContentY(double y, bool animated, int durationMs)
{
    QScrollBar* bar = verticalScrollBar();
    const int target = std::clamp(int(std::lround(y)), bar->minimum(), bar->maximum());
    // Two animations would otherwise both write to the bar.
    if (m_animation)
        m_animation->stop();
    if (!animated || reducedMotionRequested() || target == bar->value()) {
        m_programmaticScroll = true;
        bar->setValue(target);
        m_programmaticScroll = false;
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    m_animation = animation;
    // The animation deletes itself once it stops, so later tests of m_animation depend on the
    // pointer turning null by then.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

std::optional<QRect> ReadingScrollView::wordRect(int64_t wordId) const
{
    const auto it = m_wordIndex.constFind(wordId);
    if (it == m_wordIndex.cend())
        return std::nullopt;
    const ReadingRow& row = m_rows[size_t(it->first)];
    const QRectF rect = row.flow.rects[size_t(it->second)].translated(row.runOrigin);
    return rect.translated(0, -verticalScrollBar()->value()).toAlignedRect();
}

// Fills the hit step by step: the row, then the block, then what lies within the block. A point
// between blocks therefore still carries its row, which menus and background taps go by.
ReadingHit ReadingScrollView::hitAt(QPoint viewportPos) const
{
    ReadingHit hit;
    const QPointF p(viewportPos.x(), viewportPos.y() + verticalScrollBar()->value());
    const size_t r = firstRowBelow(m_rows, p.y());
    // The search looks at y alone; this rules out gaps between rows and points beside a row.
    if (r >= m_rows.size() || !m_rows[r].rect.contains(p))
        return hit;
    hit.row = int(r);
    const ReadingRow& row = m_rows[r];
    const QPointF local = p - row.runOrigin;
    const int b = WordFlow::itemAt(row.flow, local);
    if (b < 0)
        return hit;
    hit.block = b;
    const WordBlockGeometry& g = row.geometry[size_t(b)];
    const QPointF inBlock = local - row.flow.rects[size_t(b)].topLeft();
    hit.onNote = g.noteRect && g.noteRect->adjusted(-2, -2, 2, 2).contains(inBlock);
    // The morphology line takes clicks over the full width of the block's decoration, not just on
    // its text.
    if (const auto* line = g.line(WordBlockLineKind::morphology))
        hit.onMorphology = QRectF(g.decorationRect.left(), line->rect.top(), g.decorationRect.width(), line->rect.height())
                               .contains(inBlock);
    return hit;
}

std::optional<VerseWord> ReadingScrollView::wordAt(QPoint viewportPos) const
{
    const ReadingHit hit = hitAt(viewportPos);
    if (hit.block < 0)
        return std::nullopt;
    return m_rows[size_t(hit.row)].blocks[size_t(hit.block)].word;
}

std::vector<VisibleRow> ReadingScrollView::visibleRows() const
{
    std::vector<VisibleRow> out;
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    // Tops are relative to the viewport, as chooseTopVisibleVerse expects: with the offset at 500
    // a row at 450 reports -50.
    for (size_t r = firstRowBelow(m_rows, top); r < m_rows.size() && m_rows[r].rect.top() < bottom; ++r)
        out.push_back({m_rows[r].verse, m_rows[r].rect.top() - top, m_rows[r].rect.height()});
    return out;
}

int ReadingScrollView::verseOfMenu(int rowIndex) const
{
    return rowIndex >= 0 && rowIndex < int(m_rows.size()) ? m_rows[size_t(rowIndex)].verse : 1;
}

QMenu* ReadingScrollView::openMenuAt(QPoint viewportPos)
{
    const ReadingHit hit = hitAt(viewportPos);
    const QPoint global = viewport()->mapToGlobal(viewportPos);
    if (hit.block >= 0) {
        const ReadingBlock& block = m_rows[size_t(hit.row)].blocks[size_t(hit.block)];
        if (block.actionable && block.sourceWord) {
            const VerseWord& word = *block.sourceWord;
            return showContentActions(this,
                                      contentActionTargetForVerseWord(word, buildWordAppLink(word),
                                                                      wordReferenceLabel(word, m_abbreviation)),
                                      {}, global);
        }
    }
    // Reached from gaps, from variant blocks and from places outside the rows: the menu is then
    // the row's, or none without a target.
    const auto target = verseTargetOfRow(hit.row);
    if (!target)
        return nullptr;
    std::vector<ContentActionMenuEntry> entries;
    if (m_actions.chapterTextActions)
        entries = m_actions.chapterTextActions(verseOfMenu(hit.row));
    return showContentActions(this, *target, entries, global);
}

void ReadingScrollView::openMorphology(int r, int b)
{
    const ReadingRow& row = m_rows[size_t(r)];
    const WordBlockGeometry& g = row.geometry[size_t(b)];
    const auto* line = g.line(WordBlockLineKind::morphology);
    if (!line)
        return;
    const QPointF origin = row.runOrigin + row.flow.rects[size_t(b)].topLeft() - QPointF(0, verticalScrollBar()->value());
    // The old popup is closed before its anchor moves, and the request comes last, when place and
    // code are set.
    m_morphTooltip->hideTooltip();
    m_morphTooltip->setGeometry(line->rect.translated(origin).toAlignedRect());
    m_morphTooltip->setCode(line->text);
    m_morphTooltip->requestTooltip();
}

// The morphology line is tested first and works on variant blocks too; then come the note marker,
// the word and the row. A tap on a note with no noteTap handler ends here and does not become a
// word tap.
void ReadingScrollView::tap(QPoint pos)
{
    const ReadingHit hit = hitAt(pos);
    if (hit.block >= 0) {
        const ReadingBlock& block = m_rows[size_t(hit.row)].blocks[size_t(hit.block)];
        if (hit.onMorphology) {
            openMorphology(hit.row, hit.block);
            return;
        }
        if (block.actionable && block.sourceWord) {
            if (hit.onNote && m_actions.noteTap)
                m_actions.noteTap(*block.sourceWord);
            else if (!hit.onNote && m_actions.wordTap)
                m_actions.wordTap(*block.sourceWord);
            return;
        }
        // A variant block takes no taps: they reach the row beneath.
    }
    backgroundTapped(hit.row);
}

void ReadingScrollView::trackDragSample(QPointF pos)
{
    const qint64 now = m_clock.elapsed();
    m_dragSamples.emplace_back(now, pos);
    // Two samples are kept however old, so dragVelocity has to apply the window again at release.
    while (m_dragSamples.size() > 2 && now - m_dragSamples.front().first > kVelocityWindowMs)
        m_dragSamples.pop_front();
}

// Measures from the oldest sample in the window to the newest, in px/s. A move up from 300 to 275
// in 50 ms gives -500. After a still hold of 200 ms the release sample stands alone in the window,
// and the answer is 0.
double ReadingScrollView::dragVelocity(bool vertical) const
{
    if (m_dragSamples.size() < 2)
        return 0;
    const qint64 now = m_clock.elapsed();
    // Only the last 100 ms count: a drag that stopped before release has no speed left.
    auto first = m_dragSamples.begin();
    while (first != m_dragSamples.end() && now - first->first > kVelocityWindowMs)
        ++first;
    if (first == m_dragSamples.end() || std::next(first) == m_dragSamples.end())
        return 0;
    const auto& last = m_dragSamples.back();
    const double dt = double(last.first - first->first) / 1000.0;
    if (dt <= 0)
        return 0;
    const QPointF d = last.second - first->second;
    return (vertical ? d.y() : d.x()) / dt;
}

void ReadingScrollView::wheel(QWheelEvent* event)
{
    // Positive means further down the content, the reverse of Qt's wheel deltas. Pixel deltas are
    // preferred where the device supplies them; otherwise 120 units are one notch, which at 3
    // lines and a step of 20 moves 60 px.
    double delta = 0;
    if (!event->pixelDelta().isNull())
        delta = -event->pixelDelta().y();
    else
        delta = -event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * verticalScrollBar()->singleStep();
    if (delta == 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int from = bar->value();
    const int to = std::clamp(int(std::lround(from + delta)), bar->minimum(), bar->maximum());
    // Has to stop before setValue, or the change would pass for part of the animation and go
    // unreported.
    if (m_animation)
        m_animation->stop();
    bar->setValue(to);   // reported as a user scroll
    // What the bar could not take: at 970 of at most 1000, a delta of 60 moves 30 and the other 30
    // goes out as overscroll. Remainders under half a pixel are left out.
    const double rest = delta - (to - from);
    if (std::abs(rest) >= 0.5 && (to == bar->maximum() || to == bar->minimum()))
        emit overscrolled(rest);
    // Started here too, so that a push against the edge, which leaves the bar's value unchanged,
    // is also followed by scrollEnded.
    m_scrollEndTimer.start();
}

bool ReadingScrollView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(viewport());
        paintViewport(painter, static_cast<QPaintEvent*>(event)->rect());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_longPressFired = false;
            m_pressPos = mouse->position().toPoint();
            m_dragSamples.clear();
            trackDragSample(mouse->position());
            m_longPressTimer.start();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressed) {
            const ReadingHit hit = hitAt(mouse->position().toPoint());
            // Matches tap: a variant block takes clicks on its morphology line alone.
            const bool takesTap = hit.block >= 0
                && (hit.onMorphology || m_rows[size_t(hit.row)].blocks[size_t(hit.block)].actionable);
            viewport()->setCursor(takesTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else {
            trackDragSample(mouse->position());
            if (!m_dragging
                && (mouse->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                m_dragging = true;
                m_longPressTimer.stop();
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            return true;
        m_pressed = false;
        m_longPressTimer.stop();
        if (m_longPressFired)
            return true;
        if (m_dragging) {
            trackDragSample(mouse->position());
            const QPoint moved = mouse->position().toPoint() - m_pressPos;
            if (std::abs(moved.y()) >= std::abs(moved.x()))
                emit verticalDragEnded(dragVelocity(true));
            else
                emit horizontalDragEnded(dragVelocity(false));
            m_dragging = false;
            return true;
        }
        tap(mouse->position().toPoint());
        return true;
    }
    case QEvent::ContextMenu: {
        auto* context = static_cast<QContextMenuEvent*>(event);
        // A menu asked for by keyboard has no pointer position to go by, so the centre is used.
        const QPoint pos = context->reason() == QContextMenuEvent::Mouse ? context->pos() : viewport()->rect().center();
        openMenuAt(pos);
        return true;
    }
    case QEvent::Wheel:
        wheel(static_cast<QWheelEvent*>(event));
        return true;
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void ReadingScrollView::paintRowBackground(QPainter&, const ReadingRow&, const QRectF&) const {}

void ReadingScrollView::paintViewport(QPainter& painter, const QRect& area)
{
    const QColor background = readerBackground();
    painter.fillRect(area, background);
    const double offset = verticalScrollBar()->value();
    const QRectF content = QRectF(area).translated(0, offset);
    const ColorScheme& scheme = AppTheme::active().scheme;
    const bool shade = m_settings && m_settings->colorWordsByFrequency() && m_presentation.vocabulary
        && m_presentation.currentVerse;
    painter.save();
    painter.translate(0, -offset);
    for (size_t r = firstRowBelow(m_rows, content.top()); r < m_rows.size() && m_rows[r].rect.top() < content.bottom();
         ++r) {
        const ReadingRow& row = m_rows[r];
        paintRowBackground(painter, row, row.rect);
        for (size_t b = 0; b < row.blocks.size(); ++b) {
            const QRectF rect = row.flow.rects[b].translated(row.runOrigin);
            if (!rect.intersects(content))
                continue;
            const ReadingBlock& block = row.blocks[b];
            const WordBlockGeometry& g = row.geometry[b];
            const int64_t id = block.sourceWord ? block.sourceWord->wordId : block.word.wordId;
            std::optional<QColor> fill;
            QColor under = background;
            if (m_presentation.selectedWordId == id && block.sourceWord) {
                fill = selectionFill(scheme.primary, background, m_pulse.value(id));
                // The frequency colour is worked out against what lies under the word, which for a
                // selected word is the selection fill.
                under = *fill;
            }
            std::optional<QColor> colour;
            if (shade && !block.variant) {
                const VerseWord& w = block.word;
                // shade already requires currentVerse and the vocabulary, so both can be
                // dereferenced. Words of other verses keep their usual colour.
                if (*m_presentation.currentVerse == ReaderVerseKey{w.bookId, w.chapter, w.verse})
                    if (const auto band = m_presentation.vocabulary->band(w.strongsKey))
                        colour = ReaderVocabulary::color(m_style.original, under, *band);
            }
            paintWordBlock(painter, g, rect.topLeft(), fill, colour);
        }
    }
    painter.restore();
}

// Tells whether the row already shows this content. Blocks are compared by word id, original form
// and actionable; the sizes are tested beforehand, so the loop can index both lists. A null row
// counts as different.
bool ReadingScrollView::sameContent(bool rtl, const std::optional<QString>& abbreviation,
                                    const QHash<int64_t, QString>& notes, const ReadingRow* row, int verse,
                                    const std::vector<ReadingBlock>& blocks) const
{
    if (!row || rtl != m_rtl || abbreviation != m_abbreviation || notes != m_notes || row->verse != verse
        || row->blocks.size() != blocks.size())
        return false;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const VerseWord& a = row->blocks[i].word;
        const VerseWord& b = blocks[i].word;
        if (a.wordId != b.wordId || a.originalWord != b.originalWord || row->blocks[i].actionable != blocks[i].actionable)
            return false;
    }
    return true;
}

} // namespace zyv

#include "moc_reading_scroll_view.cpp"
