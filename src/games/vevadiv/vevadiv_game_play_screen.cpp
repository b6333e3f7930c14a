/*
 * Takes a passage puzzle from setup to result. One coroutine loads the selection the setup view
 * then edits; starting spawns another that reads the words and builds the puzzle and the session.
 * m_started closes the setup to edits, and m_roundIndex, m_roundBegun and m_round then follow the
 * round. Begin creates the round state, tile taps and blank hints change it and score the session,
 * and the refresh methods redraw from it. Coroutines and delayed callbacks hold the screen by
 * QPointer because they can outlive it. Completing the last round leads to finish(), which
 * replaces the screen with the outro.
 */
#include "games/vevadiv/vevadiv_game_play_screen.h"

#include "core/auth/user_profile_controller.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_screen_column.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_route_lease.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/vevadiv/vevadiv_passage_picker.h"
#include "games/vevadiv/vevadiv_passage_source.h"
#include "games/vevadiv/vevadiv_registration.h"
#include "models/book.h"
#include "models/verse_word.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/scroll_into_view.h"
#include "shared/widgets/text_ink.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace zyv {

namespace {

const QString kVevadivId = QStringLiteral("vevadiv");

// Changes a copy, so the controller's own scope is untouched. Without a controller a default scope
// is used.
StudyScope vevadivScope(ServiceContainer& services)
{
    auto* scopes = services.find<StudyScopeController>();
    StudyScopeChanges changes;
    changes.sessionGame = kVevadivId;
    return (scopes ? scopes->scope() : StudyScope()).copyWith(changes);
}

// The result points into the given vector and is good only while that vector keeps its elements.
// Null when the id is not there.
const Book* vevadivFindBook(const std::vector<Book>& books, int id)
{
    for (const Book& book : books)
        if (book.bookId == id)
            return &book;
    return nullptr;
}

bool vevadivContains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Decided by the whole book: corpus 2 gives Greek and any other Hebrew, so Aramaic is not chosen
// here even though the fonts and the direction allow for it.
VevadivDisplayLanguage vevadivDisplayLanguageForBook(const Book& book)
{
    return book.corpusId == 2 ? VevadivDisplayLanguage::greek : VevadivDisplayLanguage::hebrew;
}

// Sizes differ by script, with Hebrew and Aramaic set largest. English keeps the family of the
// base font.
QFont vevadivTokenFont(const QFont& base, VevadivDisplayLanguage language)
{
    QFont font = base;
    switch (language) {
    case VevadivDisplayLanguage::english:
        font.setPixelSize(33);
        break;
    case VevadivDisplayLanguage::greek:
        font.setFamilies({QStringLiteral("Noto Serif")});
        font.setPixelSize(28);
        break;
    case VevadivDisplayLanguage::hebrew:
    case VevadivDisplayLanguage::aramaic:
        font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        font.setPixelSize(56);
        break;
    }
    return font;
}

// Worked out, the label size of 14 becomes 18 pixels for English, 18 for Greek and 35 for Hebrew
// and Aramaic. fitBank() may shrink these further through tileFont().
QFont vevadivTileFont(const QFont& base, VevadivDisplayLanguage language)
{
    constexpr double kLabelSize = 14;
    QFont font = base;
    switch (language) {
    case VevadivDisplayLanguage::english:
        font.setPixelSize(qRound(kLabelSize * 1.25));
        break;
    case VevadivDisplayLanguage::greek:
        font.setFamilies({QStringLiteral("Noto Serif")});
        font.setPixelSize(qRound(kLabelSize * 1.9 / 1.5));
        break;
    case VevadivDisplayLanguage::hebrew:
    case VevadivDisplayLanguage::aramaic:
        font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        font.setPixelSize(qRound(kLabelSize * 1.9 / 1.5 * 2));
        break;
    }
    return font;
}

Qt::LayoutDirection vevadivDirection(VevadivDisplayLanguage language)
{
    return language == VevadivDisplayLanguage::hebrew || language == VevadivDisplayLanguage::aramaic
               ? Qt::RightToLeft
               : Qt::LeftToRight;
}

} // namespace

// Measures both looks of the word up front, as text and as a blank, so sizeHint() only has to pick
// one when the state changes.
VevadivTokenView::VevadivTokenView(const VevadivToken& token, const QFont& font, QWidget* parent)
    : QAbstractButton(parent), m_token(token), m_font(font)
{
    setFont(font);
    setText(token.text);
    setFocusPolicy(Qt::NoFocus);
    const QFontMetricsF metrics(m_font);
    const double size = m_font.pixelSize();
    // A line 1.1 times the size, shared between ascent and descent as the font shares them; ink
    // that reaches past it (a descender, a comma, a mark above or below) makes the box taller
    // rather than being cut off.
    const double line = size * 1.1;
    const double baseline = line * metrics.ascent() / (metrics.ascent() + metrics.descent());
    const QRectF ink = textInkBounds(token.text, m_font);
    // Ink positions are relative to the baseline, negative above it. top falls below 0 only when
    // ink rises past the line, and the stored baseline then moves down by the same amount, so the
    // raised mark still lies inside the box.
    const double top = std::min(0.0, baseline + ink.top() - 1);
    const double bottom = std::max(line, baseline + ink.bottom() + 1);
    m_baseline = baseline - top;
    // The text is centred on its advance, so the wider overhang counts on both sides.
    const double advance = metrics.horizontalAdvance(token.text);
    const double overhang = std::max({0.0, -ink.left(), ink.right() - advance});
    m_textSize = QSize(qCeil(advance + 2 * overhang) + 2, qCeil(bottom - top));
    // The blank hints at the word's length without giving its true width. Three code points at 33
    // pixels make 54 pixels; twelve would make 218 and are held at 180, so a long word cannot take
    // over a row.
    const int blankWidth = std::clamp(qRound(token.blankLength * size * 0.55), 28, 180);
    m_blankSize = QSize(blankWidth, qRound(size * 1.12));
    setAccessibleName(token.text);
}

void VevadivTokenView::setShown(Shown shown)
{
    if (shown == m_shown)
        return;
    // Both kinds of blank have one size, so the passage reflows only when a word appears or
    // disappears, not when the next-blank mark moves on.
    const bool resized = (shown == Shown::text) != (m_shown == Shown::text);
    m_shown = shown;
    setCursor(shown == Shown::nextBlank ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The accessible name changes with the look, so that a hidden word is not read out.
    setAccessibleName(shown == Shown::text ? m_token.text : QStringLiteral("Blank"));
    if (resized)
        updateGeometry();
    update();
}

QSize VevadivTokenView::sizeHint() const
{
    return m_shown == Shown::text ? m_textSize : m_blankSize;
}

void VevadivTokenView::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    if (m_shown == Shown::text) {
        p.setFont(m_font);
        p.setPen(scheme.onSurface);
        // Top-aligned text has its baseline one ascent below the rectangle's top, so starting at
        // m_baseline minus the ascent puts it on m_baseline. The added height carries the
        // rectangle's bottom past the widget's, so that drawText does not clip low ink.
        const double ascent = QFontMetricsF(m_font).ascent();
        p.drawText(QRectF(0, m_baseline - ascent, width(), height() + ascent), Qt::AlignHCenter | Qt::AlignTop,
                   m_token.text);
        return;
    }
    const QColor line = m_shown == Shown::nextBlank ? scheme.primary : scheme.outline;
    p.fillRect(QRect(0, height() - 2, width(), 2), line);
}

VevadivTileButton::VevadivTileButton(VevadivTile tile, const QFont& font, Qt::LayoutDirection direction, QWidget* parent)
    : QAbstractButton(parent), m_tile(std::move(tile)), m_font(font), m_direction(direction)
{
    setText(m_tile.text);
    setAccessibleName(m_tile.text);
    setCursor(Qt::PointingHandCursor);
}

// fitBank() calls this for each tile at each scale it tries. The early return keeps an unchanged
// font from setting off another layout.
void VevadivTileButton::setTileFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    updateGeometry();
    update();
}

// An empty value means neutral. Only colours depend on the verdict, so a repaint is enough and the
// bank does not reflow.
void VevadivTileButton::setVerdict(std::optional<bool> correct)
{
    if (correct == m_verdict)
        return;
    m_verdict = correct;
    update();
}

QSize VevadivTileButton::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // The height follows the font but not below 36: at 35 pixels it is 37 + 12 = 49, while at 18
    // pixels 19 + 12 = 31 is raised to 36.
    return {metrics.horizontalAdvance(m_tile.text) + 24, std::max(36, qCeil(m_font.pixelSize() * 1.05) + 12)};
}

void VevadivTileButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    // Neutral at rest, so that only a tapped tile speaks in the right and wrong colours.
    QColor fill = scheme.surfaceContainerHighest;
    QColor ink = scheme.onSurface;
    if (m_verdict) {
        fill = *m_verdict ? scheme.tertiaryContainer : scheme.errorContainer;
        ink = *m_verdict ? scheme.onTertiaryContainer : scheme.onErrorContainer;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, fill);
    // Shading with the ink colour works over the neutral fill and over both verdict fills. A press
    // is a little stronger than a hover.
    if (isDown() || underMouse()) {
        QColor shade = ink;
        shade.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.fillPath(path, shade);
    }
    p.setFont(m_font);
    p.setPen(ink);
    // The painter takes the passage's direction, so punctuation attached to a Hebrew word falls on
    // its proper side whatever the application's own direction is.
    p.setLayoutDirection(m_direction);
    p.drawText(rect(), Qt::AlignCenter, m_tile.text);
}

VevadivGamePlayScreen::VevadivGamePlayScreen(const GameBuildArgs& args, QWidget* parent)
    : QWidget(parent), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode)
{
    setObjectName(QStringLiteral("vevadivGamePlayScreen"));
    if (auto* pools = m_services.find<StudyScopePoolBuilder>())
        m_repository = pools->dependencies().repository;
    const QString title = gameScreenTitle(m_metadata.title, m_mode);
    GameAppBar::Options bar;
    bar.playing = false;   // before the start its button quits the game
    m_column = std::make_unique<GameScreenColumn>(this, title, bar);
    // Shown before the load is spawned; the other way round, a load that ended at once would have
    // its result covered by this message.
    showBody(new LoadingMessage(QStringLiteral("Loading game..."), false, this));
    spawn(loadSetupOptions(this), "vevadiv setup");
}

VevadivGamePlayScreen::~VevadivGamePlayScreen()
{
    if (m_highlightTimer)
        m_highlightTimer->cancel();
}

bool VevadivGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

// Both reading and storing the saved selection go through this value, so they agree on whose
// selection it is. Without a profile controller it is empty for both.
std::optional<QString> VevadivGamePlayScreen::owner() const
{
    auto* profiles = m_services.find<UserProfileController>();
    return profiles ? GameRouteLease::ownerOf(*profiles) : std::nullopt;
}

void VevadivGamePlayScreen::showBody(QWidget* body)
{
    m_column->showBody(body);
}

// The common end of both loads. True tells the caller to build its view; on false the error body
// is already up or the screen is gone, and the caller just returns.
bool VevadivGamePlayScreen::showsLoaded(const std::optional<QString>& failure)
{
    if (!mounted())
        return false;   // a load that outlived its screen shows nothing
    if (!failure)
        return true;
    showBody(new GameStartError(m_services, *failure, this));
    return false;
}

QString VevadivGamePlayScreen::startFailure() const
{
    return m_column->startFailure();
}

bool VevadivGamePlayScreen::highlightTimerActive() const
{
    return m_highlightTimer && m_highlightTimer->isActive();
}

// Settles the book, chapter and verse the setup opens with, preferring saved values that the local
// data still contains. m_values is written only after the last read has succeeded, so a failure
// leaves no half-filled setup.
QCoro::Task<> VevadivGamePlayScreen::readSetupOptions(QPointer<VevadivGamePlayScreen> self)
{
    // A shared copy keeps the repository alive over the awaits even if the screen is destroyed
    // meanwhile.
    std::shared_ptr<BibleRepository> repo = self->m_repository;
    const GameLoadGuard guard(self.data());
    const StudyScope scope = vevadivScope(self->m_services);
    std::vector<Book> books = co_await readVevadivBooks(repo, guard);
    const std::optional<VevadivSavedSelection> saved = loadVevadivSelection(Preferences::shared(), self->owner());

    const Book* book = saved ? vevadivFindBook(books, saved->bookId) : nullptr;
    if (!book)
        book = &vevadivInitialSetupBook(books, scope);
    // A copy rather than a pointer, because the vector it may point into is moved into m_values
    // further down.
    const Book chosen = *book;
    const std::vector<int> chapters = co_await guard.wait(repo->chapters(chosen.bookId));
    if (chapters.empty())
        throw VevadivBuildException(chosen.abbrev + QStringLiteral(" has no local chapter data."));
    // Later choices override earlier ones, and a chapter not in the list is ignored. With chapters
    // 1 to 50, a custom scope starting at 12 turns 1 into 12, and a saved chapter 3 then turns it
    // into 3.
    int chapter = chapters.front();
    if (scope.corpus == StudyCorpus::custom && scope.customStartBook == chosen.bookId && scope.customStartChapter
        && vevadivContains(chapters, *scope.customStartChapter))
        chapter = *scope.customStartChapter;
    if (saved && vevadivContains(chapters, saved->chapter))
        chapter = saved->chapter;
    std::vector<int> verses = co_await guard.wait(repo->verses(chosen.bookId, chapter));
    if (verses.empty())
        throw VevadivBuildException(chosen.abbrev + QLatin1Char(' ') + QString::number(chapter)
                                    + QStringLiteral(" has no local verse data."));

    VevadivSetupValues& v = self->m_values;
    v.books = std::move(books);
    v.verses = std::move(verses);
    v.selection.bookId = chosen.bookId;
    v.selection.chapter = chapter;
    // A saved verse that this chapter does not have is dropped, leaving the chapter selected
    // without a verse.
    v.selection.verse = saved && saved->verse && vevadivContains(v.verses, *saved->verse)
                            ? saved->verse
                            : std::nullopt;
    if (saved)
        v.selection.takePools(*saved);
}

// Builds the setup view once the values are read. The screen is tested first, since it may have
// been destroyed while the load ran.
QCoro::Task<> VevadivGamePlayScreen::loadSetupOptions(QPointer<VevadivGamePlayScreen> self)
{
    const std::optional<QString> failure = (co_await awaitGameLoad(readSetupOptions(self))).failure;
    if (!self || !self->showsLoaded(failure))
        co_return;
    self->m_setupLoaded = true;
    self->m_setup = new VevadivSetupView(self);
    VevadivSetupView* setup = self->m_setup;
    VevadivGamePlayScreen* screen = self.data();
    // The view only reports what the user asks for. The slots of this screen change m_values and
    // hand the result back through refresh(), so the view and the stored selection cannot drift
    // apart.
    connect(setup, &VevadivSetupView::sourceModeChosen, screen, &VevadivGamePlayScreen::setSourceMode);
    connect(setup, &VevadivSetupView::languageModeChosen, screen, &VevadivGamePlayScreen::setLanguageMode);
    connect(setup, &VevadivSetupView::choosePassage, screen, &VevadivGamePlayScreen::openPassagePicker);
    connect(setup, &VevadivSetupView::poolChosen, screen, &VevadivGamePlayScreen::selectPool);
    connect(setup, &VevadivSetupView::createPoolRequested, screen, &VevadivGamePlayScreen::createPool);
    connect(setup, &VevadivSetupView::addPassageRequested, screen, &VevadivGamePlayScreen::addPoolPassage);
    connect(setup, &VevadivSetupView::removePassageRequested, screen, &VevadivGamePlayScreen::removePoolPassage);
    connect(setup, &VevadivSetupView::startRequested, screen, &VevadivGamePlayScreen::startSelectedPassage);
    setup->refresh(self->m_values);
    self->showBody(setup);
}

// Setup edits end here. A selection that does not convert to a saved one is not stored, but the
// view is still redrawn. prepareGame() also calls this after the start, to store the play count;
// m_started then keeps it from touching the setup view.
void VevadivGamePlayScreen::rememberSelection()
{
    if (const std::optional<VevadivSavedSelection> selection = m_values.selection.toSelection())
        persistVevadivSelection(Preferences::shared(), owner(), *selection);
    if (m_setup && !m_started)
        m_setup->refresh(m_values);
}

void VevadivGamePlayScreen::setSourceMode(VevadivSourceMode mode)
{
    // prepareGame() reads the selection only after its first await, so an edit let through after
    // the start could change the game being loaded. The other setup slots refuse for the same
    // reason.
    if (m_started)
        return;
    m_values.selection.sourceMode = mode;
    rememberSelection();
}

void VevadivGamePlayScreen::setLanguageMode(VevadivLanguageMode mode)
{
    if (m_started)
        return;
    m_values.selection.languageMode = mode;
    rememberSelection();
}

void VevadivGamePlayScreen::selectPool(const QString& id)
{
    if (m_started)
        return;
    m_values.selection.selectPool(id);
    rememberSelection();
}

void VevadivGamePlayScreen::removePoolPassage(const VevadivPassageTarget& target)
{
    if (m_started)
        return;
    m_values.selection.removePoolPassage(target);
    rememberSelection();
}

void VevadivGamePlayScreen::createPool()
{
    if (!m_started)
        spawn(askPoolName(this), "vevadiv pool name");
}

// The dialog can still be open when the screen goes away or a game starts, so both are checked
// again before the answer is used. A cancelled dialog or a refused pool stores nothing.
QCoro::Task<> VevadivGamePlayScreen::askPoolName(QPointer<VevadivGamePlayScreen> self)
{
    const std::optional<QString> name = co_await showVevadivPoolNameDialog(self.data());
    if (!self || !self->mounted() || self->m_started || !name)
        co_return;
    if (self->m_values.selection.createPool(*name, newVevadivPoolId()))
        self->rememberSelection();
}

void VevadivGamePlayScreen::openPassagePicker()
{
    if (!m_started && !m_values.books.empty())
        spawn(runPicker(this, false), "vevadiv passage picker");
}

void VevadivGamePlayScreen::addPoolPassage()
{
    if (!m_started && !m_values.books.empty())
        spawn(runPicker(this, true), "vevadiv pool passage picker");
}

// Serves both pickers: the flag decides whether the result becomes the single passage or joins the
// pool.
QCoro::Task<> VevadivGamePlayScreen::runPicker(QPointer<VevadivGamePlayScreen> self, bool addToPool)
{
    std::shared_ptr<BibleRepository> repo = self->m_repository;
    // This reference points into the screen and is used only for the picker's arguments. After the
    // await the screen may be gone, so the code below starts again from self.
    const VevadivSelectionState& s = self->m_values.selection;
    // The lambdas own a share of the repository, so an open picker can go on reading chapters and
    // verses without the screen.
    auto chapters = [repo](int bookId) { return repo->chapters(bookId); };
    auto verses = [repo](int bookId, int chapter) { return repo->verses(bookId, chapter); };
    const std::optional<VevadivPassageSelection> picked = co_await VevadivPassagePicker::open(
        self.data(), self->m_values.books, s.bookId, s.chapter, s.verse, chapters, verses);
    // A picker outliving its screen changes nothing.
    if (!self || !self->mounted() || self->m_started || !picked)
        co_return;
    VevadivSetupValues& v = self->m_values;
    v.verses = picked->verses;
    if (addToPool) {
        v.selection.addPoolPassage({picked->bookId, picked->chapter, picked->verse});
    } else {
        v.selection.bookId = picked->bookId;
        v.selection.chapter = picked->chapter;
        v.selection.verse = picked->verse;
    }
    self->rememberSelection();
}

// Moves from setup to play. m_started is set before the load is spawned, so a second click is
// refused, and the state of play is reset so that the game view starts at round 0 with no round
// begun.
void VevadivGamePlayScreen::startSelectedPassage()
{
    if (m_started || !m_setupLoaded || !m_values.canStart())
        return;
    if (m_highlightTimer)
        m_highlightTimer->cancel();
    rememberSelection();
    m_started = true;
    m_finished = false;
    m_puzzle.reset();
    m_session.reset();
    m_roundBegun = false;
    m_roundIndex = 0;
    m_round.reset();
    m_highlightedTile.reset();
    m_highlightCorrect = false;
    // Dropped before the view is replaced, so that nothing reaches the setup through this pointer
    // during play.
    m_setup = nullptr;
    m_column->appBar()->setPlaying(true);
    showBody(new LoadingMessage(QStringLiteral("Loading game..."), false, this));
    spawn(load(this), "vevadiv load");
}

// Loads a game into locals and hands the puzzle and the session to the screen together at the very
// end. A start that fails or is abandoned on the way leaves both empty, and refreshGame() and
// beginRound() do nothing without them.
QCoro::Task<> VevadivGamePlayScreen::prepareGame(QPointer<VevadivGamePlayScreen> self)
{
    std::shared_ptr<BibleRepository> repo = self->m_repository;
    const GameLoadGuard guard(self.data(), scoreSnapshotGuardOptions(self->m_services));
    const StudyScope scope = vevadivScope(self->m_services);
    const std::vector<Book> books = co_await readVevadivBooks(repo, guard);

    std::optional<VevadivPassageTarget> target;
    VevadivSelectionState& s = self->m_values.selection;
    if (s.sourceMode == VevadivSourceMode::pool) {
        target = s.nextPoolTarget();
        // Counted before the words load: a start that fails later still counts.
        s.recordPoolTargetPlay(*target);
        self->rememberSelection();
    } else if (s.bookId && s.chapter) {
        target = VevadivPassageTarget{*s.bookId, *s.chapter, s.verse};
    }
    // Reached for a single passage whose book or chapter has not been chosen.
    if (!target)
        throw VevadivBuildException(QStringLiteral("Select a passage before playing."));

    const VevadivLanguageMode languageMode = s.languageMode;   // read before the screen may go
    VevadivPassageWords read = co_await readVevadivPassageWords(repo, books, *target, scope, guard);
    // English mode overrides the script. Otherwise it comes from the book that was actually read,
    // so a pool may mix Greek and Hebrew passages from one game to the next.
    const VevadivDisplayLanguage language = languageMode == VevadivLanguageMode::english
                                                ? VevadivDisplayLanguage::english
                                                : vevadivDisplayLanguageForBook(read.book);
    VevadivPuzzle puzzle =
        VevadivPuzzle::fromPassage(VevadivPassage::fromVerseWords(books, language, std::move(read.words)));

    // This session serves as a template. The game is played on a copy limited to the passage's
    // language; English has no text language, so that copy keeps the languages already active.
    const std::unique_ptr<GameSession> first =
        co_await guard.wait(gameSessionFactory(self->m_services).create(self->m_metadata, scope));
    const std::optional<BiblicalLanguage> text = textLanguageOf(language);
    std::shared_ptr<GameSession> session =
        first->copyForLanguages(text ? std::vector<BiblicalLanguage>{*text} : first->activeLanguages());
    // The last await lies just above and self is dereferenced just below, so the guard is asked
    // once more in between.
    guard.check();
    self->m_puzzle = std::move(puzzle);
    self->m_session = std::move(session);
}

QCoro::Task<> VevadivGamePlayScreen::load(QPointer<VevadivGamePlayScreen> self)
{
    const std::optional<QString> failure = (co_await awaitGameLoad(prepareGame(self))).failure;
    if (!self || !self->showsLoaded(failure))
        co_return;
    // The view has to exist first: refreshGame() returns early while there is no status bar to
    // fill.
    self->showBody(self->buildGameView());
    self->refreshGame();
}

// Needs m_puzzle, whose passage gives the label, the link and the text direction. The widgets it
// leaves in members are what the refresh methods fill afterwards.
QWidget* VevadivGamePlayScreen::buildGameView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("vevadivGameView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    m_statusRow = new QHBoxLayout;
    m_statusRow->setSpacing(6);
    m_statusRow->addStretch(1);
    m_status = new GameStatusBar({}, view);
    m_status->setObjectName(QStringLiteral("vevadivStatus"));
    m_statusRow->addWidget(m_status);
    column->addLayout(m_statusRow);

    const VevadivPassage& passage = m_puzzle->passage;
    QFont labelFont = font();
    labelFont.setPixelSize(16);
    labelFont.setWeight(QFont::DemiBold);
    VerseReferenceLinkTarget link;
    link.bookId = passage.bookId;
    link.chapter = passage.chapter;
    link.verse = passage.verse;
    QWidget* label = verseReferenceLink(view, passage.label, labelFont, link);
    label->setObjectName(QStringLiteral("vevadivPassageLabel"));
    column->addWidget(label);

    m_passageScroll = new QScrollArea(view);
    m_passageScroll->setObjectName(QStringLiteral("vevadivPassagePane"));
    m_passageScroll->setFrameShape(QFrame::NoFrame);
    m_passageScroll->setWidgetResizable(true);
    // Watched by eventFilter(), which brings the next blank back into view when the pane changes
    // size.
    m_passageScroll->installEventFilter(this);
    m_passageContent = new QWidget;
    m_passageContent->setLayoutDirection(vevadivDirection(passage.displayLanguage));
    m_passageFlow = new FlowLayout(m_passageContent, 6, 10);
    m_passageFlow->setAlignment(Qt::AlignHCenter);
    m_passageFlow->setContentsMargins(14, 14, 14, 14);
    m_passageScroll->setWidget(m_passageContent);
    // The passage gets two shares of the free height and the bank one. fitBank() then raises the
    // bank's minimum height, and the passage pane gives up the difference.
    column->addWidget(m_passageScroll, 2);
    buildPassage();

    m_begin = new AppButton(QStringLiteral("Begin"), QStringLiteral("play_arrow"), AppButton::Style::filled, view);
    m_begin->setObjectName(QStringLiteral("vevadivBegin"));
    connect(m_begin, &QPushButton::clicked, this, &VevadivGamePlayScreen::beginRound);
    column->addWidget(m_begin, 0, Qt::AlignHCenter);

    auto* bankScroll = new QScrollArea(view);
    m_bankScroll = bankScroll;
    bankScroll->installEventFilter(this);
    bankScroll->setObjectName(QStringLiteral("vevadivWordBank"));
    bankScroll->setFrameShape(QFrame::NoFrame);
    bankScroll->setWidgetResizable(true);
    m_bank = new QWidget;
    m_bank->setLayoutDirection(vevadivDirection(passage.displayLanguage));
    auto* bankColumn = new QVBoxLayout(m_bank);
    bankColumn->setContentsMargins(10, 10, 10, 10);
    bankColumn->setSpacing(0);
    m_bankPlaceholder = new QLabel(QStringLiteral("Tiles appear when the round starts."), m_bank);
    m_bankPlaceholder->setObjectName(QStringLiteral("vevadivBankPlaceholder"));
    m_bankPlaceholder->setTextFormat(Qt::PlainText);
    m_bankPlaceholder->setAlignment(Qt::AlignCenter);
    bankColumn->addWidget(m_bankPlaceholder);
    m_roundComplete = new QLabel(QStringLiteral("Round complete"), m_bank);
    m_roundComplete->setObjectName(QStringLiteral("vevadivRoundComplete"));
    m_roundComplete->setTextFormat(Qt::PlainText);
    m_roundComplete->setAlignment(Qt::AlignCenter);
    bankColumn->addWidget(m_roundComplete);
    // The tiles have a widget and a flow of their own, so clearing the flow between rounds leaves
    // the two labels above it in place.
    auto* tiles = new QWidget(m_bank);
    m_bankFlow = new FlowLayout(tiles, 8, 8);
    m_bankFlow->setAlignment(Qt::AlignHCenter);
    m_bankFlow->setContentsMargins(0, 0, 0, 0);
    bankColumn->addWidget(tiles);
    bankColumn->addStretch(1);
    bankScroll->setWidget(m_bank);
    column->addWidget(bankScroll, 1);
    return view;
}

// Adds the views in token order, so a view's place in m_tokens equals its token index.
// scrollToNextBlank() and probePrompt() subscript with a blank's index on that ground.
void VevadivGamePlayScreen::buildPassage()
{
    vevadivClearLayout(m_passageFlow);
    m_tokens.clear();
    const QFont tokenFont = vevadivTokenFont(font(), m_puzzle->passage.displayLanguage);
    for (const VevadivToken& token : m_puzzle->passage.tokens) {
        auto* view = new VevadivTokenView(token, tokenFont, m_passageContent);
        connect(view, &QAbstractButton::clicked, this, [this, index = token.index] { hintBlank(index); });
        m_passageFlow->addWidget(view);
        m_tokens.push_back(view);
    }
}

// The flow itself is the record of which buttons exist; no second list has to be kept in step.
// Before the game view is built there is no flow and the result is empty.
std::vector<VevadivTileButton*> VevadivGamePlayScreen::tileButtons() const
{
    std::vector<VevadivTileButton*> out;
    if (!m_bankFlow)
        return out;
    for (int i = 0; i < m_bankFlow->count(); ++i)
        if (auto* tile = qobject_cast<VevadivTileButton*>(m_bankFlow->itemAt(i)->widget()))
            out.push_back(tile);
    return out;
}

// Brings the whole game view in line with the current state. Call it after a change to the round
// or the score; it changes neither itself.
void VevadivGamePlayScreen::refreshGame()
{
    if (!m_puzzle || !m_session || !m_status)
        return;
    const int rounds = int(m_puzzle->rounds.size());
    GameStatusBar::Values values;
    values.score = m_session->displayScore();
    values.level = m_session->difficulty();
    // The index counts from 0, so index 1 of five rounds reads 2/5.
    values.progress = QString::number(m_roundIndex + 1) + QLatin1Char('/') + QString::number(rounds);
    values.compact = true;
    m_status->setValues(values);
    const QString blanks = blankCounter();
    // The chip is replaced rather than edited, and only when its text differs. Deleting the old
    // one also takes it out of the row, and deleting null the first time does nothing.
    if (!m_blankChip || m_blankChip->label() != blanks) {
        delete m_blankChip;
        m_blankChip = new StatusChip(QStringLiteral("text_fields"), blanks, true, m_status->parentWidget());
        m_blankChip->setObjectName(QStringLiteral("vevadivBlankCounter"));
        m_blankChip->setToolTip(QStringLiteral("Blanks"));
        m_statusRow->addWidget(m_blankChip);
    }
    m_begin->setVisible(!m_roundBegun);
    m_begin->setText(m_roundIndex == 0 ? QStringLiteral("Begin")
                                       : QStringLiteral("Begin round ") + QString::number(m_roundIndex + 1));
    refreshTokens();
    refreshBank();
}

// Counts the words the round hides, not those still open: a round of 3 in a passage of 12 reads
// 3/12 from its first tile to its last, and 0/12 is shown until Begin.
QString VevadivGamePlayScreen::blankCounter() const
{
    if (!m_puzzle)
        return QString();
    const int blanks = m_round ? int(m_round->round().blanks.size()) : 0;
    return QString::number(blanks) + QLatin1Char('/') + QString::number(m_puzzle->passage.tokens.size());
}

void VevadivGamePlayScreen::refreshTokens()
{
    const std::optional<int> next = m_round ? m_round->nextBlankIndex() : std::nullopt;
    for (VevadivTokenView* view : m_tokens) {
        const int index = view->token().index;
        VevadivTokenView::Shown shown = VevadivTokenView::Shown::text;
        // A word shows as a blank only while the round hides it and it is not yet filled. Without
        // a round every word is shown, which lets the passage be read between rounds. When nothing
        // is left to fill, next is empty and equals no index.
        if (m_round && m_round->round().hides(index) && !m_round->isFilled(index))
            shown = next == index ? VevadivTokenView::Shown::nextBlank : VevadivTokenView::Shown::blank;
        view->setShown(shown);
    }
}

// Keeps the surviving buttons when a tile is placed, so the rest of the bank keeps its order. It
// relies on beginRound() having emptied the flow when a round starts.
void VevadivGamePlayScreen::refreshBank()
{
    m_bankPlaceholder->setVisible(!m_roundBegun);
    m_roundComplete->setVisible(m_roundBegun && m_round && m_round->tiles().empty());
    if (!m_round) {
        vevadivClearLayout(m_bankFlow);
        return;
    }
    // Drop the placed tiles' buttons; a new round's tiles are made once.
    std::vector<VevadivTileButton*> shown = tileButtons();
    const auto inBank = [this](const QString& id) {
        return std::any_of(m_round->tiles().begin(), m_round->tiles().end(),
                           [&](const VevadivTile& t) { return t.id == id; });
    };
    for (VevadivTileButton* button : shown) {
        if (inBank(button->tile().id))
            continue;
        // The button leaves the flow at once but is deleted later, because this can run inside its
        // own clicked signal: tapTile() refreshes the bank while it still holds a reference to
        // that button's tile.
        m_bankFlow->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    // shown was collected before the removal, so taking away the last button does not count as an
    // empty bank here. Tiles are made only when the flow held none at the start.
    if (shown.empty() && !m_round->tiles().empty()) {
        const QFont tileFont = this->tileFont();
        const Qt::LayoutDirection direction = vevadivDirection(m_puzzle->passage.displayLanguage);
        for (const VevadivTile& tile : m_round->tiles()) {
            auto* button = new VevadivTileButton(tile, tileFont, direction, m_bankFlow->parentWidget());
            button->setObjectName(QStringLiteral("vevadivTile"));
            connect(button, &QAbstractButton::clicked, this, [this, button] { tapTile(button->tile()); });
            m_bankFlow->addWidget(button);
            button->show();
        }
    }
    // A correctly placed tile has already left the bank, so the right colour is seen on a hinted
    // tile and the wrong colour on a mistaken tap. An empty highlight matches no id and clears the
    // verdicts.
    for (VevadivTileButton* button : tileButtons())
        button->setVerdict(m_highlightedTile == button->tile().id ? std::optional(m_highlightCorrect) : std::nullopt);
    // The number of tiles may have changed, and with it the number of rows the bank needs.
    fitBank();
}

QFont VevadivGamePlayScreen::tileFont() const
{
    QFont tileFont = vevadivTileFont(font(), m_puzzle->passage.displayLanguage);
    if (m_tileScale < 1.0)
        tileFont.setPixelSize(std::max(1, qRound(tileFont.pixelSize() * m_tileScale)));
    return tileFont;
}

void VevadivGamePlayScreen::applyTileScale(double scale)
{
    // Remembered as well as applied, so that tiles made later by refreshBank() start at the size
    // the bank last settled on.
    m_tileScale = scale;
    const QFont tileFont = this->tileFont();
    for (VevadivTileButton* tile : tileButtons())
        tile->setTileFont(tileFont);
}

// Picks the bank's height, scroll bar policy and tile size together. Each call starts again from
// full-size tiles, so they grow back when the window grows or the bank empties.
void VevadivGamePlayScreen::fitBank()
{
    if (!m_bankScroll || !m_bank || !m_bank->layout() || !m_puzzle)
        return;
    // The bank shows all its tiles where the page has room, the passage pane giving way (it keeps
    // its next blank in view by itself): a tile below the bank's fold is a word to hunt for.
    QWidget* view = m_bankScroll->parentWidget();
    // The width the tiles flow in is the bank's own; before the bank has been laid out, the
    // column's inner width.
    int width = m_bankScroll->width();
    // 32 is the column's left and right margin of 16 each, set in buildGameView().
    if (width <= 0 || !m_bankScroll->testAttribute(Qt::WA_WState_Created))
        width = view->width() - 32;
    // The bank may claim at most 55 percent of the view: 440 pixels of 800. The rest is left for
    // the passage and the rows around it.
    const int room = std::max(0, view->height() * 11 / 20);
    QLayout* bankColumn = m_bank->layout();
    const QMargins margins = bankColumn->contentsMargins();
    const bool tilesShown = !tileButtons().empty();
    // Read from the flow itself: the column's own figure for it is refreshed only once the flow
    // has been laid out again.
    const auto heightAt = [&](int w) {
        w = std::max(0, w);
        if (!tilesShown)
            return bankColumn->totalHeightForWidth(w);
        return margins.top() + margins.bottom() + m_bankFlow->heightForWidth(std::max(0, w - margins.left() - margins.right()));
    };
    // The height is the one the tiles need beside the scroll bar: a bar shown while the bank was
    // too short narrows the tiles' width, and a height taken at the full width would then leave a
    // wrapped row below the fold with the bar kept for it. Where only the full width fits, the bar
    // stays off. Where the tiles fit at neither, they are set a little smaller before the bank
    // scrolls (the shuffled words of a long passage wrap into one row more or less by chance).
    static constexpr std::array kTileScales{1.0, 0.9, 0.8};
    const int bar = m_bankScroll->verticalScrollBar()->sizeHint().width();
    // Stays at the full room when no scale fits; the bank then scrolls with its tiles at the
    // smallest scale.
    int height = room;
    Qt::ScrollBarPolicy policy = Qt::ScrollBarAsNeeded;
    for (const double scale : kTileScales) {   // the last one tried stays
        applyTileScale(scale);
        // With room for 440, tiles that need 470 beside the bar but 430 at full width fail this
        // test and pass the next one, which sets the height to 430 and switches the bar off. Only
        // when both fail is the next smaller scale tried.
        if (const int besideBar = heightAt(width - bar); besideBar <= room) {
            height = besideBar;
            break;
        }
        if (const int full = heightAt(width); full <= room) {
            height = full;
            policy = Qt::ScrollBarAlwaysOff;
            break;
        }
        // Without tiles the scale has no effect on the height, so further tries would give the
        // same answer.
        if (!tilesShown)
            break;
    }
    m_bankScroll->setVerticalScrollBarPolicy(policy);
    // A new minimum height resizes the bank, and eventFilter() answers that by scheduling this
    // method again. Stopping at an unchanged height ends that circle and spares a needless scroll.
    if (height == m_bankScroll->minimumHeight())
        return;
    m_bankScroll->setMinimumHeight(height);
    // The passage pane's new height moves where its next blank should stand.
    scrollToNextBlank();
}

// Only listens: the event always goes on to the base class, so the scroll areas handle their
// resize as usual.
bool VevadivGamePlayScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        QPointer<VevadivGamePlayScreen> self(this);
        // The bank's width is known once the column has laid it out: fit its height to that width.
        if (watched == m_bankScroll)
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->fitBank();
            });
        // The passage rewraps in a pane of another size: its next blank may have left the view.
        else if (watched == m_passageScroll)
            scrollToNextBlank(true);
    }
    return QWidget::eventFilter(watched, event);
}

// The bank's share is taken from the view's height, so a change of the window must refit the bank
// even when the bank's own size stays the same.
void VevadivGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // After the column has taken the new size.
    QTimer::singleShot(0, this, [self = QPointer<VevadivGamePlayScreen>(this)] {
        if (self)
            self->fitBank();
    });
}

// Opens the round at m_roundIndex on a copy of its data, so playing it leaves the puzzle
// unchanged. A second click is ignored while a round is open.
void VevadivGamePlayScreen::beginRound()
{
    if (!m_puzzle || !m_session || m_roundBegun || m_finished)
        return;
    m_roundBegun = true;
    m_round.emplace(m_puzzle->rounds[size_t(m_roundIndex)]);
    m_highlightedTile.reset();
    // Must come before the refresh, because refreshBank() makes new tiles only when it finds the
    // flow empty.
    vevadivClearLayout(m_bankFlow);
    refreshGame();
    scrollToNextBlank();
}

// Tries the tile on the next blank, scores the result and redraws. The tap does not choose a
// blank; the round state always fills the first open one in reading order.
void VevadivGamePlayScreen::tapTile(const VevadivTile& tile)
{
    if (!m_session || !m_round || m_round->complete() || m_finished)
        return;
    const bool placed = m_round->placeTile(tile);
    m_highlightedTile = tile.id;
    m_highlightCorrect = placed;
    const bool study = m_mode == GamePlayMode::study;
    if (placed) {
        GameAnswer answer;
        answer.basePoints = study ? 8 : 18;
        // The tile just placed is already counted, so the first one earns 11, the second 10, and
        // the twelfth and later ones 0. The signed type matters: an unsigned difference would wrap
        // round instead of going negative.
        answer.speedBonus = std::max<int64_t>(0, 12 - int64_t(m_round->filled().size()));
        m_session->recordAnswer(true, answer);
    } else {
        GameAnswer answer;
        answer.wrongPenalty = study ? 1 : 8;
        m_session->recordAnswer(false, answer);
    }
    schedulePingClear();
    if (placed && m_round->complete()) {
        // In the last round completeRound() goes straight to finish() without redrawing, so this
        // refresh is what shows the final word in place.
        refreshGame();
        completeRound();
        return;
    }
    refreshGame();
    if (placed)
        scrollToNextBlank();
}

// Marks a tile for the next blank without placing it, and records a wrong answer with a penalty of
// 3 in either mode. Clicks on shown words or later blanks do nothing, and a finished round has no
// next blank for an index to equal.
void VevadivGamePlayScreen::hintBlank(int tokenIndex)
{
    if (!m_session || !m_round || m_finished || m_round->nextBlankIndex() != tokenIndex)
        return;
    const std::vector<VevadivTile>& bank = m_round->tiles();
    auto it = std::find_if(bank.begin(), bank.end(), [&](const VevadivTile& t) { return t.tokenIndex == tokenIndex; });
    // When the blank's own tile filled an earlier blank of the same word, a tile with that word serves.
    if (it == bank.end()) {
        const QString& word = m_puzzle->passage.tokens[size_t(tokenIndex)].text;
        it = std::find_if(bank.begin(), bank.end(), [&](const VevadivTile& t) { return t.text == word; });
    }
    if (it != bank.end()) {
        m_highlightedTile = it->id;
        m_highlightCorrect = true;
    }
    GameAnswer answer;
    answer.wrongPenalty = 3;
    m_session->recordAnswer(false, answer);
    schedulePingClear();
    refreshGame();
}

// Cancels the previous timer first; otherwise the timer of an earlier tap would wipe a newer
// highlight too soon. Only the bank shows the highlight, so only the bank is redrawn when it ends.
void VevadivGamePlayScreen::schedulePingClear()
{
    if (m_highlightTimer)
        m_highlightTimer->cancel();
    QPointer<VevadivGamePlayScreen> self(this);
    m_highlightTimer = gameFeedbackTimer(this, std::chrono::milliseconds(kHighlightMs), [self] {
        if (!self || !self->mounted())
            return;
        self->m_highlightedTile.reset();
        self->refreshBank();
    });
}

// Waits for the event loop so that pending layout changes can settle before positions are read.
// The next blank is looked up then, not now, because the round may have moved on or ended.
void VevadivGamePlayScreen::scrollToNextBlank(bool onlyIfHidden)
{
    QPointer<VevadivGamePlayScreen> self(this);
    QTimer::singleShot(0, this, [self, onlyIfHidden] {
        if (!self || !self->mounted() || !self->m_round)
            return;
        const std::optional<int> next = self->m_round->nextBlankIndex();
        if (!next || size_t(*next) >= self->m_tokens.size())
            return;
        QWidget* blank = self->m_tokens[size_t(*next)];
        QWidget* viewport = self->m_passageScroll->viewport();
        // A blank that is only partly visible counts as hidden and is scrolled to.
        if (onlyIfHidden && viewport->rect().contains(QRect(blank->mapTo(viewport, QPoint(0, 0)), blank->size())))
            return;
        scrollIntoViewAt(self->m_passageScroll, blank, 0.25, std::chrono::milliseconds(kScrollMs));
    });
}

// Moves on to the next round or, after the last, ends the game: with five rounds, index 4 is the
// one that finishes.
void VevadivGamePlayScreen::completeRound()
{
    if (!m_puzzle)
        return;
    if (m_roundIndex < int(m_puzzle->rounds.size()) - 1) {
        ++m_roundIndex;
        m_roundBegun = false;
        // Without a round state the passage is shown in full and the bank is emptied, until Begin
        // opens the next round.
        m_round.reset();
        m_highlightedTile.reset();
        refreshGame();
        scrollVerticallyTo(m_passageScroll, 0, std::chrono::milliseconds(kScrollMs), QEasingCurve::OutCubic);
        return;
    }
    finish();
}

void VevadivGamePlayScreen::finish()
{
    if (!m_session || m_finished)
        return;
    // Set before the session is closed, so a repeated call returns early and the session is
    // finished once. Taps, hints and Begin are refused from here on.
    m_finished = true;
    if (m_highlightTimer)
        m_highlightTimer->cancel();
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_session->finish();
    args.playEndSound = true;
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

// The widget of the blank that waits for a tile, or null when no round is open, the round is full
// or the game has ended.
QWidget* VevadivGamePlayScreen::probePrompt() const
{
    const std::optional<int> next = m_round && !m_finished ? m_round->nextBlankIndex() : std::nullopt;
    return next && size_t(*next) < m_tokens.size() ? m_tokens[size_t(*next)] : nullptr;
}

// Offers one button per distinct word still in the bank. Right or wrong comes from the same test a
// tap goes through, so the two cannot disagree.
std::vector<GameProbeChoice> VevadivGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    if (!m_session || !m_round || m_round->complete() || m_finished)
        return out;
    // Tiles of one word are one answer: either fills the blank the same.
    QSet<QString> offered;
    for (VevadivTileButton* button : tileButtons()) {
        const VevadivTile& tile = button->tile();
        // A hidden button is passed over before its word is noted, so a visible twin can still be
        // offered. isVisibleTo() ignores whether the screen itself is on display.
        if (offered.contains(tile.text) || !button->isVisibleTo(this))
            continue;
        offered.insert(tile.text);
        out.push_back({button, tile.text, m_round->isCorrectTile(tile), {}});
    }
    return out;
}

// Takes one step per call and returns true if it took one. After the first step it returns false
// until the load has delivered the puzzle and the session; the next call then begins the round.
bool VevadivGamePlayScreen::probeBeginPlay()
{
    // The passage the setup offers first, then the round's Begin.
    if (m_setupLoaded && !m_started && m_values.canStart()) {
        startSelectedPassage();
        return true;
    }
    if (m_puzzle && m_session && !m_roundBegun && !m_finished) {
        beginRound();
        return true;
    }
    return false;
}

// Ends the game wherever it stands, even in the middle of a round. Before there is a session
// finish() does nothing, and the result is false.
bool VevadivGamePlayScreen::probeEndLeg()
{
    finish();
    return m_finished;
}

// Registers under the id that vevadivScope() also writes as the session game, so the two have to
// change together.
void registerVevadivGame(GameScreens& screens)
{
    screens.add(kVevadivId, gameScreen<VevadivGamePlayScreen>);
}

} // namespace zyv

#include "moc_vevadiv_game_play_screen.cpp"
