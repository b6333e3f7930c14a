#pragma once

#include "ui/route_observer.h"
#include "features/read/history/history_navigation_button.h"
#include "features/read/history/reader_history.h"
#include "features/read/pane/info_pane.h"
#include "models/book.h"
#include "models/lexicon_entry.h"
#include "shared/widgets/content_action_target.h"
#include "models/verse_word.h"
#include "widgets/reader_word_presentation.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace zyv {

class BibleRepository;
class ChapterReadingView;
class DisplaySettings;
class EdgeScrollAccumulator;
class HeadingVisibilityTracker;
class LoadingMessage;
class ActivePericopeHeading;
class InfoPane;
class PericopeHeadingRepository;
class ReaderTopBar;
class VerseAudioButton;
class VerseAudioController;
struct PericopeHeading;
class ReaderVocabulary;
class ServiceContainer;
class SingleVerseReadingView;
class UserDatabase;
struct ReadingBlock;

// "GEN 1:1", with the English numbering after it where it differs: " (51)" for an English 51:00.
// "Select verse" without a book, chapter and verse.
QString readerReferenceText(const Book* book, std::optional<int> chapter, std::optional<int> verse,
                            const std::vector<VerseWord>& words);

// The Read screen: one book, chapter and verse of the corpus word by word, one verse at a time or
// the whole chapter, with verse, chapter and book steps, a branching history kept in the
// preferences, and word selection. The state lives here; the views only draw it.
class VerseScreen : public QWidget, public RouteAware {
    Q_OBJECT
public:
    static constexpr int kSyncDebounceMs = 90;
    static constexpr int kSyncSuppressMs = 1200;
    static constexpr int kNearScrollAttempts = 72;

    // `initialReference` holds a VerseReference, a BibleWordReference or nothing.
    VerseScreen(ServiceContainer& services, QVariant initialReference, QWidget* parent = nullptr);
    ~VerseScreen() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }

    // ---- state, as the rows, the pane and tests read it ----
    const std::vector<Book>& books() const { return m_books; }
    const Book* currentBook() const;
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
    void setPaneMode(std::optional<ReaderPaneMode> mode);
    const ReaderNavigationHistory& history() const { return m_history; }
    bool chapterView() const;
    bool chapterWordsLoading() const { return m_chapterLoading; }
    std::optional<int> pendingChapterVerse() const { return m_pendingVerse; }
    bool headingVisible() const;
    bool isStarted() const { return m_started; }
    bool hasFailed() const { return m_failed; }
    std::shared_ptr<const ReaderVocabulary> vocabulary() const { return m_vocabulary; }

    QString referenceText() const;
    std::optional<VerseReference> currentVerseReference() const;
    std::vector<ReadingBlock> readingBlocks() const;
    std::optional<ContentActionTarget> currentVerseActionTarget() const;
    // The verse menu's entries for the chapter's text: the English chapter.
    std::vector<ContentActionMenuEntry> chapterTextActions(int verse) const;
    ReaderWordPresentation presentation() const;

    // Pane context: the words the pane talks about and their English, corpus notes and resources.
    std::vector<VerseWord> paneContextWords() const;
    QString english() const;
    QString notes() const;
    QString resourceNotes() const;
    std::optional<QString> userNoteForWord(const VerseWord& word) const;

    ReaderTopBar* topBar() const { return m_topBar; }
    ActivePericopeHeading* headingBar() const { return m_headingBar; }
    // Closed (no height) while the settings or the chapter view's scrolling hide the headings.
    QWidget* headingArea() const { return m_headingArea; }
    InfoPane* infoPane() const { return m_pane; }
    VerseAudioController* audio() const { return m_audio; }
    VerseAudioButton* audioButton() const { return m_audioButton; }
    // The pane's stored height (its drag handle's last answer), before the size rule.
    double storedPaneHeight() const { return m_paneHeight; }
    SingleVerseReadingView* singleVerseView() const { return m_singleView; }
    ChapterReadingView* chapterReadingView() const { return m_chapterView; }
    // The message shown in place of the text ("Unable to load verse text."), or empty.
    QString shownMessage() const;

    // ---- loading and navigation; each returns whether it moved ----
    QCoro::Task<bool> loadVerseTarget(int bookId, int chapter, int verse, bool positionBelowHeading = false,
                                      bool recordDestination = false, bool updateHistory = true);
    QCoro::Task<bool> navigateVerse(int step);
    QCoro::Task<bool> navigateAdjacentChapter(int step);
    QCoro::Task<> navigateAdjacentChapterFromEdge(int step);
    QCoro::Task<> navigateToHistoryCursor(int64_t stopId);
    QCoro::Task<> navigateHistory(int direction);
    QCoro::Task<> openHistory();
    // The reference picker; a chosen verse is a new history destination.
    QCoro::Task<> openReferencePicker();
    // The section heading sheet on `heading`'s book; a chosen heading is a new history destination.
    QCoro::Task<> openPericopeHeadingPicker(PericopeHeading heading);
    void openLexicon();
    // The reader menu's sheets and pages.
    void showVerseActions();
    void openFontSizeSheet();
    void openSettings();
    // The texts the verse actions sheet copies: "Gen 1:1 <original>" and "Gen 1:1 <English>", empty
    // without a current verse or without such text.
    QString qvlVerseCopyText() const;
    QString webVerseCopyText() const;
    // Reloads what failed: the chapter's words, the verse, or start-up.
    void retry();

    // ---- selection and notes ----
    QCoro::Task<> selectWord(VerseWord word, bool activate = false);
    QCoro::Task<> selectWordNote(VerseWord word);
    void selectCurrentVerseEnglish();
    QCoro::Task<> selectChapterVerseEnglish(int verse);
    bool selectLoadedChapterVerse(int verse, bool scroll);
    // Stores (or, blank, deletes) the selected word's note; false when nothing was saved.
    bool saveSelectedWordNote(const QString& text);
    void closePane();

    // ---- chapter view scrolling ----
    void scheduleChapterScrollSync();
    void syncCurrentVerseToTopVisibleChapterVerse();
    void suppressChapterScrollSyncBriefly();
    bool chapterScrollSyncSuppressed() const;
    // A user scroll of `delta` (positive downwards) as the reading area saw it.
    void handleUserScroll(double delta);
    void handleOverscroll(double amount);
    void handleVerticalDragEnd(double velocityY);
    void handleHorizontalDragEnd(double velocityX);

    // RouteAware
    void didPushNext() override;
    void didPopNext() override { m_covered = false; }

signals:
    // Any change of what the screen shows (one per rebuild).
    void stateChanged();
    // Start-up has loaded its verse, or found none.
    void started();
    // The first frame that showed words was painted.
    void firstWordsPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> loadBooks(QPointer<VerseScreen> self);
    QCoro::Task<> loadHistory();
    QCoro::Task<> loadStartupVerse();
    QCoro::Task<bool> loadVerse(Book book, int chapter, int verse, std::vector<int> chapters, std::vector<int> verses,
                                bool recordDestination = false, bool updateHistory = true);
    QCoro::Task<bool> enterChapter(Book book, int chapter, std::vector<int> chapters, int step);
    QCoro::Task<bool> walkBooks(int fromBookId, int step);
    static QCoro::Task<> loadChapterWords(QPointer<VerseScreen> self, int bookId, int chapter);
    static QCoro::Task<> lookUp(QPointer<VerseScreen> self, int64_t wordId, QString key);
    QCoro::Task<> activateChapterVerseForWord(VerseWord word);

    std::optional<Book> bookById(int id) const;
    void recordVerse(bool destination);
    void persistNavigation(const ReaderLocation& location);
    void ensureChapterWordsLoaded();
    void scrollToPendingChapterVerse();
    void scrollNearPendingChapterVerse(int verse);
    void afterNextFrame(std::function<void(VerseScreen&)> step);
    void accumulateEdgeScroll(int direction, double magnitude);
    void holdHeadingVisible();
    void showHeading();
    void scrollSingleVerseToTop();
    QHash<int64_t, QString> notesOfGroup(const ChapterVerseWords& group) const;
    void showFailure(const char* what, const std::exception& error);
    void subscribeToRoute();
    void rebuild();
    void applyToViews();
    void buildActions();
    // The heading bar above the text, the pane under it and the verse audio.
    void buildCompanions(QVBoxLayout* column);
    void applyCompanions();
    void setHeadingAreaOpen(bool open);

    ServiceContainer& m_services;
    std::shared_ptr<BibleRepository> m_repository;
    UserDatabase* m_userDb = nullptr;
    DisplaySettings* m_settings = nullptr;
    std::unique_ptr<ReaderHistoryWriter> m_writer;
    QVariant m_initial;
    bool m_active = false;
    bool m_started = false;
    bool m_failed = false;
    bool m_covered = false;
    bool m_subscribed = false;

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
    ReaderNavigationHistory m_history;

    // Chapter view.
    bool m_chapterLoading = false;
    QString m_loadedChapterKey;
    int64_t m_chapterGeneration = 0;
    bool m_chapterCheckArranged = false;
    std::optional<int> m_pendingVerse;
    int m_nearScrollAttempts = 0;
    QTimer m_syncTimer;
    QDeadlineTimer m_syncSuppressedUntil;
    bool m_edgeRunning = false;
    EdgeScrollAccumulator* m_edge = nullptr;
    std::unique_ptr<HeadingVisibilityTracker> m_heading;

    // What the views were last given, so a rebuild hands over only what changed.
    int64_t m_contentRevision = 0;
    int64_t m_appliedRevision = -1;
    bool m_appliedChapterMode = false;
    bool m_firstFrameReported = false;

    ReaderTopBar* m_topBar = nullptr;
    std::unique_ptr<PericopeHeadingRepository> m_headingRepository;
    ActivePericopeHeading* m_headingBar = nullptr;
    QWidget* m_headingArea = nullptr;
    bool m_headingAreaOpen = true;
    InfoPane* m_pane = nullptr;
    QWidget* m_body = nullptr;
    double m_paneHeight = 220;
    VerseAudioController* m_audio = nullptr;
    VerseAudioButton* m_audioButton = nullptr;
    std::optional<std::tuple<int, int, int>> m_audioVerse;   // the verse the auto-scroll was planned on
    QStackedWidget* m_stack = nullptr;
    LoadingMessage* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    SingleVerseReadingView* m_singleView = nullptr;
    ChapterReadingView* m_chapterView = nullptr;
};

} // namespace zyv
