// The Read screen's companions: the section heading bar above the text, the word info pane under
// it, and the verse audio with its button in the top bar.
#include "features/read/verse_screen.h"

#include "data/bible_repository.h"
#include "features/read/audio/verse_audio_button.h"
#include "features/read/audio/verse_audio_controller.h"
#include "features/read/headings/pericope_heading_bar.h"
#include "features/read/headings/pericope_heading_picker.h"
#include "core/pericope/pericope_headings.h"
#include "features/read/pane/info_pane.h"
#include "features/read/reader_top_bar.h"
#include "features/read/view/chapter_reading_view.h"
#include "features/read/view/single_verse_reading_view.h"
#include "platform/async/spawn.h"
#include "platform/audio/audio_output.h"
#include "settings/display_settings.h"
#include "widgets/reader_word_presentation.h"

#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zyv {

void VerseScreen::buildCompanions(QVBoxLayout* column)
{
    // Made before the bar, which is constructed with a reference to it; the picker sheet later
    // reads from the same repository.
    m_headingRepository = std::make_unique<PericopeHeadingRepository>();
    // The bar shows and hides itself with its answers; the area around it is what the screen's
    // settings and the chapter view's scrolling open and close.
    m_headingArea = new QWidget;
    m_headingArea->setObjectName(QStringLiteral("readerHeadingArea"));
    auto* area = new QVBoxLayout(m_headingArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    m_headingBar = new ActivePericopeHeading(*m_headingRepository);
    area->addWidget(m_headingBar);
    area->setAlignment(m_headingBar, Qt::AlignTop);
    // Inserting at the stack's own index pushes the stack down by one: with the stack at 1, the
    // heading area takes 1 and the stack moves to 2, directly below it.
    column->insertWidget(column->indexOf(m_stack), m_headingArea);
    connect(m_headingBar, &ActivePericopeHeading::openPickerRequested, this,
            [this](const PericopeHeading& heading) { spawn(openPericopeHeadingPicker(heading), "heading picker"); });
    connect(m_headingBar, &ActivePericopeHeading::jumpRequested, this, [this](const PericopeHeading& heading) {
        // The screen pointer and the heading are parameters, not captures. Parameters are copied
        // into the coroutine's frame, while the captures of this temporary lambda would be gone
        // after the first suspension.
        spawn([](QPointer<VerseScreen> self, PericopeHeading h) -> QCoro::Task<> {
            if (self)
                co_await self->loadVerseTarget(h.bookId, h.startChapter, h.startVerse, true, true);
        }(this, heading),
              "heading step");
    });

    m_body->installEventFilter(this);
    m_pane = new InfoPane(m_repository.get(), m_settings);
    m_pane->hide();
    column->addWidget(m_pane);
    // The pane only asks for a height. The screen stores the wish, and applyCompanions works out
    // the height that goes back to the pane in its context.
    connect(m_pane, &InfoPane::heightChangeRequested, this, [this](double height) {
        m_paneHeight = height;
        applyCompanions();
    });
    connect(m_pane, &InfoPane::modeChosen, this, [this](ReaderPaneMode mode) { setPaneMode(mode); });
    connect(m_pane, &InfoPane::saveNoteRequested, this, [this](const QString& text) { saveSelectedWordNote(text); });
    connect(m_pane, &InfoPane::closeRequested, this, &VerseScreen::closePane);

    // Each hook asks the screen at the moment it is called, so the controller gets the present
    // verse, view and scroll offset and not those of the time it was built.
    VerseAudioHooks hooks;
    hooks.currentVerse = [this]() -> std::optional<VerseAudioVerse> {
        const Book* book = currentBook();
        if (!book || !currentChapter() || !currentVerse())
            return std::nullopt;
        return VerseAudioVerse{book->bookId, *currentChapter(), *currentVerse(), verseWords()};
    };
    hooks.navigateVerse = [this](int step) { return navigateVerse(step); };
    hooks.isShown = [this] { return isVisible() && !m_covered; };
    hooks.chapterView = [this] { return chapterView(); };
    // Only the one-verse view glides through a long verse.
    hooks.scroll.attached = [this] { return m_stack->currentWidget() == m_singleView; };
    hooks.scroll.viewportHeight = [this] { return double(m_singleView->viewport()->height()); };
    hooks.scroll.maxExtent = [this] { return double(m_singleView->verticalScrollBar()->maximum()); };
    hooks.scroll.offset = [this] { return double(m_singleView->verticalScrollBar()->value()); };
    hooks.scroll.animateTo = [this](double offset, int durationMs, QEasingCurve curve) {
        // No start value is set, so the glide begins wherever the bar stands when it starts. The
        // target is cut to whole pixels, 99.8 becoming 99, and the animation deletes itself when
        // it stops.
        auto* animation = new QPropertyAnimation(m_singleView->verticalScrollBar(), "value", m_singleView);
        animation->setEndValue(int(offset));
        animation->setDuration(durationMs);
        animation->setEasingCurve(curve);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    };
    hooks.hasAudioOutput = [] { return hasAudioOutput(); };
    // The hooks are moved into the controller here, so they must all be filled in before this
    // line.
    m_audio = new VerseAudioController(m_services, m_settings, std::move(hooks), this, this);

    m_audioButton = new VerseAudioButton(m_services);
    m_topBar->setAudioButton(m_audioButton);
    connect(m_audioButton, &VerseAudioButton::pressed, this,
            [this] { spawn(m_audio->playCurrentVerseAudio(), "verse audio"); });
    connect(m_audio, &VerseAudioController::playbackStateChanged, this,
            [this] { m_audioButton->setPlaybackState(m_audio->playbackState()); });
}

// Brings the heading area, the audio button and the info pane into line with the state. It runs
// again for changes as small as a new pane height, so steps that must happen once per change
// compare with the last value first.
void VerseScreen::applyCompanions()
{
    // The companions are made in buildCompanions; before that there is nothing to bring up to
    // date.
    if (!m_headingBar)
        return;
    const VerseScreenState& state = *m_state;
    const Book* book = state.currentBook();
    const std::optional<int> bookId = book ? std::optional<int>(book->bookId) : std::nullopt;
    const std::optional<int> chapter = state.currentChapter();
    const std::optional<int> verse = state.currentVerse();

    // The heading bar: off by setting, and in the chapter view while it hides on scrolling.
    const bool headings = !m_settings || m_settings->showPericopeHeadings();
    const bool hiddenByScroll = chapterView() && m_settings && m_settings->autoHidePericopeHeadings() && !headingVisible();
    setHeadingAreaOpen(headings && !hiddenByScroll);
    // Depends on the setting alone, not on the scroll hiding, so a bar hidden by scrolling still
    // follows the verse and has the right heading when the area opens again.
    if (headings)
        m_headingBar->setLocation(bookId, chapter, verse);

    m_audioButton->setVerse(bookId, chapter, verse);
    m_audioButton->setPlaybackState(m_audio->playbackState());
    // A new verse drops the glide planned for the previous one.
    std::optional<std::tuple<int, int, int>> audioVerse;
    if (bookId && chapter && verse)
        audioVerse = std::tuple{*bookId, *chapter, *verse};
    // Without this comparison, dragging the pane's height would also cancel the glide, although
    // the verse is the same. A change between no verse and some verse counts as a change too.
    if (audioVerse != m_audioVerse) {
        m_audioVerse = audioVerse;
        m_audio->cancelContinuousAudioAutoScroll();
    }

    if (!state.paneMode()) {
        m_pane->hide();
        return;
    }
    const double body = m_body ? m_body->height() : height();
    InfoPaneContext context;
    // m_paneHeight keeps the wish as it was asked for. The height to use is worked out anew from
    // the body's present height on each call, so the wish is not overwritten when the body
    // shrinks.
    context.height = readerPaneHeight(m_paneHeight, body, 0);
    context.maxHeight = readerPaneMaxHeight(body, 0);
    context.mode = *state.paneMode();
    if (book)
        context.abbreviation = book->abbrev;
    context.bookId = bookId;
    context.chapter = chapter;
    context.verse = verse;
    context.lookup = state.lexiconLookup();
    context.lookupPending = state.lexiconLookupPending();
    context.selectedWord = state.selectedWord();
    if (state.selectedWord())
        context.userNote = state.userNoteForWord(*state.selectedWord());
    context.english = state.english();
    context.notes = state.notes();
    context.resourceNotes = state.resourceNotes();
    // Set before the pane is shown, so it does not appear with the previous word or verse.
    m_pane->setContext(std::move(context));
    m_pane->show();
}

// Opens or closes the heading area by animating its maximum height, leaving the bar inside to
// decide on its own visibility.
void VerseScreen::setHeadingAreaOpen(bool open)
{
    // applyCompanions calls this on each run; without the early return an unchanged state would
    // start the animation again.
    if (open == m_headingAreaOpen)
        return;
    m_headingAreaOpen = open;
    // Its height eases over 180 ms, anchored at the top.
    const int full = std::max(m_headingArea->sizeHint().height(), m_headingBar->isVisible() ? m_headingBar->height() : 0);
    if (reducedMotionRequested() || !isVisible()) {
        m_headingArea->setMaximumHeight(open ? QWIDGETSIZE_MAX : 0);
        return;
    }
    auto* animation = new QPropertyAnimation(m_headingArea, "maximumHeight", m_headingArea);
    // The maximum may stand at QWIDGETSIZE_MAX while the area is open. Closing from there would
    // spend nearly all of the time on values above the real height, so the run begins at the
    // height actually seen.
    animation->setStartValue(std::min(m_headingArea->height(), full));
    animation->setEndValue(open ? full : 0);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, m_headingArea, [this] {
        // The flag is read at the end and not captured at the start, because the area may have
        // been closed while the opening was still running; lifting the limit then would open it
        // again.
        if (m_headingAreaOpen)
            m_headingArea->setMaximumHeight(QWIDGETSIZE_MAX);   // later headings take what they need
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> VerseScreen::openPericopeHeadingPicker(PericopeHeading heading)
{
    if (books().empty())
        co_return;
    QPointer<VerseScreen> self(this);
    const auto chosen =
        co_await PericopeHeadingPickerSheet::open(this, *m_headingRepository, books(), heading.bookId, heading.id());
    // The sheet can be left without a choice, and the screen can be destroyed while the sheet is
    // open; in both cases there is nowhere to go.
    if (!self || !chosen)
        co_return;
    co_await loadVerseTarget(chosen->bookId, chosen->startChapter, chosen->startVerse, true, true);
}

} // namespace zyv
