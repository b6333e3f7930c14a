// The chapter view's words, the current verse following the scroll position, scrolling to a
// verse, and edge scrolling and swipes of the Read screen.
#include "features/read/verse_screen.h"

#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/read/view/chapter_reading_view.h"
#include "features/read/view/reading_scroll.h"
#include "features/read/view/single_verse_reading_view.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"

#include <QScrollBar>

#include <cmath>

namespace zyv {

namespace {

QString chapterKey(int bookId, int chapter) { return QStringLiteral("%1:%2").arg(bookId).arg(chapter); }

} // namespace

QHash<int64_t, QString> VerseScreen::notesOfGroup(const ChapterVerseWords& group) const
{
    QHash<int64_t, QString> notes;
    for (const auto& w : group.words)
        if (const auto it = m_chapterNotes.constFind(w.wordId); it != m_chapterNotes.constEnd())
            notes.insert(w.wordId, *it);
    return notes;
}

// ---- chapter words ----

void VerseScreen::ensureChapterWordsLoaded()
{
    if (!m_bookId || !m_chapter || m_failed)
        return;
    const QString key = chapterKey(*m_bookId, *m_chapter);
    if (key == m_loadedChapterKey || m_chapterLoading || m_chapterCheckArranged)
        return;
    m_chapterCheckArranged = true;
    afterNextFrame([key](VerseScreen& screen) {
        screen.m_chapterCheckArranged = false;
        if (!screen.chapterView() || !screen.m_bookId || !screen.m_chapter || screen.m_chapterLoading
            || screen.m_failed || chapterKey(*screen.m_bookId, *screen.m_chapter) != key
            || key == screen.m_loadedChapterKey)
            return;
        spawn(loadChapterWords(&screen, *screen.m_bookId, *screen.m_chapter), "reader chapter words");
    });
}

QCoro::Task<> VerseScreen::loadChapterWords(QPointer<VerseScreen> self, int bookId, int chapter)
{
    const int64_t generation = ++self->m_chapterGeneration;
    self->m_chapterLoading = true;
    ++self->m_contentRevision;
    self->rebuild();
    auto repository = self->m_repository;
    std::vector<ChapterVerseWords> groups;
    QHash<int64_t, QString> notes;
    try {
        groups = co_await repository->chapterVerseWords(bookId, chapter);
        if (!self)
            co_return;
        std::vector<int64_t> ids;
        for (const auto& g : groups)
            for (const auto& w : g.words)
                ids.push_back(w.wordId);
        notes = self->m_userDb->notesForWords(ids);
    } catch (const std::exception& e) {
        // Shown with a Retry rather than loading for ever; a newer load has its own outcome.
        if (self && generation == self->m_chapterGeneration)
            self->showFailure("Reading the chapter", e);
        co_return;
    }
    if (!self || generation != self->m_chapterGeneration || self->m_bookId != bookId || self->m_chapter != chapter)
        co_return;   // overtaken by a newer verse or chapter load
    self->m_groups = std::move(groups);
    self->m_chapterNotes = std::move(notes);
    self->m_loadedChapterKey = chapterKey(bookId, chapter);
    self->m_chapterLoading = false;
    ++self->m_contentRevision;
    self->rebuild();
    self->afterNextFrame([](VerseScreen& screen) {
        screen.scrollToPendingChapterVerse();
        screen.scheduleChapterScrollSync();
    });
}

bool VerseScreen::selectLoadedChapterVerse(int verse, bool scroll)
{
    if (!m_bookId || !m_chapter || !m_verse)
        return false;
    const ChapterVerseWords* group = nullptr;
    for (const auto& g : m_groups)
        if (g.verse == verse) {
            group = &g;
            break;
        }
    if (!group)
        return false;
    m_verse = verse;
    m_verseWords = group->words;
    m_verseNotes = notesOfGroup(*group);
    m_lookup.reset();
    m_selected.reset();
    rebuild();
    recordVerse(false);
    if (scroll) {
        m_pendingVerse = verse;
        afterNextFrame([](VerseScreen& screen) { screen.scrollToPendingChapterVerse(); });
    }
    return true;
}

// ---- scrolling to a verse ----

void VerseScreen::scrollToPendingChapterVerse()
{
    if (!m_pendingVerse || !chapterView() || m_groups.empty())
        return;
    if (m_chapterView->rowRect(*m_pendingVerse)) {
        const int verse = *m_pendingVerse;
        m_pendingVerse.reset();
        m_nearScrollAttempts = 0;
        m_chapterView->scrollToVerse(verse, true);
        return;
    }
    scrollNearPendingChapterVerse(*m_pendingVerse);
}

void VerseScreen::scrollNearPendingChapterVerse(int verse)
{
    if (m_nearScrollAttempts >= kNearScrollAttempts || m_groups.empty())
        return;
    int index = -1;
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].verse == verse) {
            index = int(i);
            break;
        }
    if (index < 0)
        return;
    QScrollBar* bar = m_chapterView->verticalScrollBar();
    if (bar->maximum() > 0) {
        std::vector<int> laidOut;
        for (size_t i = 0; i < m_groups.size(); ++i)
            if (m_chapterView->rowRect(m_groups[i].verse))
                laidOut.push_back(int(i));
        const double next = nextChapterOffsetTowardPendingVerse(index, laidOut, bar->value(),
                                                                m_chapterView->viewport()->height());
        ++m_nearScrollAttempts;
        suppressChapterScrollSyncBriefly();
        bar->setValue(std::clamp(int(std::lround(next)), 0, bar->maximum()));
    }
    afterNextFrame([](VerseScreen& screen) { screen.scrollToPendingChapterVerse(); });
}

void VerseScreen::scrollSingleVerseToTop() { m_singleView->verticalScrollBar()->setValue(0); }

// ---- verse sync ----

void VerseScreen::scheduleChapterScrollSync()
{
    if (m_groups.empty())
        return;
    m_syncTimer.start();
}

void VerseScreen::suppressChapterScrollSyncBriefly() { m_syncSuppressedUntil = QDeadlineTimer(kSyncSuppressMs); }

bool VerseScreen::chapterScrollSyncSuppressed() const { return !m_syncSuppressedUntil.hasExpired(); }

void VerseScreen::syncCurrentVerseToTopVisibleChapterVerse()
{
    if (m_groups.empty() || chapterScrollSyncSuppressed() || !chapterView() || !m_chapterView->isVisible())
        return;
    const auto chosen = chooseTopVisibleVerse(m_chapterView->visibleRows(), m_chapterView->viewport()->height());
    if (!chosen || chosen == m_verse)
        return;
    const ChapterVerseWords* group = nullptr;
    for (const auto& g : m_groups)
        if (g.verse == *chosen) {
            group = &g;
            break;
        }
    if (!group)
        return;
    // Only the current verse moves: the selection and the pane stay.
    m_verse = *chosen;
    m_verseWords = group->words;
    m_verseNotes = notesOfGroup(*group);
    rebuild();
    recordVerse(false);
}

// ---- scroll notifications and gestures ----

void VerseScreen::handleUserScroll(double delta)
{
    if (chapterView()) {
        if (m_heading->update(delta, m_settings && m_settings->autoHidePericopeHeadings()))
            rebuild();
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
    if (const int step = chapterSwipeStep(velocityX, book->corpusId))
        spawn(navigateAdjacentChapterFromEdge(step), "reader swipe");
}

// ---- section heading visibility ----

bool VerseScreen::headingVisible() const { return m_heading->visible(); }

void VerseScreen::holdHeadingVisible() { m_heading->holdVisible(); }

void VerseScreen::showHeading() { m_heading->showAgain(); }

} // namespace zyv
