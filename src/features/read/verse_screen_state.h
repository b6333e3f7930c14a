#pragma once

#include "platform/async/superseding_requests.h"
#include "features/read/history/reader_history.h"
#include "features/read/pane/reader_pane_mode.h"
#include "features/read/view/reading_scroll.h"
#include "models/book.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

class BibleRepository;
class DisplaySettings;
class ReaderVocabulary;
class UserDatabase;

// "GEN 1:1", with the English numbering after it where it differs ("Gen 32:1 (31:55)"), and
// " (title)" for a psalm's title, which English numbers as verse 0 ("51:0").
// "Select verse" without a book, chapter and verse.
QString readerReferenceText(const Book* book, std::optional<int> chapter, std::optional<int> verse,
                            const std::vector<VerseWord>& words);

// What the Read screen knows, apart from its widgets: the book, chapter and verse with their words
// and the learner's notes, the selected word and its lexicon entry, the pane's tab, the branching
// history kept in the preferences, and the loads on their way. Every change is one `changed`; the
// screen draws from it and calls its operations. The signals after a change tell the screen where
// its views should scroll.
class VerseScreenState : public ChangeNotifier {
    Q_OBJECT
public:
    // How long a verse the code moved to keeps the chapter view's scroll position from choosing another.
    static constexpr int kScrollFollowSuppressMs = 1200;

    // `settings` may be null (then the chapter view is shown). `initialReference` holds a
    // VerseReference, a BibleWordReference or nothing.
    VerseScreenState(std::shared_ptr<BibleRepository> repository, UserDatabase& userDb,
                     const DisplaySettings* settings, QVariant initialReference, QObject* parent = nullptr);
    ~VerseScreenState() override;

    // ---- what is shown ----
    const std::vector<Book>& books() const { return m_books; }
    const Book* currentBook() const;
    std::optional<int> currentBookId() const { return m_bookId; }
    std::optional<int> currentChapter() const { return m_chapter; }
    std::optional<int> currentVerse() const { return m_verse; }
    const std::vector<int>& chapters() const { return m_chapters; }
    const std::vector<int>& verses() const { return m_verses; }
    const std::vector<VerseWord>& verseWords() const { return m_verseWords; }
    const std::vector<ChapterVerseWords>& chapterGroups() const { return m_groups; }
    const QHash<int64_t, QString>& verseNotes() const { return m_verseNotes; }
    const QHash<int64_t, QString>& chapterNotes() const { return m_chapterNotes; }
    const std::optional<VerseWord>& selectedWord() const { return m_selected; }
    std::optional<int64_t> wordToActivate() const { return m_wordToActivate; }
    const std::optional<LexiconLookup>& lexiconLookup() const { return m_lookup; }
    // The selected word's entry is still being looked up.
    bool lexiconLookupPending() const { return m_lookupPending && m_selected.has_value(); }
    std::optional<ReaderPaneMode> paneMode() const { return m_paneMode; }
    const ReaderNavigationHistory& history() const { return m_history; }
    std::shared_ptr<const ReaderVocabulary> vocabulary() const { return m_vocabulary; }
    bool chapterView() const;
    bool chapterWordsLoading() const { return m_chapterLoading; }
    // The current chapter's words are neither there nor on their way, and nothing failed.
    bool chapterWordsWanted() const;
    bool headingVisible() const { return m_heading.visible(); }
    bool isStarted() const { return m_started; }
    bool hasFailed() const { return m_failed; }
    // Moves whenever the words or the notes change, so that a view knows to take them again.
    int64_t textRevision() const { return m_textRevision; }

    QString referenceText() const;
    std::optional<VerseReference> currentVerseReference() const;
    // Pane context: the words the pane talks about and their English, corpus notes and resources.
    std::vector<VerseWord> paneContextWords() const;
    QString english() const;
    QString notes() const;
    QString resourceNotes() const;
    std::optional<QString> userNoteForWord(const VerseWord& word) const;

    // ---- start-up and loads; each navigation returns whether it moved ----
    // Loads the books, the history and the first verse (`started` follows).
    void start();
    // Starts the vocabulary's load, once. The state asks for it with the first words it shows (the
    // verse's, or the chapter's in chapter view); the screen, when it first paints words. The corpus
    // answers one query at a time, and the vocabulary's is long: asked for at start-up, it held up
    // the first chapter's words behind it.
    void requestVocabulary();
    // Reloads what failed: the chapter's words, the verse, or start-up.
    void retry();
    QCoro::Task<bool> loadVerseTarget(int bookId, int chapter, int verse, bool positionBelowHeading = false,
                                      bool recordDestination = false, bool updateHistory = true);
    // `chapters` and `verses` are the lists of the book and of the chapter, already read.
    QCoro::Task<bool> loadVerse(Book book, int chapter, int verse, std::vector<int> chapters, std::vector<int> verses,
                                bool recordDestination = false, bool updateHistory = true);
    QCoro::Task<bool> navigateVerse(int step);
    QCoro::Task<bool> navigateAdjacentChapter(int step);
    QCoro::Task<> navigateToHistoryCursor(int64_t stopId);
    QCoro::Task<> navigateHistory(int direction);
    // The current chapter's words for the chapter view; a verse load started meanwhile drops them.
    QCoro::Task<> loadChapterWords();

    // ---- selection and notes ----
    QCoro::Task<> selectWord(VerseWord word, bool activate = false);
    QCoro::Task<> selectWordNote(VerseWord word);
    void selectCurrentVerseEnglish();
    void selectChapterVerseEnglish(int verse);
    // Makes a verse of the loaded chapter current; `scroll` asks for it to be scrolled to.
    bool selectLoadedChapterVerse(int verse, bool scroll);
    // The chapter view's scroll position chose `verse`: only the current verse moves, the
    // selection and the pane stay.
    bool followChapterVerse(int verse);
    void setPaneMode(std::optional<ReaderPaneMode> mode);
    void closePane();
    // The views finished revealing the word to activate.
    void wordRevealed(int64_t wordId);
    // Stores (or, blank, deletes) the selected word's note; false without a selected word. A failed
    // write throws and leaves the notes as they were.
    bool saveSelectedWordNote(const QString& text);

    // ---- chapter view scrolling ----
    void suppressScrollFollowBriefly();
    bool scrollFollowSuppressed() const;
    // A user scroll of `delta` (positive downwards) in the chapter view, for the heading's visibility.
    void headingScrolled(double delta);

signals:
    // Start-up has loaded its verse, or found none.
    void started();
    // A verse came from the corpus: the views start at it.
    void verseLoaded(int verse);
    // A verse step inside the loaded chapter: the chapter view scrolls to it.
    void scrollToVerseRequested(int verse);
    // The chapter's words arrived.
    void chapterWordsLoaded();

private:
    QCoro::Task<> loadBooks();
    void loadHistory();
    QCoro::Task<> loadStartupVerse();
    QCoro::Task<> loadVocabulary();
    QCoro::Task<bool> enterChapter(Book book, int chapter, std::vector<int> chapters, int step);
    QCoro::Task<bool> walkBooks(int fromBookId, int step);
    QCoro::Task<> lookUp(int64_t wordId, QString key);
    void activateChapterVerseForWord(const VerseWord& word);
    std::optional<Book> bookById(int id) const;
    bool showLoadedVerse(int verse, bool keepSelection);
    void recordVerse(bool destination);
    void fail(const char* what, const std::exception& error);

    std::shared_ptr<BibleRepository> m_repository;
    UserDatabase& m_userDb;
    const DisplaySettings* m_settings;
    QVariant m_initial;
    std::unique_ptr<ReaderHistoryWriter> m_writer;
    bool m_started = false;
    bool m_failed = false;

    std::vector<Book> m_books;
    std::vector<int> m_chapters;
    std::vector<int> m_verses;
    std::vector<VerseWord> m_verseWords;
    std::vector<ChapterVerseWords> m_groups;
    QHash<int64_t, QString> m_verseNotes;
    QHash<int64_t, QString> m_chapterNotes;
    std::optional<int> m_bookId;
    std::optional<int> m_chapter;
    std::optional<int> m_verse;
    std::optional<VerseWord> m_selected;
    std::optional<int64_t> m_wordToActivate;
    std::optional<LexiconLookup> m_lookup;
    bool m_lookupPending = false;
    std::optional<ReaderPaneMode> m_paneMode;
    std::shared_ptr<const ReaderVocabulary> m_vocabulary;
    bool m_vocabularyRequested = false;
    ReaderNavigationHistory m_history;
    int64_t m_textRevision = 0;

    // Chapter view.
    bool m_chapterLoading = false;
    std::optional<std::pair<int, int>> m_loadedChapter;   // book and chapter of `m_groups`
    SupersedingRequests m_chapterLoads;
    QDeadlineTimer m_scrollFollowSuppressedUntil;
    HeadingVisibilityTracker m_heading;
};

} // namespace zyv
