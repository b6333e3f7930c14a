/*
 * Assembles the reader page and keeps its widgets in step with a VerseScreenState, which owns the
 * position, the texts, the selection and the history. User input goes from the views and the top
 * bar to the state; the state's signals come back either as a rebuild, which redraws from the
 * state, or as a scroll step put off to a later turn of the event loop. Revision counters let a
 * rebuild skip handing over text the views already have. Showing, hiding and route changes drive
 * the keep-awake flag and pause the audio.
 */
#include "features/read/verse_screen.h"

#include "ui/navigator.h"
#include "ui/service_container.h"
#include "core/links/app_link.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "core/user_data/user_database.h"
#include "data/app_database.h"
#include "data/bible_repository.h"
#include "features/read/audio/verse_audio_button.h"
#include "features/read/audio/verse_audio_controller.h"
#include "core/pericope/pericope_headings.h"
#include "features/read/pane/info_pane.h"
#include "features/read/reader_text_size_sheet.h"
#include "features/read/reader_top_bar.h"
#include "features/read/verse_actions_sheet.h"
#include "features/read/view/chapter_reading_view.h"
#include "features/read/view/reading_blocks.h"
#include "features/read/view/reading_scroll.h"
#include "features/read/view/single_verse_reading_view.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "settings/screen_awake_service.h"
#include "settings/settings_section.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/page_arrow_navigation.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace zyv {

// The order matters: the views exist before their actions are wired, the state's signals are
// connected before it starts, and one rebuild runs before the start so the page has something to
// show while loading. DisplaySettings is optional and stays null when it is not registered, so its
// users here must cope with that.
VerseScreen::VerseScreen(ServiceContainer& services, QVariant initialReference, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("verseScreen"));
    m_repository = m_services.getShared<BibleRepository>();
    m_settings = m_services.isRegistered<DisplaySettings>() ? &m_services.get<DisplaySettings>() : nullptr;
    m_state = std::make_unique<VerseScreenState>(m_repository, m_services.get<UserDatabase>(), m_settings,
                                                 std::move(initialReference));
    m_edge = new EdgeScrollAccumulator(this);

    auto* body = new QWidget;
    m_body = body;
    body->setObjectName(QStringLiteral("readerBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new ReaderTopBar(m_settings);
    column->addWidget(m_topBar);

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("readerStack"));
    m_loading = new LoadingMessage(QStringLiteral("Loading verse text..."));
    m_failure = new QWidget;
    m_failure->setObjectName(QStringLiteral("readerFailure"));
    {
        auto* layout = new QVBoxLayout(m_failure);
        layout->addStretch();
        auto* text = new QLabel(QStringLiteral("Unable to load verse text."));
        text->setObjectName(QStringLiteral("readerFailureText"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        auto* retryButton = new QPushButton(QStringLiteral("Retry"));
        retryButton->setObjectName(QStringLiteral("readerRetry"));
        connect(retryButton, &QPushButton::clicked, this, &VerseScreen::retry);
        layout->addWidget(text);
        layout->addSpacing(8);
        layout->addWidget(retryButton, 0, Qt::AlignCenter);
        layout->addStretch();
    }
    m_singleView = new SingleVerseReadingView(m_settings);
    m_chapterView = new ChapterReadingView(m_settings);
    // Empty until the first verse arrives, so a settings or theme change meanwhile has a row to place.
    m_singleView->setContent(false, std::nullopt, std::nullopt, 1, {}, {});
    // A stacked widget makes the first page added its current one, so the loading message comes
    // first.
    for (QWidget* w : std::initializer_list<QWidget*>{m_loading, m_failure, m_singleView, m_chapterView})
        m_stack->addWidget(w);
    column->addWidget(m_stack, 1);
    buildCompanions(column);
    buildActions();

    // Up and Down step verse by verse, Left and Right chapter by chapter.
    auto* arrows = new PageArrowNavigation(
        body,
        [this](int step) -> QCoro::Task<> {
            // The coroutine takes the screen and the step as parameters, which are kept in its own
            // frame; captures would live in the lambda object, which may be gone after a
            // suspension. It also drops the bool that navigateVerse returns, since the arrows
            // expect a task without a value.
            return [](QPointer<VerseScreen> self, int s) -> QCoro::Task<> {
                if (self)
                    co_await self->navigateVerse(s);
            }(this, step);
        },
        [this](int step) -> QCoro::Task<> { return navigateAdjacentChapterFromEdge(step); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(arrows);

    // Starting a running timer begins its interval again, so a burst of starts less than 90 ms
    // apart ends in one sync.
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(kSyncDebounceMs);
    connect(&m_syncTimer, &QTimer::timeout, this, &VerseScreen::syncCurrentVerseToTopVisibleChapterVerse);
    if (m_settings)
        connect(m_settings, &DisplaySettings::changed, this, [this] {
            // The revision has to move before the rebuild. With text revision 5 and settings
            // revision 2, the views hold {5, 2}; the rebuild then compares {5, 3} and hands the
            // content over again. Without the step it would see no change.
            ++m_settingsRevision;
            rebuild();
        });
    connectState();

    rebuild();
    m_state->start();
}

// Redrawing and scrolling are kept apart: `changed` rebuilds at once, while the scroll steps wait
// for the event loop, so they run after the handlers of the current signal have returned.
void VerseScreen::connectState()
{
    connect(m_state.get(), &VerseScreenState::changed, this, &VerseScreen::rebuild);
    connect(m_state.get(), &VerseScreenState::started, this, &VerseScreen::started);
    connect(m_state.get(), &VerseScreenState::verseLoaded, this, [this](int verse) {
        // The target is kept in a member because the chapter's words may arrive later; the
        // chapterWordsLoaded handler below then scrolls to the same verse. A new load also starts
        // with a fresh count of attempts.
        m_pendingVerse = verse;
        m_nearScrollAttempts = 0;
        // The view mode is read when the step runs, not when it is queued, so a switch in between
        // is respected.
        afterNextFrame([](VerseScreen& screen) {
            if (screen.chapterView())
                screen.scrollToPendingChapterVerse();
            else
                screen.scrollSingleVerseToTop();
        });
    });
    connect(m_state.get(), &VerseScreenState::scrollToVerseRequested, this, [this](int verse) {
        m_pendingVerse = verse;
        afterNextFrame([](VerseScreen& screen) { screen.scrollToPendingChapterVerse(); });
    });
    connect(m_state.get(), &VerseScreenState::chapterWordsLoaded, this, [this] {
        afterNextFrame([](VerseScreen& screen) {
            // The waiting verse is handled first and the sync is scheduled after it, so that
            // following the scroll position comes second to reaching the requested verse.
            screen.scrollToPendingChapterVerse();
            screen.scheduleChapterScrollSync();
        });
    });
}

// The keep-awake flag is cleared here too, because a hide event sent while the QWidget base is
// being destroyed no longer reaches this class's hideEvent. The observer is told to drop this
// object before it goes.
VerseScreen::~VerseScreen()
{
    ScreenAwakeService::setReaderShown(false);
    if (m_subscribed)
        appRouteObserver().unsubscribe(this);
    m_syncTimer.stop();
}

// Acts on the change from active to inactive alone: a second call with false finds m_active
// already false and pauses nothing.
void VerseScreen::setActive(bool active)
{
    // Another section shown: the verse being read stops.
    if (m_active && !active && m_audio)
        spawn(m_audio->pauseReaderAudio(), "reader audio pause");
    m_active = active;
}

// Another route now lies on top of the reader, so the audio is paused; didPopNext clears the
// covered mark but does not resume the audio.
void VerseScreen::didPushNext()
{
    m_covered = true;
    if (m_audio)
        spawn(m_audio->pauseReaderAudio(), "reader audio pause");
}

// Answers from the page the stack is showing, so it agrees with what is on screen; the two text
// views give an empty string.
QString VerseScreen::shownMessage() const
{
    if (m_stack->currentWidget() == m_failure)
        return QStringLiteral("Unable to load verse text.");
    if (m_stack->currentWidget() == m_loading)
        return m_loading->message();
    return {};
}

// Without a current verse the lexicon is still opened, with an empty argument.
void VerseScreen::openLexicon()
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    const auto reference = currentVerseReference();
    spawn(navigator->pushNamed(routes::lexicon,
                               reference ? QVariant::fromValue(*reference) : QVariant()),
          "reader lexicon");
}

// An empty result is a valid answer: the verse actions sheet turns it into a disabled row.
QString VerseScreen::qvlVerseCopyText() const
{
    const Book* book = currentBook();
    if (!book || !currentChapter() || !currentVerse())
        return {};
    // The namespace prefix is needed: inside the class, the member of the same name hides the free
    // function, and the call would not compile.
    return zyv::qvlVerseCopyText(book->abbrev, *currentChapter(), *currentVerse(), verseWords());
}

QString VerseScreen::webVerseCopyText() const
{
    const Book* book = currentBook();
    if (!book || !currentChapter() || !currentVerse())
        return {};
    // The English the pane shows for the verse.
    return zyv::webVerseCopyText(book->abbrev, *currentChapter(), *currentVerse(), paneContextWords());
}

// The link and both texts are worked out now and handed over by value, so the open sheet keeps
// this verse's texts even if the reader moves on.
void VerseScreen::showVerseActions()
{
    const Book* book = currentBook();
    if (!book || !currentChapter() || !currentVerse())
        return;
    spawn(VerseActionsSheet::open(this, buildVerseAppLink(book->abbrev, *currentChapter(), *currentVerse()),
                                  qvlVerseCopyText(), webVerseCopyText()),
          "verse actions");
}

void VerseScreen::openFontSizeSheet() { spawn(ReaderTextSizeSheet::open(this, m_settings), "reader text size"); }

void VerseScreen::openSettings()
{
    if (Navigator* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::settings, QVariant::fromValue(SettingsSection::read)), "reader settings");
}

// Queues `step` with a zero timer, which fires on a later pass of the event loop and does not
// itself wait for a paint. The screen is the timer's context object, so the step is dropped if the
// screen is destroyed first; steps receive the screen as an argument and need no capture of their
// own.
void VerseScreen::afterNextFrame(std::function<void(VerseScreen&)> step)
{
    QTimer::singleShot(0, this, [this, step = std::move(step)] { step(*this); });
}

void VerseScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tried at each show until it succeeds, since the screen may be built before it sits inside a
    // navigator's route.
    subscribeToRoute();
    // "Keep screen on" holds the screen while the reader is what the learner sees.
    ScreenAwakeService::setReaderShown(true);
}

void VerseScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ScreenAwakeService::setReaderShown(false);
}

// Subscribes at most once. The flag is set only after a route was found, so a failed try leaves
// the next show free to try again, and the destructor unsubscribes only what was subscribed.
void VerseScreen::subscribeToRoute()
{
    if (m_subscribed)
        return;
    const Navigator* navigator = Navigator::of(this);
    const Route* route = navigator ? navigator->routeOf(this) : nullptr;
    if (!route)
        return;
    appRouteObserver().subscribe(this, route);
    m_subscribed = true;
}

// ---- drawing ----

void VerseScreen::buildActions()
{
    // Direction 1 goes back in the history and -1 goes forward, the reverse of what the signs
    // might suggest.
    ReaderTopBar::Actions bar;
    bar.back = [this] { spawn(navigateHistory(1), "history back"); };
    bar.forward = [this] { spawn(navigateHistory(-1), "history forward"); };
    bar.selectStop = [this](int64_t id) { spawn(navigateToHistoryCursor(id), "history stop"); };
    bar.lexicon = [this] { openLexicon(); };
    bar.history = [this] { spawn(openHistory(), "history sheet"); };
    bar.verseActions = [this] { showVerseActions(); };
    bar.fontSize = [this] { openFontSizeSheet(); };
    bar.settings = [this] { openSettings(); };
    m_topBar->setActions(std::move(bar));
    connect(m_topBar, &ReaderTopBar::referencePickerRequested, this,
            [this] { spawn(openReferencePicker(), "reference picker"); });

    // Both views get the same set of actions, so a tap means the same in either mode. The word
    // handlers pass on a reference, but selectWord and selectWordNote take the word by value, so
    // their tasks do not depend on the view's object.
    ReadingViewActions actions;
    actions.wordTap = [this](const VerseWord& w) { spawn(selectWord(w), "select word"); };
    actions.noteTap = [this](const VerseWord& w) { spawn(selectWordNote(w), "select word note"); };
    actions.backgroundTap = [this] { selectCurrentVerseEnglish(); };
    actions.verseTap = [this](int verse) { spawn(selectChapterVerseEnglish(verse), "select verse English"); };
    actions.chapterTextActions = [this](int verse) { return chapterTextActions(verse); };
    m_singleView->setActions(actions);
    m_chapterView->setActions(actions);

    connect(m_singleView, &SingleVerseReadingView::userScrolled, this, &VerseScreen::handleUserScroll);
    connect(m_singleView, &SingleVerseReadingView::overscrolled, this, &VerseScreen::handleOverscroll);
    connect(m_singleView, &SingleVerseReadingView::verticalDragEnded, this, &VerseScreen::handleVerticalDragEnd);
    connect(m_singleView, &SingleVerseReadingView::horizontalDragEnded, this, &VerseScreen::handleHorizontalDragEnd);
    connect(m_chapterView, &ChapterReadingView::userScrolled, this, &VerseScreen::handleUserScroll);
    // Connected for the chapter view alone, where a scroll can bring another verse to the top; the
    // single view has one verse to show.
    connect(m_chapterView, &ChapterReadingView::scrollEnded, this, &VerseScreen::scheduleChapterScrollSync);
    connect(m_chapterView, &ChapterReadingView::overscrolled, this, &VerseScreen::handleOverscroll);
    connect(m_chapterView, &ChapterReadingView::verticalDragEnded, this, &VerseScreen::handleVerticalDragEnd);
    connect(m_chapterView, &ChapterReadingView::horizontalDragEnded, this, &VerseScreen::handleHorizontalDragEnd);
    // A scroll area paints its content on its viewport, so the filter that looks for the first
    // painted words has to sit there and not on the view.
    m_singleView->viewport()->installEventFilter(this);
    m_chapterView->viewport()->installEventFilter(this);
}

// Runs on every state or settings change, so it must stay cheap when the text is the same. The
// signal comes last, so listeners find the top bar, the views and the companions already updated.
void VerseScreen::rebuild()
{
    const ReaderNavigationHistory& history = m_state->history();
    std::vector<VerseHistoryTarget> back, forward;
    for (const ReaderHistoryStop* s : history.backStops())
        back.push_back({s->id, *s});
    for (const ReaderHistoryStop* s : history.forwardStops())
        forward.push_back({s->id, *s});
    m_topBar->setState(referenceText(), history.backTarget() != nullptr, history.forwardTarget() != nullptr,
                       std::move(back), std::move(forward));
    applyToViews();
    applyCompanions();
    emit stateChanged();
}

// Picks the stack's page in order: failure, then loading or empty, then chapter or single verse.
// The first two return before the applied revisions are recorded, so those keep describing what
// the text views were really given.
void VerseScreen::applyToViews()
{
    const VerseScreenState& state = *m_state;
    if (state.hasFailed()) {
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    const Book* book = state.currentBook();
    const std::optional<int> verse = state.currentVerse();
    if (!book || !state.currentChapter() || !verse) {
        // A corpus without verses leaves the page empty under "Select verse".
        m_stack->setCurrentWidget(state.isStarted() ? static_cast<QWidget*>(m_singleView) : m_loading);
        return;
    }
    const bool rtl = book->corpusId == 1;
    const bool chapterMode = state.chapterView();
    const std::pair revision{state.textRevision(), m_settingsRevision};
    // The mode counts as well as the revisions, because only the visible view is given content. At
    // {7, 2}, a switch from single verse to chapter leaves the pair equal, yet the chapter view
    // may hold older text. The applied pair starts at {-1, -1} while the settings revision starts
    // at 0, so the first pass differs.
    const bool contentChanged = m_appliedRevision != revision || m_appliedChapterMode != chapterMode;
    m_appliedRevision = revision;
    m_appliedChapterMode = chapterMode;
    const ReaderWordPresentation shown = presentation();
    if (chapterMode) {
        // Asked for before the loading flag and the groups are read below, so that they reflect a
        // load started here.
        ensureChapterWordsLoaded();
        // The loading argument is true only while there are no groups to show: with groups
        // present, a load in progress passes false. When the content is unchanged, just the
        // current verse is moved.
        if (contentChanged)
            m_chapterView->setContent(rtl, book->abbrev, book->bookId, *verse,
                                      state.chapterWordsLoading() && state.chapterGroups().empty(),
                                      state.chapterGroups(), state.chapterNotes(),
                                      [](const std::vector<VerseWord>& words) { return readingBlocksForWords(words); });
        else
            m_chapterView->setCurrentVerse(*verse);
        // Handed over on each pass and after the content, because it is not covered by the
        // revision check.
        m_chapterView->setPresentation(shown);
        m_stack->setCurrentWidget(m_chapterView);
        return;
    }
    if (contentChanged)
        m_singleView->setContent(rtl, book->abbrev, currentVerseActionTarget(), *verse, readingBlocks(),
                                 state.verseNotes());
    m_singleView->setPresentation(shown);
    m_stack->setCurrentWidget(m_singleView);
}

// Watches without consuming: each event goes on to the base class. Besides the body's height it
// looks for the first paint that shows words, which is reported once.
bool VerseScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The pane's size rule follows the body's height.
    if (watched == m_body && event->type() == QEvent::Resize && m_state->paneMode())
        applyCompanions();
    if (event->type() == QEvent::Paint && !m_firstFrameReported) {
        // Each viewport is judged by its own text, the chapter's groups or the verse's words; a
        // paint of any other watched object gives false.
        const bool words = watched == m_chapterView->viewport() ? !m_state->chapterGroups().empty()
                           : watched == m_singleView->viewport() ? !m_state->verseWords().empty()
                                                                 : false;
        // The viewport's parent is its view, so this also requires that view to be the page on
        // show.
        if (words && m_stack->currentWidget() == static_cast<QWidget*>(watched)->parentWidget()) {
            // Set before the timer is queued, so another paint in the meantime cannot queue a
            // second report.
            m_firstFrameReported = true;
            m_state->requestVocabulary();   // when the words shown first did not ask for it
            // Reported once the paint has finished.
            QTimer::singleShot(0, this, [this] {
                emit firstWordsPainted();
                // A missing or non-numeric variable reads as 0, so normal runs go on. The output
                // is flushed at once because a piped stdout is usually buffered, and exit(0) ends
                // the event loop rather than the process.
                if (qEnvironmentVariableIntValue("ZYV_EXIT_AFTER_FIRST_READ_FRAME") == 1) {
                    std::fputs("first read frame\n", stdout);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                }
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zyv

#include "moc_verse_screen.cpp"
