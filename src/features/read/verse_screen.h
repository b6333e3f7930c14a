#pragma once

#include "features/read/history/history_navigation_button.h"
#include "features/read/pane/info_pane.h"
#include "features/read/verse_screen_state.h"
#include "shared/widgets/content_action_target.h"
#include "ui/route_observer.h"
#include "widgets/reader_word_presentation.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace zyv {

class ActivePericopeHeading;
class BibleRepository;
class ChapterReadingView;
class DisplaySettings;
class EdgeScrollAccumulator;
class InfoPane;
class LoadingMessage;
class PericopeHeadingRepository;
class ReaderTopBar;
class ReaderVocabulary;
class ServiceContainer;
class SingleVerseReadingView;
class VerseAudioButton;
class VerseAudioController;
struct PericopeHeading;
struct ReadingBlock;

// The Read screen: one book, chapter and verse of the corpus word by word, one verse at a time or
// the whole chapter, with verse, chapter and book steps, a branching history kept in the
// preferences, and word selection. What it knows is its VerseScreenState; the screen and its views
// draw from it, and keep only where they scroll and what they were last given.
class VerseScreen : public QWidget, public RouteAware {
    Q_OBJECT
public:
    static constexpr int kSyncDebounceMs = 90;
    static constexpr int kSyncSuppressMs = VerseScreenState::kScrollFollowSuppressMs;
    static constexpr int kNearScrollAttempts = 72;

    // `initialReference` holds a VerseReference, a BibleWordReference or nothing.
    VerseScreen(ServiceContainer& services, QVariant initialReference, QWidget* parent = nullptr);
    ~VerseScreen() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }

    // ---- state, as the rows, the pane and tests read it ----
    VerseScreenState& state() { return *m_state; }
    const VerseScreenState& state() const { return *m_state; }
    const std::vector<Book>& books() const { return m_state->books(); }
    const Book* currentBook() const { return m_state->currentBook(); }
    std::optional<int> currentChapter() const { return m_state->currentChapter(); }
    std::optional<int> currentVerse() const { return m_state->currentVerse(); }
    const std::vector<int>& chapters() const { return m_state->chapters(); }
    const std::vector<int>& verses() const { return m_state->verses(); }
    const std::vector<VerseWord>& verseWords() const { return m_state->verseWords(); }
    const std::vector<ChapterVerseWords>& chapterGroups() const { return m_state->chapterGroups(); }
    const QHash<int64_t, QString>& verseNotes() const { return m_state->verseNotes(); }
    const QHash<int64_t, QString>& chapterNotes() const { return m_state->chapterNotes(); }
    const std::optional<VerseWord>& selectedWord() const { return m_state->selectedWord(); }
    std::optional<int64_t> wordToActivate() const { return m_state->wordToActivate(); }
    const std::optional<LexiconLookup>& lexiconLookup() const { return m_state->lexiconLookup(); }
    // The selected word's entry is still being looked up.
    bool lexiconLookupPending() const { return m_state->lexiconLookupPending(); }
    std::optional<ReaderPaneMode> paneMode() const { return m_state->paneMode(); }
    void setPaneMode(std::optional<ReaderPaneMode> mode) { m_state->setPaneMode(mode); }
    const ReaderNavigationHistory& history() const { return m_state->history(); }
    bool chapterView() const { return m_state->chapterView(); }
    bool chapterWordsLoading() const { return m_state->chapterWordsLoading(); }
    std::optional<int> pendingChapterVerse() const { return m_pendingVerse; }
    bool headingVisible() const { return m_state->headingVisible(); }
    bool isStarted() const { return m_state->isStarted(); }
    bool hasFailed() const { return m_state->hasFailed(); }
    std::shared_ptr<const ReaderVocabulary> vocabulary() const { return m_state->vocabulary(); }

    QString referenceText() const { return m_state->referenceText(); }
    std::optional<VerseReference> currentVerseReference() const { return m_state->currentVerseReference(); }
    std::vector<ReadingBlock> readingBlocks() const;
    std::optional<ContentActionTarget> currentVerseActionTarget() const;
    // The verse menu's entries for the chapter's text: the English chapter.
    std::vector<ContentActionMenuEntry> chapterTextActions(int verse) const;
    ReaderWordPresentation presentation() const;

    // Pane context: the words the pane talks about and their English, corpus notes and resources.
    std::vector<VerseWord> paneContextWords() const { return m_state->paneContextWords(); }
    QString english() const { return m_state->english(); }
    QString notes() const { return m_state->notes(); }
    QString resourceNotes() const { return m_state->resourceNotes(); }
    std::optional<QString> userNoteForWord(const VerseWord& word) const { return m_state->userNoteForWord(word); }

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
                                      bool recordDestination = false, bool updateHistory = true)
    {
        return m_state->loadVerseTarget(bookId, chapter, verse, positionBelowHeading, recordDestination,
                                        updateHistory);
    }
    QCoro::Task<bool> navigateVerse(int step) { return m_state->navigateVerse(step); }
    QCoro::Task<bool> navigateAdjacentChapter(int step) { return m_state->navigateAdjacentChapter(step); }
    QCoro::Task<> navigateAdjacentChapterFromEdge(int step);
    QCoro::Task<> navigateToHistoryCursor(int64_t stopId) { return m_state->navigateToHistoryCursor(stopId); }
    QCoro::Task<> navigateHistory(int direction) { return m_state->navigateHistory(direction); }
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
    void retry() { m_state->retry(); }

    // ---- selection and notes ----
    QCoro::Task<> selectWord(VerseWord word, bool activate = false)
    {
        return m_state->selectWord(std::move(word), activate);
    }
    QCoro::Task<> selectWordNote(VerseWord word) { return m_state->selectWordNote(std::move(word)); }
    void selectCurrentVerseEnglish() { m_state->selectCurrentVerseEnglish(); }
    QCoro::Task<> selectChapterVerseEnglish(int verse);
    bool selectLoadedChapterVerse(int verse, bool scroll) { return m_state->selectLoadedChapterVerse(verse, scroll); }
    // Stores (or, blank, deletes) the selected word's note; false when nothing was saved.
    bool saveSelectedWordNote(const QString& text);
    void closePane() { m_state->closePane(); }

    // ---- chapter view scrolling ----
    void scheduleChapterScrollSync();
    void syncCurrentVerseToTopVisibleChapterVerse();
    void suppressChapterScrollSyncBriefly() { m_state->suppressScrollFollowBriefly(); }
    bool chapterScrollSyncSuppressed() const { return m_state->scrollFollowSuppressed(); }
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
    void hideEvent(QHideEvent* event) override;

private:
    // The state's changes redraw the screen; its loads tell the views where to scroll.
    void connectState();
    void ensureChapterWordsLoaded();
    void scrollToPendingChapterVerse();
    void scrollNearPendingChapterVerse(int verse);
    void afterNextFrame(std::function<void(VerseScreen&)> step);
    void accumulateEdgeScroll(int direction, double magnitude);
    void scrollSingleVerseToTop();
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
    DisplaySettings* m_settings = nullptr;
    std::unique_ptr<VerseScreenState> m_state;
    bool m_active = false;
    bool m_covered = false;
    bool m_subscribed = false;

    // Chapter view.
    bool m_chapterCheckArranged = false;
    std::optional<int> m_pendingVerse;
    int m_nearScrollAttempts = 0;
    QTimer m_syncTimer;
    bool m_edgeRunning = false;
    EdgeScrollAccumulator* m_edge = nullptr;

    // What the views were last given, so a rebuild hands over only what changed: the state's text
    // and the settings each move a revision.
    int64_t m_settingsRevision = 0;
    std::pair<int64_t, int64_t> m_appliedRevision{-1, -1};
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
