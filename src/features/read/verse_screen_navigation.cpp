// The Read screen's edge steps and the sheets that choose where to go: the history and the
// reference picker.
#include "features/read/verse_screen.h"

#include "features/read/history/history_sheet.h"
#include "features/read/reference_picker.h"

namespace zyv {

QCoro::Task<> VerseScreen::navigateAdjacentChapterFromEdge(int step)
{
    if (m_edgeRunning)
        co_return;
    QPointer<VerseScreen> self(this);
    m_edgeRunning = true;
    co_await navigateAdjacentChapter(step);
    if (self)
        m_edgeRunning = false;
}

QCoro::Task<> VerseScreen::openHistory()
{
    QPointer<VerseScreen> self(this);
    const auto chosen = co_await HistorySheet::open(this, history());
    if (self && chosen)
        co_await navigateToHistoryCursor(*chosen);
}

QCoro::Task<> VerseScreen::openReferencePicker()
{
    if (books().empty())
        co_return;
    QPointer<VerseScreen> self(this);
    const auto chosen = co_await ReferencePickerScreen::open(this, m_repository.get(), books());
    if (!self || !chosen)
        co_return;
    co_await m_state->loadVerse(chosen->book, chosen->chapter, chosen->verse, chosen->chapters, chosen->verses,
                                /*recordDestination=*/true);
}

} // namespace zyv
