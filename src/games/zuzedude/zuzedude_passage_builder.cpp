/*
 * Turns a book, chapter and verse range into a passage whose verses have audio, and loads a
 * finished passage's audio and words for practice. Building and re-checking look verses up through
 * audioFor(), which applies the coverage set by restrictTo() and treats a failed lookup as a verse
 * without audio. loadZuzedudePractice() asks the audio service directly, so a failure there
 * reaches its caller. Building, checking and loading wait through a GameLoadGuard; readyCoverage()
 * takes none.
 */
#include "games/zuzedude/zuzedude_passage_builder.h"

#include "core/audio/bible_audio_service.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_load_guard.h"
#include "models/book.h"
#include "platform/errors/user_facing_error.h"
#include "platform/log/log_categories.h"

#include <algorithm>

namespace zyv {

// The coroutines below read these members after they resume, so the builder must outlive any task
// it has started.
ZuzedudePassageBuilder::ZuzedudePassageBuilder(std::shared_ptr<BibleRepository> bible,
                                               std::shared_ptr<BibleAudioService> audio)
    : m_bible(std::move(bible)), m_audio(std::move(audio))
{
}

QCoro::Task<std::optional<VerseAudioMetadata>> ZuzedudePassageBuilder::audioFor(int bookId, int chapter, int verse,
                                                                               const GameLoadGuard& guard)
{
    // A coroutine keeps a reference parameter as a reference, so this copy lets the guard outlast
    // the caller's own across the wait.
    GameLoadGuard fence = guard;
    if (m_coverage && !m_coverage->contains(bookId, chapter, verse))
        co_return std::nullopt;
    try {
        co_return co_await fence.wait(m_audio->metadataForVerse(bookId, chapter, verse));
    } catch (const StaleScoreSnapshot&) {
        // Caught ahead of the general handler so that a stale load ends the whole build instead of
        // passing for a verse without audio.
        throw;
    } catch (const std::exception& error) {
        // Outside the installed audio and without a server every lookup fails: that verse has no audio.
        qCWarning(lcServices) << "no audio for verse" << bookId << chapter << verse << ":" << errorText(error);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ZuzedudePassage>> ZuzedudePassageBuilder::buildPlayablePassage(
    int bookId, int chapter, const GameLoadGuard& guard, int verseCount, int firstVerse, std::optional<int> fixedEndVerse)
{
    GameLoadGuard fence = guard;
    const std::vector<Book> books = co_await fence.wait(m_bible->books());
    const auto found = std::find_if(books.begin(), books.end(), [&](const Book& b) { return b.bookId == bookId; });
    Book book;
    if (found != books.end()) {
        book = *found;
    } else {
        // An id the repository does not list still gets a name, such as "Book 12" for 12; whether
        // a passage comes of it depends on the verses found below.
        book.bookId = bookId;
        book.corpusId = 1;
        book.nameEn = book.abbrev = QStringLiteral("Book %1").arg(bookId);
    }
    if (book.bookId >= kZuzedudeFirstNewTestamentBook)
        co_return std::nullopt;
    const std::vector<int> numbers = co_await fence.wait(m_bible->verses(bookId, chapter));
    const auto first = std::find(numbers.begin(), numbers.end(), firstVerse);
    if (first == numbers.end())
        co_return std::nullopt;
    int last = firstVerse;
    if (fixedEndVerse) {
        last = *fixedEndVerse;
    } else {
        // Counts listed verses rather than adding to the number, so gaps do not shorten the
        // passage: with verses 1, 2, 3, 5, 6, a first verse of 2 and a count of 3, last becomes 5.
        // A count of 0 or less is taken as 1.
        int taken = 0;
        for (int number : numbers) {
            if (taken >= std::max(verseCount, 1))
                break;
            if (number >= firstVerse) {
                last = std::max(last, number);
                ++taken;
            }
        }
    }
    ZuzedudePassage passage{book.bookId, book.nameEn, book.abbrev, chapter, 0, 0, {}, 0};
    for (auto it = first; it != numbers.end() && *it <= last; ++it) {
        const std::optional<VerseAudioMetadata> metadata = co_await audioFor(bookId, chapter, *it, fence);
        if (!metadata) {
            // If verse 4 of 1 to 5 has no audio, an open range ends as 1 to 3, while a fixed one
            // yields nothing.
            if (fixedEndVerse)
                co_return std::nullopt;
            break;
        }
        passage.verses.append({book.bookId, book.abbrev, chapter, *it, metadata->id});
    }
    // Reached when the first verse has no audio or a fixed end lies before it; first() and last()
    // below need a non-empty list.
    if (passage.verses.isEmpty())
        co_return std::nullopt;
    passage.startVerse = passage.verses.first().verse;
    passage.endVerse = passage.verses.last().verse;
    co_return passage;
}

// Stops at the first verse without audio. A passage with no verses passes, and a coverage
// restriction counts here too.
QCoro::Task<bool> ZuzedudePassageBuilder::passageHasAudio(ZuzedudePassage passage, const GameLoadGuard& guard)
{
    GameLoadGuard fence = guard;
    for (const ZuzedudeVerseRef& ref : passage.verses) {
        if (!co_await audioFor(ref.bookId, ref.chapter, ref.verse, fence))
            co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<BibleAudioCoverage>> ZuzedudePassageBuilder::readyCoverage()
{
    try {
        co_return co_await m_audio->readyCoverage();
    } catch (const std::exception& error) {
        // Unreadable packs list nothing; each verse is then looked up as before.
        qCWarning(lcServices) << "zuzedude audio coverage:" << errorText(error);
        co_return std::nullopt;
    }
}

QList<int64_t> ZuzedudePracticeLoadResult::durations() const
{
    // Keeps one entry per verse in the order of verseAudio, so indexes match; a length of -1
    // becomes 0.
    QList<int64_t> out;
    out.reserve(verseAudio.size());
    for (const VerseAudioMetadata& audio : verseAudio)
        out.append(std::max<int64_t>(audio.durationMs, 0));
    return out;
}

QCoro::Task<ZuzedudePracticeLoadResult> loadZuzedudePractice(std::shared_ptr<BibleAudioService> audio,
                                                            std::shared_ptr<BibleRepository> bible,
                                                            ZuzedudePassage passage, GameLoadGuard guard)
{
    ZuzedudePracticeLoadResult loaded;
    for (const ZuzedudeVerseRef& ref : passage.verses) {
        const std::optional<VerseAudioMetadata> metadata =
            co_await guard.wait(audio->metadataForVerse(ref.bookId, ref.chapter, ref.verse));
        if (!metadata)
            throw ZuzedudeStateError(QStringLiteral("Missing Hebrew Bible audio for ") + ref.label() + QLatin1Char('.'));
        std::vector<VerseWord> words = co_await guard.wait(bible->verseWords(ref.bookId, ref.chapter, ref.verse));
        loaded.verseAudio.append(*metadata);
        // The verse number alone is enough as a key because a passage stays within one chapter.
        loaded.wordsByVerse.insert(ref.verse, QList<VerseWord>(words.begin(), words.end()));
    }
    // For a passage without verses the loop never waits, so this is the one point where the guard
    // is consulted.
    guard.check();
    co_return loaded;
}

} // namespace zyv
