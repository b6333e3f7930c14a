// What the Read screen hands its views and its pane from the state: the blocks, the verse menu
// and the presentation, and the selected word's note.
#include "features/read/verse_screen.h"

#include "features/read/english_chapter_dialog.h"
#include "features/read/read_log.h"

#include "ui/snack_bar.h"
#include "features/read/view/reading_blocks.h"

namespace zyv {

std::vector<ReadingBlock> VerseScreen::readingBlocks() const { return readingBlocksForWords(verseWords()); }

std::optional<ContentActionTarget> VerseScreen::currentVerseActionTarget() const
{
    const Book* book = currentBook();
    if (!book || !currentChapter() || !currentVerse())
        return std::nullopt;
    return verseActionTargetForWords(book->abbrev, book->bookId, *currentChapter(), *currentVerse(), verseWords());
}

ReaderWordPresentation VerseScreen::presentation() const
{
    const VerseScreenState& state = *m_state;
    ReaderWordPresentation p;
    if (state.currentBookId() && state.currentChapter() && state.currentVerse())
        p.currentVerse = ReaderVerseKey{*state.currentBookId(), *state.currentChapter(), *state.currentVerse()};
    if (state.selectedWord())
        p.selectedWordId = state.selectedWord()->wordId;
    p.revealWordId = state.wordToActivate();
    QPointer<VerseScreenState> self(m_state.get());
    p.onRevealComplete = [self](int64_t wordId) {
        if (self)
            self->wordRevealed(wordId);
    };
    p.vocabulary = state.vocabulary();
    return p;
}

QCoro::Task<> VerseScreen::selectChapterVerseEnglish(int verse)
{
    m_state->selectChapterVerseEnglish(verse);
    co_return;
}

bool VerseScreen::saveSelectedWordNote(const QString& text)
{
    try {
        return m_state->saveSelectedWordNote(text);
    } catch (const std::exception& e) {
        // Both maps stay as they were; the learner's text is still in the pane to try again.
        qCWarning(lcRead, "Saving a word note failed: %s", e.what());
        SnackBarHost::show(this, QStringLiteral("Unable to save the note. Please try again."));
        return false;
    }
}

std::vector<ContentActionMenuEntry> VerseScreen::chapterTextActions(int verse) const
{
    const Book* book = currentBook();
    if (!book || !currentChapter())
        return {};
    return {englishChapterAction(*book, *currentChapter(), m_repository.get(), verse)};
}

} // namespace zyv
