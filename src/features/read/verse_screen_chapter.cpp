// The chapter view's words, the current verse following the scroll position, scrolling to a
// verse, and edge scrolling and swipes of the Read screen.
#include "features/read/verse_screen.h"

#include "features/read/view/chapter_reading_view.h"
#include "features/read/view/reading_scroll.h"
#include "features/read/view/single_verse_reading_view.h"
#include "platform/async/spawn.h"

#include <QScrollBar>

#include <cmath>

namespace zyv {

// ---- chapter words ----

void VerseScreen::ensureChapterWordsLoaded()
{
    // One check at a time is enough: calls made while the flag is set are dropped, because the
    // arranged check reads the state afresh when it runs.
    if (!m_state->chapterWordsWanted() || m_chapterCheckArranged)
        return;
    m_chapterCheckArranged = true;
    // Asked for after the frame, and only if the screen is still on the same chapter then.
    const std::pair chapter{*m_state->currentBookId(), *m_state->currentChapter()};
    afterNextFrame([chapter](VerseScreen& screen) {
        // Cleared ahead of the tests below, so a check that finds another chapter on show still
        // leaves the way open for the next call to arrange a new one.
        screen.m_chapterCheckArranged = false;
        const VerseScreenState& state = *screen.m_state;
        if (!state.chapterView() || !state.chapterWordsWanted()
            || std::pair{*state.currentBookId(), *state.currentChapter()} != chapter)
            return;
        spawn(screen.m_state->loadChapterWords(), "reader chapter words");
    });
}

// ---- scrolling to a verse ----

void VerseScreen::scrollToPendingChapterVerse()
{
    // The pending verse stays set on this return, so a later call can still finish the scroll once
    // the chapter's words are there.
    if (!m_pendingVerse || !chapterView() || chapterGroups().empty())
        return;
    if (m_chapterView->rowRect(*m_pendingVerse)) {
        // Copied out first, because the reset empties the optional that the scroll call needs.
        const int verse = *m_pendingVerse;
        m_pendingVerse.reset();
        m_nearScrollAttempts = 0;
        m_chapterView->scrollToVerse(verse, true);
        return;
    }
    scrollNearPendingChapterVerse(*m_pendingVerse);
}

// Deals with a verse whose row has no rectangle yet. It moves the bar towards the verse by an
// estimate and hands back to scrollToPendingChapterVerse after the next frame, when more rows may
// be laid out. kNearScrollAttempts limits these moves.
void VerseScreen::scrollNearPendingChapterVerse(int verse)
{
    const std::vector<ChapterVerseWords>& groups = chapterGroups();
    if (m_nearScrollAttempts >= kNearScrollAttempts || groups.empty())
        return;
    int index = -1;
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].verse == verse) {
            index = int(i);
            break;
        }
    if (index < 0)
        return;
    QScrollBar* bar = m_chapterView->verticalScrollBar();
    if (bar->maximum() > 0) {
        std::vector<int> laidOut;
        for (size_t i = 0; i < groups.size(); ++i)
            if (m_chapterView->rowRect(groups[i].verse))
                laidOut.push_back(int(i));
        // Both index and laidOut are positions in groups, not verse numbers, so they can be
        // compared even where the numbering has gaps.
        const double next = nextChapterOffsetTowardPendingVerse(index, laidOut, bar->value(),
                                                                m_chapterView->viewport()->height());
        ++m_nearScrollAttempts;
        // Comes before setValue so that this jump is not taken for reading: the sync would
        // otherwise make a verse passed on the way the current one.
        suppressChapterScrollSyncBriefly();
        // The estimate can lie outside the bar's range: 1240.6 with a maximum of 1200 rounds to
        // 1241 and is then held at 1200.
        bar->setValue(std::clamp(int(std::lround(next)), 0, bar->maximum()));
    }
    afterNextFrame([](VerseScreen& screen) { screen.scrollToPendingChapterVerse(); });
}

void VerseScreen::scrollSingleVerseToTop() { m_singleView->verticalScrollBar()->setValue(0); }

// ---- verse sync ----

void VerseScreen::scheduleChapterScrollSync()
{
    if (chapterGroups().empty())
        return;
    m_syncTimer.start();
}

void VerseScreen::syncCurrentVerseToTopVisibleChapterVerse()
{
    if (chapterGroups().empty() || chapterScrollSyncSuppressed() || !chapterView() || !m_chapterView->isVisible())
        return;
    if (const auto chosen = chooseTopVisibleVerse(m_chapterView->visibleRows(), m_chapterView->viewport()->height()))
        m_state->followChapterVerse(*chosen);
}

// ---- scroll notifications and gestures ----

void VerseScreen::handleUserScroll(double delta)
{
    if (chapterView()) {
        m_state->headingScrolled(delta);
        scheduleChapterScrollSync();
        return;
    }
    // A scroll that reaches an end of the verse counts towards the edge step.
    const QScrollBar* bar = m_singleView->verticalScrollBar();
    if (const int direction = edgeScrollDirection(std::nullopt, delta, bar->value(), bar->minimum(), bar->maximum()))
        accumulateEdgeScroll(direction, std::abs(delta));
}

void VerseScreen::handleOverscroll(double amount)
{
    if (chapterView() || amount == 0)
        return;
    accumulateEdgeScroll(amount > 0 ? 1 : -1, std::abs(amount));
}

void VerseScreen::accumulateEdgeScroll(int direction, double magnitude)
{
    // A zero means no step yet. A step that does start holds m_edgeRunning until its load ends,
    // and navigateAdjacentChapterFromEdge returns at once while that is set.
    if (const int step = m_edge->accumulate(direction, magnitude, m_edgeRunning))
        spawn(navigateAdjacentChapterFromEdge(step), "reader edge step");
}

void VerseScreen::handleVerticalDragEnd(double velocityY)
{
    if (const int step = classifyVerticalFling(velocityY))
        spawn(navigateVerse(step), "reader fling");
}

void VerseScreen::handleHorizontalDragEnd(double velocityX)
{
    const Book* book = currentBook();
    if (!book)
        return;
    // The step for a swipe depends on the book's corpus as well as the velocity, which is why a
    // current book is required above.
    if (const int step = chapterSwipeStep(velocityX, book->corpusId))
        spawn(navigateAdjacentChapterFromEdge(step), "reader swipe");
}

} // namespace zyv
