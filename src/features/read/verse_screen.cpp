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
#include "features/read/headings/pericope_headings.h"
#include "features/read/pane/info_pane.h"
#include "features/read/reader_text_size_sheet.h"
#include "features/read/reader_top_bar.h"
#include "features/read/verse_actions_sheet.h"
#include "features/read/view/chapter_reading_view.h"
#include "features/read/view/reader_vocabulary.h"
#include "features/read/view/reading_blocks.h"
#include "features/read/view/reading_scroll.h"
#include "features/read/view/single_verse_reading_view.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "settings/display_settings.h"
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

VerseScreen::VerseScreen(ServiceContainer& services, QVariant initialReference, QWidget* parent)
    : QWidget(parent), m_services(services), m_initial(std::move(initialReference))
{
    setObjectName(QStringLiteral("verseScreen"));
    m_repository = m_services.getShared<BibleRepository>();
    m_userDb = &m_services.get<UserDatabase>();
    m_settings = m_services.isRegistered<DisplaySettings>() ? &m_services.get<DisplaySettings>() : nullptr;
    m_writer = std::make_unique<ReaderHistoryWriter>(Preferences::shared());
    m_edge = new EdgeScrollAccumulator(this);
    m_heading = std::make_unique<HeadingVisibilityTracker>();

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
    for (QWidget* w : std::initializer_list<QWidget*>{m_loading, m_failure, m_singleView, m_chapterView})
        m_stack->addWidget(w);
    column->addWidget(m_stack, 1);
    buildCompanions(column);
    buildActions();

    // Up and Down step verse by verse, Left and Right chapter by chapter.
    auto* arrows = new PageArrowNavigation(
        body,
        [this](int step) -> QCoro::Task<> {
            return [](QPointer<VerseScreen> self, int s) -> QCoro::Task<> {
                if (self)
                    co_await self->navigateVerse(s);
            }(this, step);
        },
        [this](int step) -> QCoro::Task<> { return navigateAdjacentChapterFromEdge(step); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(arrows);

    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(kSyncDebounceMs);
    connect(&m_syncTimer, &QTimer::timeout, this, &VerseScreen::syncCurrentVerseToTopVisibleChapterVerse);
    if (m_settings)
        connect(m_settings, &DisplaySettings::changed, this, [this] {
            ++m_contentRevision;
            rebuild();
        });

    rebuild();
    spawn(loadBooks(this), "reader start-up");
    spawn([](QPointer<VerseScreen> self, std::shared_ptr<BibleRepository> repository) -> QCoro::Task<> {
        std::shared_ptr<const ReaderVocabulary> vocabulary;
        try {
            vocabulary = co_await ReaderVocabulary::load(repository.get());
        } catch (const std::exception& e) {
            qWarning("Reader vocabulary load failed: %s", e.what());   // the text stays unshaded
            co_return;
        }
        if (!self)
            co_return;
        self->m_vocabulary = std::move(vocabulary);
        self->rebuild();
    }(this, m_repository), "reader vocabulary");
}

VerseScreen::~VerseScreen()
{
    if (m_subscribed)
        appRouteObserver().unsubscribe(this);
    m_syncTimer.stop();
    // The last history step still waiting is written now.
    m_writer.reset();
}

void VerseScreen::setActive(bool active)
{
    // Another section shown: the verse being read stops.
    if (m_active && !active && m_audio)
        spawn(m_audio->pauseReaderAudio(), "reader audio pause");
    m_active = active;
}

void VerseScreen::didPushNext()
{
    m_covered = true;
    if (m_audio)
        spawn(m_audio->pauseReaderAudio(), "reader audio pause");
}

const Book* VerseScreen::currentBook() const
{
    if (!m_bookId)
        return nullptr;
    for (const auto& b : m_books)
        if (b.bookId == *m_bookId)
            return &b;
    return nullptr;
}

bool VerseScreen::chapterView() const
{
    return !m_settings || m_settings->readerDisplayMode() == ReaderDisplayMode::chapterView;
}

QString VerseScreen::shownMessage() const
{
    if (m_stack->currentWidget() == m_failure)
        return QStringLiteral("Unable to load verse text.");
    if (m_stack->currentWidget() == m_loading)
        return m_loading->message();
    return {};
}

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

QString VerseScreen::qvlVerseCopyText() const
{
    const Book* book = currentBook();
    if (!book || !m_chapter || !m_verse)
        return {};
    return zyv::qvlVerseCopyText(book->abbrev, *m_chapter, *m_verse, m_verseWords);
}

QString VerseScreen::webVerseCopyText() const
{
    const Book* book = currentBook();
    if (!book || !m_chapter || !m_verse)
        return {};
    // The English the pane shows for the verse.
    return zyv::webVerseCopyText(book->abbrev, *m_chapter, *m_verse, paneContextWords());
}

void VerseScreen::showVerseActions()
{
    const Book* book = currentBook();
    if (!book || !m_chapter || !m_verse)
        return;
    spawn(VerseActionsSheet::open(this, buildVerseAppLink(book->abbrev, *m_chapter, *m_verse), qvlVerseCopyText(),
                                  webVerseCopyText()),
          "verse actions");
}

void VerseScreen::openFontSizeSheet() { spawn(ReaderTextSizeSheet::open(this, m_settings), "reader text size"); }

void VerseScreen::openSettings()
{
    if (Navigator* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::settings, QVariant::fromValue(SettingsSection::read)), "reader settings");
}

void VerseScreen::retry()
{
    m_failed = false;
    if (!m_started || !m_bookId) {
        m_started = false;
        rebuild();
        spawn(loadBooks(this), "reader start-up");
        return;
    }
    m_loadedChapterKey.clear();
    m_chapterLoading = false;
    spawn(loadVerseTarget(*m_bookId, *m_chapter, *m_verse, false, false, false), "reader retry");
}

void VerseScreen::showFailure(const char* what, const std::exception& error)
{
    qWarning("%s failed: %s", what, error.what());
    m_failed = true;
    m_chapterLoading = false;
    rebuild();
}

void VerseScreen::afterNextFrame(std::function<void(VerseScreen&)> step)
{
    QTimer::singleShot(0, this, [this, step = std::move(step)] { step(*this); });
}

void VerseScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    subscribeToRoute();
}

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
    connect(m_chapterView, &ChapterReadingView::scrollEnded, this, &VerseScreen::scheduleChapterScrollSync);
    connect(m_chapterView, &ChapterReadingView::overscrolled, this, &VerseScreen::handleOverscroll);
    connect(m_chapterView, &ChapterReadingView::verticalDragEnded, this, &VerseScreen::handleVerticalDragEnd);
    connect(m_chapterView, &ChapterReadingView::horizontalDragEnded, this, &VerseScreen::handleHorizontalDragEnd);
    m_singleView->viewport()->installEventFilter(this);
    m_chapterView->viewport()->installEventFilter(this);
}

void VerseScreen::rebuild()
{
    std::vector<VerseHistoryTarget> back, forward;
    for (const ReaderHistoryStop* s : m_history.backStops())
        back.push_back({s->id, *s});
    for (const ReaderHistoryStop* s : m_history.forwardStops())
        forward.push_back({s->id, *s});
    m_topBar->setState(referenceText(), m_history.backTarget() != nullptr, m_history.forwardTarget() != nullptr,
                       std::move(back), std::move(forward));
    applyToViews();
    applyCompanions();
    emit stateChanged();
}

void VerseScreen::applyToViews()
{
    if (m_failed) {
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    const Book* book = currentBook();
    if (!book || !m_chapter || !m_verse) {
        // A corpus without verses leaves the page empty under "Select verse".
        m_stack->setCurrentWidget(m_started ? static_cast<QWidget*>(m_singleView) : m_loading);
        return;
    }
    const bool rtl = book->corpusId == 1;
    const bool chapterMode = chapterView();
    const bool contentChanged = m_appliedRevision != m_contentRevision || m_appliedChapterMode != chapterMode;
    m_appliedRevision = m_contentRevision;
    m_appliedChapterMode = chapterMode;
    const ReaderWordPresentation shown = presentation();
    if (chapterMode) {
        ensureChapterWordsLoaded();
        if (contentChanged)
            m_chapterView->setContent(rtl, book->abbrev, book->bookId, *m_verse, m_chapterLoading && m_groups.empty(),
                                      m_groups, m_chapterNotes,
                                      [](const std::vector<VerseWord>& words) { return readingBlocksForWords(words); });
        else
            m_chapterView->setCurrentVerse(*m_verse);
        m_chapterView->setPresentation(shown);
        m_stack->setCurrentWidget(m_chapterView);
        return;
    }
    if (contentChanged)
        m_singleView->setContent(rtl, book->abbrev, currentVerseActionTarget(), *m_verse, readingBlocks(),
                                 m_verseNotes);
    m_singleView->setPresentation(shown);
    m_stack->setCurrentWidget(m_singleView);
}

bool VerseScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The pane's size rule follows the body's height.
    if (watched == m_body && event->type() == QEvent::Resize && m_paneMode)
        applyCompanions();
    if (event->type() == QEvent::Paint && !m_firstFrameReported) {
        const bool words = watched == m_chapterView->viewport() ? !m_groups.empty()
                           : watched == m_singleView->viewport() ? !m_verseWords.empty()
                                                                 : false;
        if (words && m_stack->currentWidget() == static_cast<QWidget*>(watched)->parentWidget()) {
            m_firstFrameReported = true;
            // Reported once the paint has finished.
            QTimer::singleShot(0, this, [this] {
                emit firstWordsPainted();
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
