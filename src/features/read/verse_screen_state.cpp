// Start-up, verse loads, verse, chapter and book steps, and the history of the Read screen's state.
#include "features/read/verse_screen_state.h"

#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/read/read_log.h"
#include "shared/widgets/reader_vocabulary.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "settings/display_settings.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace zyv {

namespace {

// Gives a position, or -1 when the value is missing: in 1, 2, 4 the value 4 is at 2 and the value
// 3 gives -1. Steps are taken over positions, so gaps in the numbering of chapters or verses need
// no special care.
template <typename T>
int indexIn(const std::vector<T>& list, const T& value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : int(it - list.begin());
}

std::vector<int64_t> wordIds(const std::vector<VerseWord>& words)
{
    std::vector<int64_t> ids;
    ids.reserve(words.size());
    for (const auto& w : words)
        ids.push_back(w.wordId);
    return ids;
}

} // namespace

VerseScreenState::VerseScreenState(std::shared_ptr<BibleRepository> repository, UserDatabase& userDb,
                                   const DisplaySettings* settings, QVariant initialReference, QObject* parent)
    : ChangeNotifier(parent)
    , m_repository(std::move(repository))
    , m_userDb(userDb)
    , m_settings(settings)
    , m_initial(std::move(initialReference))
    , m_writer(std::make_unique<ReaderHistoryWriter>(Preferences::shared()))
{
}

// The last history step still waiting is written as the writer goes.
VerseScreenState::~VerseScreenState() = default;

// The pointer leads into m_books and is good only until that list is replaced. Code that suspends
// should hold the copy from bookById instead.
const Book* VerseScreenState::currentBook() const
{
    if (!m_bookId)
        return nullptr;
    for (const auto& b : m_books)
        if (b.bookId == *m_bookId)
            return &b;
    return nullptr;
}

std::optional<Book> VerseScreenState::bookById(int id) const
{
    for (const auto& b : m_books)
        if (b.bookId == id)
            return b;
    return std::nullopt;
}

bool VerseScreenState::chapterView() const
{
    // Without settings the chapter view is the default.
    return !m_settings || m_settings->readerDisplayMode() == ReaderDisplayMode::chapterView;
}

// Puts the state into its failed form. The loading flag is dropped as well, so a failed load does
// not go on looking like one under way; the verse already on show is left alone.
void VerseScreenState::fail(const char* what, const std::exception& error)
{
    qCWarning(lcRead, "%s failed: %s", what, error.what());
    m_failed = true;
    m_chapterLoading = false;
    notifyListeners();
}

// ---- start-up ----

void VerseScreenState::start()
{
    spawn(loadBooks(), "reader start-up");
}

void VerseScreenState::retry()
{
    m_failed = false;
    // Without a finished start-up or a loaded verse there is nothing to reload, so everything
    // begins again from the books. Otherwise loadVerse has set book, chapter and verse together,
    // and all three can be read below.
    if (!m_started || !m_bookId) {
        m_started = false;
        notifyListeners();
        spawn(loadBooks(), "reader start-up");
        return;
    }
    m_loadedChapter.reset();
    m_chapterLoading = false;
    // The last two arguments keep the reload out of the history: the reader has not moved.
    spawn(loadVerseTarget(*m_bookId, *m_chapter, *m_verse, false, false, false), "reader retry");
}

QCoro::Task<> VerseScreenState::loadBooks()
{
    // Becomes null if this object is destroyed during an await. Each coroutine here tests it
    // before touching a member again.
    QPointer<VerseScreenState> self(this);
    // A shared copy, so the repository outlives the await even if this object does not.
    auto repository = m_repository;
    try {
        auto books = co_await repository->books();
        if (!self)
            co_return;
        m_books = std::move(books);
        notifyListeners();
        // Must come before the first verse: loadVerse records into m_history and schedules it for
        // writing, so loading afterwards would replace that entry with the stored history.
        loadHistory();
        co_await loadStartupVerse();
    } catch (const std::exception& e) {
        if (self)
            fail("Reader start-up", e);
    }
    if (!self)
        co_return;
    // Reached after a failure too, so start-up counts as over either way. If no verse was loaded,
    // retry still begins from the books because m_bookId is empty.
    m_started = true;
    notifyListeners();
    emit started();
}

void VerseScreenState::requestVocabulary()
{
    // The exchange sets the flag and returns its old value, so only the first request starts a
    // load. A load that fails leaves the flag set, and later verses do not ask again.
    if (std::exchange(m_vocabularyRequested, true))
        return;
    spawn(loadVocabulary(), "reader vocabulary");
}

QCoro::Task<> VerseScreenState::loadVocabulary()
{
    QPointer<VerseScreenState> self(this);
    auto repository = m_repository;
    std::shared_ptr<const ReaderVocabulary> vocabulary;
    try {
        vocabulary = co_await ReaderVocabulary::load(repository.get());
    } catch (const std::exception& e) {
        qCWarning(lcRead, "Reader vocabulary load failed: %s", e.what());   // the text stays unshaded
        co_return;
    }
    if (!self)
        co_return;
    m_vocabulary = std::move(vocabulary);
    notifyListeners();
}

void VerseScreenState::loadHistory()
{
    Preferences& preferences = Preferences::shared();
    // The present format is tried first; only when it cannot be decoded is a history built from
    // the older list and cursor, with an empty list and 0 for missing values.
    auto history = ReaderNavigationHistory::decode(preferences.getString(QString::fromLatin1(kReaderHistoryKey)));
    if (!history)
        history = ReaderNavigationHistory::fromLegacy(
            preferences.getStringList(QString::fromLatin1(kReaderLegacyHistoryKey)).value_or(QStringList()),
            preferences.getInt(QString::fromLatin1(kReaderLegacyCursorKey)).value_or(0));
    m_history = std::move(*history);
    notifyListeners();
}

// Tries the starting places in order: the reference the screen was opened with, the last verse
// read, then the beginning of the text. Each one that cannot be loaded falls through to the next.
QCoro::Task<> VerseScreenState::loadStartupVerse()
{
    QPointer<VerseScreenState> self(this);
    auto repository = m_repository;
    std::optional<VerseReference> start;
    if (m_initial.metaType() == QMetaType::fromType<VerseReference>()) {
        start = m_initial.value<VerseReference>();
    } else if (m_initial.metaType() == QMetaType::fromType<BibleWordReference>()) {
        const auto reference = m_initial.value<BibleWordReference>();
        const auto word = co_await repository->verseWordById(reference.wordId);
        if (!self)
            co_return;
        // A word that does not exist counts as no reference.
        if (word)
            start = VerseReference{word->bookId, word->chapter, word->verse, QString(), reference.versionId,
                                   word->wordId};
    }
    if (start) {
        const bool loaded = co_await loadVerseTarget(start->bookId, start->chapter, start->verse, true, true);
        if (!self)
            co_return;
        if (loaded) {
            // The word can be selected only now, since loadVerse fills m_verseWords and clears the
            // selection.
            if (start->wordId) {
                for (const auto& w : m_verseWords)
                    if (w.wordId == *start->wordId) {
                        co_await selectWord(w, true);
                        // The loop must end here: m_verseWords may have been replaced during the
                        // await, which would leave its iterators dangling.
                        break;
                    }
            }
            co_return;
        }
    }
    if (const auto last = ReaderLocation::fromLegacyString(
            Preferences::shared().getString(QString::fromLatin1(kReaderLastVerseKey)))) {
        const bool loaded = co_await loadVerseTarget(last->bookId, last->chapter, last->verse);
        if (!self || loaded)
            co_return;
    }
    if (m_books.empty())
        co_return;
    // Book 1 is preferred, then the first in the list. Chapter and verse follow the same rule:
    // chapters 1, 2, 3 give 1, while a book that has only 3 and 4 opens at 3.
    const Book book = bookById(1).value_or(m_books.front());
    auto chapters = co_await repository->chapters(book.bookId);
    if (!self || chapters.empty())
        co_return;
    const int chapter = indexIn(chapters, 1) >= 0 ? 1 : chapters.front();
    auto verses = co_await repository->verses(book.bookId, chapter);
    if (!self || verses.empty())
        co_return;
    const int verse = indexIn(verses, 1) >= 0 ? 1 : verses.front();
    co_await loadVerse(book, chapter, verse, std::move(chapters), std::move(verses));
}

// ---- loading ----

QCoro::Task<bool> VerseScreenState::loadVerseTarget(int bookId, int chapter, int verse, bool positionBelowHeading,
                                                    bool recordDestination, bool updateHistory)
{
    // The target is checked against the books, chapters and verses before anything changes, so a
    // reference that does not exist returns false and leaves the present verse in place.
    QPointer<VerseScreenState> self(this);
    const auto book = bookById(bookId);
    if (!book)
        co_return false;
    auto repository = m_repository;
    auto chapters = co_await repository->chapters(bookId);
    if (!self || indexIn(chapters, chapter) < 0)
        co_return false;
    auto verses = co_await repository->verses(bookId, chapter);
    if (!self || indexIn(verses, verse) < 0)
        co_return false;
    // Done only once the target is known to exist, so a refused reference does not hold the
    // heading.
    if (positionBelowHeading)
        m_heading.holdVisible();
    co_return co_await loadVerse(*book, chapter, verse, std::move(chapters), std::move(verses), recordDestination,
                                 updateHistory);
}

// Fetches what can fail first, the words and their notes, and then changes the members in one run
// without an await, so no other code sees half of the old verse and half of the new. Errors from
// the repository pass to the caller; a notes error is handled here.
QCoro::Task<bool> VerseScreenState::loadVerse(Book book, int chapter, int verse, std::vector<int> chapters,
                                              std::vector<int> verses, bool recordDestination, bool updateHistory)
{
    QPointer<VerseScreenState> self(this);
    auto repository = m_repository;
    auto words = co_await repository->verseWords(book.bookId, chapter, verse);
    if (!self)
        co_return false;
    if (!chapterView())
        requestVocabulary();
    QHash<int64_t, QString> notes;
    try {
        notes = m_userDb.notesForWords(wordIds(words));
    } catch (const std::exception& e) {
        fail("Reading the word notes", e);
        co_return false;
    }
    // Set before the text changes, so that scrolling caused by the new text is not read as the
    // reader moving to another verse.
    if (chapterView())
        suppressScrollFollowBriefly();
    m_failed = false;
    m_bookId = book.bookId;
    m_chapter = chapter;
    m_verse = verse;
    m_chapters = std::move(chapters);
    m_verses = std::move(verses);
    m_verseWords = std::move(words);
    // The chapter's words and notes are dropped even when the new verse is in the same chapter;
    // m_loadedChapter is reset to match, so nothing takes the empty groups for a loaded chapter.
    m_groups.clear();
    m_verseNotes = std::move(notes);
    m_chapterNotes.clear();
    m_heading.showAgain();
    m_loadedChapter.reset();
    m_chapterLoading = false;
    m_chapterLoads.begin();   // a chapter load still on its way is for the verse before this one
    // The lookup and the selected word belong to the verse being left.
    m_lookup.reset();
    m_selected.reset();
    ++m_textRevision;
    // Comes after the last member is set, because listeners read the state during this call. The
    // verseLoaded signal and the history entry follow once they have been told.
    notifyListeners();
    emit verseLoaded(verse);
    if (updateHistory)
        recordVerse(recordDestination);
    co_return true;
}

// ---- steps ----

QCoro::Task<bool> VerseScreenState::navigateVerse(int step)
{
    const auto book = m_bookId ? bookById(*m_bookId) : std::nullopt;
    if (!book || !m_chapter || !m_verse)
        co_return false;
    QPointer<VerseScreenState> self(this);
    auto repository = m_repository;
    // Chapter, verse and list are copied before the await, as another load may change the members
    // in the meantime.
    const int chapter = *m_chapter;
    const int current = *m_verse;
    std::vector<int> verses = m_verses;
    try {
        if (verses.empty())
            verses = co_await repository->verses(book->bookId, chapter);
        if (!self)
            co_return false;
        const int i = indexIn(verses, current);
        // With verses 1, 2, 3 and the reader at 3, a step of 1 gives position 3, which is not
        // below the size of 3, so the step goes on to enterChapter. At verse 1 a step of -1 gives
        // -1 and does the same.
        if (i >= 0 && i + step >= 0 && i + step < int(verses.size())) {
            const int target = verses[size_t(i + step)];
            // In the chapter view a verse already loaded is just selected, which keeps the
            // chapter's words; the full load below would drop them.
            if (chapterView() && selectLoadedChapterVerse(target, true))
                co_return true;
            co_await loadVerse(*book, chapter, target, m_chapters, std::move(verses));
            co_return true;
        }
        co_return co_await enterChapter(*book, chapter, m_chapters, step);
    } catch (const std::exception& e) {
        qCWarning(lcRead, "Reader verse step failed: %s", e.what());
        co_return false;
    }
}

QCoro::Task<bool> VerseScreenState::navigateAdjacentChapter(int step)
{
    const auto book = m_bookId ? bookById(*m_bookId) : std::nullopt;
    if (!book || !m_chapter)
        co_return false;
    try {
        // The await stays inside the try, so an error from the repository ends here as a false
        // result.
        co_return co_await enterChapter(*book, *m_chapter, m_chapters, step);
    } catch (const std::exception& e) {
        qCWarning(lcRead, "Reader chapter step failed: %s", e.what());
        co_return false;
    }
}

// Enters the chapter `step` away from `chapter` (its first verse going forwards, its last going
// backwards), else walks on into the neighbouring books.
QCoro::Task<bool> VerseScreenState::enterChapter(Book book, int chapter, std::vector<int> chapters, int step)
{
    QPointer<VerseScreenState> self(this);
    auto repository = m_repository;
    if (chapters.empty())
        chapters = co_await repository->chapters(book.bookId);
    if (!self)
        co_return false;
    const int c = indexIn(chapters, chapter);
    // In a book of 50 chapters the last is at position 49; a step of 1 gives 50, fails the test
    // and goes on to walkBooks. So does a chapter missing from the list, whose position is -1.
    if (c >= 0 && c + step >= 0 && c + step < int(chapters.size())) {
        const int next = chapters[size_t(c + step)];
        auto verses = co_await repository->verses(book.bookId, next);
        if (!self || verses.empty())
            co_return false;
        const int verse = step > 0 ? verses.front() : verses.back();
        co_return co_await loadVerse(book, next, verse, std::move(chapters), std::move(verses));
    }
    co_return co_await walkBooks(book.bookId, step);
}

// Looks for the nearest book in the direction of the step that has verses, passing over books
// without chapters or whose entry chapter is empty. At either end of the list it returns false and
// the present verse stays.
QCoro::Task<bool> VerseScreenState::walkBooks(int fromBookId, int step)
{
    QPointer<VerseScreenState> self(this);
    auto repository = m_repository;
    int index = -1;
    for (size_t i = 0; i < m_books.size(); ++i)
        if (m_books[i].bookId == fromBookId)
            index = int(i);
    if (index < 0)
        co_return false;
    // Walks over a copy, since m_books may be replaced by a new start-up during one of the awaits.
    const std::vector<Book> books = m_books;
    // From position 4 with a step of -1 it tries 3, 2, 1 and 0. The step must not be 0, or a book
    // without verses would be tried again without end.
    for (int i = index + step; i >= 0 && i < int(books.size()); i += step) {
        const Book book = books[size_t(i)];
        auto chapters = co_await repository->chapters(book.bookId);
        if (!self)
            co_return false;
        if (chapters.empty())
            continue;
        const int chapter = step > 0 ? chapters.front() : chapters.back();
        auto verses = co_await repository->verses(book.bookId, chapter);
        if (!self)
            co_return false;
        if (verses.empty())
            continue;
        const int verse = step > 0 ? verses.front() : verses.back();
        co_return co_await loadVerse(book, chapter, verse, std::move(chapters), std::move(verses));
    }
    co_return false;
}

// ---- history ----

void VerseScreenState::recordVerse(bool destination)
{
    const auto book = m_bookId ? bookById(*m_bookId) : std::nullopt;
    if (!book || !m_chapter || !m_verse)
        return;
    const ReaderLocation location{book->bookId, book->nameEn, *m_chapter, *m_verse};
    if (destination)
        m_history.visit(location);
    else
        m_history.read(location);
    notifyListeners();
    // The writer receives the history as it stands after this entry, together with the location
    // itself.
    m_writer->schedule(m_history, location);
}

// Goes to a stop already in the history. The verse is loaded without recording it, and only a
// successful load moves the cursor, so a failed one leaves the history as it was.
QCoro::Task<> VerseScreenState::navigateToHistoryCursor(int64_t stopId)
{
    const ReaderHistoryStop* stop = m_history.stop(stopId);
    if (!stop)
        co_return;
    QPointer<VerseScreenState> self(this);
    // Copied because stop points into m_history, which may change while the verse loads.
    const ReaderLocation position = stop->position;
    bool loaded = false;
    try {
        loaded = co_await loadVerseTarget(position.bookId, position.chapter, position.verse, false, false, false);
    } catch (const std::exception& e) {
        qCWarning(lcRead, "Reader history step failed: %s", e.what());
    }
    if (!self || !loaded)
        co_return;
    m_history.select(stopId);
    notifyListeners();
    m_writer->schedule(m_history, position);
}

QCoro::Task<> VerseScreenState::navigateHistory(int direction)
{
    // A positive direction means back and any other means forward. Without a target on that side
    // nothing happens.
    const ReaderHistoryStop* target = direction > 0 ? m_history.backTarget() : m_history.forwardTarget();
    if (target)
        co_await navigateToHistoryCursor(target->id);
}

} // namespace zyv

#include "moc_verse_screen_state.cpp"
