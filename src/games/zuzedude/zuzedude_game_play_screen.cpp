/*
 * Shows the entry page of a Hebrew Bible audio practice and takes the learner from a tile to the
 * practice page. A tile click runs one coroutine through withBusy() and runBusy(), which hold the
 * busy flag, disable the tiles and turn failures into snack bars. Recommended, chosen and resumed
 * passages are each checked for audio and then meet in openPassage(), which stores the passage,
 * pushes the practice page and reads the saved state back when that page closes. The coroutines
 * hold the screen through a QPointer because it can be destroyed while they wait.
 */
#include "games/zuzedude/zuzedude_game_play_screen.h"

#include "core/audio/bible_audio_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/sqlite_practice_targets.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_data_repositories.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_how_to_play.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_route_lease.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/zuzedude/zuzedude_audio_coverage.h"
#include "games/zuzedude/zuzedude_passage_builder.h"
#include "games/zuzedude/zuzedude_passage_picker.h"
#include "games/zuzedude/zuzedude_practice_views.h"
#include "games/zuzedude/zuzedude_registration.h"
#include "features/play/game_flow/current_game_route_lease.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <random>

namespace zyv {

namespace {

// This one id both marks the scope as belonging to this game's session and registers the screen,
// so the two uses cannot drift apart.
const QString kZuzedudeId = QStringLiteral("zuzedude");
constexpr auto kZuzedudeEntrySnackMs = std::chrono::milliseconds(10000);

QLabel* zuzedudeText(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text is forced so that a character such as < is shown as it stands; QLabel's automatic
    // format could read it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

bool zuzedudeIsDeck(const StudyScope& scope)
{
    return scope.source == StudyScopeSource::deck;
}

// A passage lies within one chapter, so only verse numbers need comparing, and both ends count: a
// passage of verses 3 to 5 holds verse 5 but not verse 6.
bool zuzedudeInPassage(const VerseWord& word, const ZuzedudePassage& passage)
{
    return word.bookId == passage.bookId && word.chapter == passage.chapter && word.verse >= passage.startVerse
        && word.verse <= passage.endVerse;
}

// The Hebrew Bible verse words of the items, in their order, whose verse has audio on this
// device (all of them when the device cannot tell).
std::vector<VerseWord> zuzedudeCandidates(const std::vector<StudyScopePoolItem>& items,
                                          const std::optional<BibleAudioCoverage>& coverage)
{
    std::vector<VerseWord> out;
    for (const StudyScopePoolItem& item : items) {
        // An item without a source word names no verse to play, and a New Testament word has no
        // Hebrew Bible audio, so both are passed over.
        if (!item.sourceWord || item.sourceWord->bookId >= kZuzedudeFirstNewTestamentBook)
            continue;
        const VerseWord& word = *item.sourceWord;
        if (!coverage || coverage->contains(word.bookId, word.chapter, word.verse))
            out.push_back(word);
    }
    return out;
}

// The first candidate's passage that has audio.
QCoro::Task<std::optional<ZuzedudePassage>> zuzedudeFirstPlayable(ZuzedudePassageBuilder build,
                                                                 std::vector<VerseWord> candidates,
                                                                 GameLoadGuard guard, int count)
{
    // Candidates are tried one at a time and the search ends at the first success, so the order of
    // the list is the order of preference. The parameters are taken by value, which keeps them
    // alive in the coroutine's frame across each wait.
    for (const VerseWord& word : candidates)
        if (auto passage = co_await build.buildPlayablePassage(word.bookId, word.chapter, guard, count, word.verse))
            co_return passage;
    co_return std::nullopt;
}

// One one-verse passage per distinct key among the candidates (Strong's key, else the word id).
QCoro::Task<std::vector<ZuzedudeNextPassage>> zuzedudeOneVersePassages(ZuzedudePassageBuilder build,
                                                                      std::vector<VerseWord> candidates,
                                                                      GameLoadGuard guard)
{
    QSet<QString> used;
    std::vector<ZuzedudeNextPassage> records;
    for (const VerseWord& candidate : candidates) {
        // Words that share a Strong's key count as one: three verses with the same key give at
        // most one record. A word without a key stands for itself through its word id.
        const QString key = candidate.strongsKey.value_or(QString::number(candidate.wordId));
        if (used.contains(key))
            continue;
        std::optional<ZuzedudePassage> passage =
            co_await build.buildPlayablePassage(candidate.bookId, candidate.chapter, guard, 1, candidate.verse);
        if (!passage)
            continue;
        // The key is marked as used only once a passage has been built. Marked any earlier, a
        // candidate without audio would block a later verse of the same word that has some.
        used.insert(key);
        records.push_back({candidate, std::move(*passage)});
    }
    co_return records;
}

// The text with the sentence that says what can be practised, when there is one.
QString zuzedudeWithCoverage(const QString& text, const QString& sentence)
{
    return sentence.isEmpty() ? text : text + QLatin1Char(' ') + sentence;
}

} // namespace

// A deck scope passes whatever its language code is, because nextScopedPassage() later keeps only
// its Hebrew Bible words. Any other scope passes with no language code or with "H".
bool zuzedudeScopeAllowsHebrewAudio(const StudyScope& scope)
{
    if (zuzedudeIsDeck(scope))
        return true;
    return !scope.languageCode || *scope.languageCode == QStringLiteral("H");
}

// ---- tile

ZuzedudeEntryTile::ZuzedudeEntryTile(const QString& icon, const QString& title, QWidget* parent)
    : PressableRow(parent), m_icon(icon)
{
    setObjectName(QStringLiteral("zuzedudeEntryTile"));
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(14);
    m_glyph = new QLabel(this);
    // Both icon labels let mouse events through, so a press on an icon reaches the row itself,
    // which is the button.
    m_glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_glyph->setFixedSize(28, 28);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = rowLabel(title, QStringLiteral("zuzedudeTileTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = rowLabel(QString(), QStringLiteral("zuzedudeTileSubtitle"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_chevron = new QLabel(this);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chevron->setFixedSize(24, 24);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // Gives the tile its first colours. It uses both icon labels and both text labels, so it has
    // to come after all four have been created.
    recolor();
}

// The accessible description follows the visible subtitle, so a screen reader is also told of
// changes such as "Checking saved practice...".
void ZuzedudeEntryTile::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    setAccessibleDescription(subtitle);
}

QString ZuzedudeEntryTile::title() const { return m_title->text(); }
QString ZuzedudeEntryTile::subtitle() const { return m_subtitle->text(); }

void ZuzedudeEntryTile::recolor()
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    // A disabled tile draws everything in the foreground colour at 48%.
    QColor ink = scheme.onSurface;
    QColor muted = scheme.onSurfaceVariant;
    QColor accent = scheme.primary;
    if (!isEnabled()) {
        ink.setAlphaF(0.48f);
        muted = ink;
        accent = ink;
    }
    // An icon's colour is baked into its pixmap, unlike the text, which takes its colour from a
    // palette. Both pixmaps are therefore drawn again whenever the colours change.
    m_glyph->setPixmap(AppIcon::icon(m_icon, accent, 28).pixmap(28, 28));
    m_chevron->setPixmap(AppIcon::icon(QStringLiteral("chevron_right"), muted, 24).pixmap(24, 24));
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, ink);
    m_title->setPalette(title);
    QPalette sub = m_subtitle->palette();
    sub.setColor(QPalette::WindowText, muted);
    m_subtitle->setPalette(sub);
}

void ZuzedudeEntryTile::changeEvent(QEvent* event)
{
    PressableRow::changeEvent(event);
    // These are the two events that alter what recolor() reads: the enabled state and the theme.
    // recolor() sets palettes on the child labels, not on the tile, so it does not trigger itself
    // through this handler.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        recolor();
}

void ZuzedudeEntryTile::paintEvent(QPaintEvent*)
{
    paintCard();
}

// ---- screen

ZuzedudeGamePlayScreen::ZuzedudeGamePlayScreen(const GameBuildArgs& args, QWidget* parent)
    : QWidget(parent), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode)
{
    setObjectName(QStringLiteral("zuzedudeGamePlayScreen"));
    // Fetched early because builder() and showCoverage() both use it, and the latter is started at
    // the end of this constructor.
    m_bible = m_services.getShared<BibleRepository>();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    GameAppBar::Options bar;
    bar.playing = false;   // no game runs here: its button leaves the game
    outer->addWidget(new GameAppBar(m_metadata.title, bar, this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("zuzedudeEntryScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; scroll->setWidget(content) further down hands it to the scroll area,
    // which then owns it and the widgets inside.
    auto* content = new QWidget;
    auto* centred = new QHBoxLayout(content);
    centred->setContentsMargins(20, 16, 20, 24);
    auto* inner = new QWidget(content);
    inner->setMaximumWidth(720);
    centred->addWidget(inner);
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);

    m_progress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 2.0, inner);
    m_progress->setObjectName(QStringLiteral("zuzedudeBusy"));
    m_column->addWidget(m_progress);

    auto* title = zuzedudeText(
        QStringLiteral("Listen, repeat, record, and continue through Hebrew Bible audio at your own pace."), inner,
        QStringLiteral("zuzedudeIntroTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    m_column->addWidget(title);
    m_column->addWidget(zuzedudeText(
        QStringLiteral("Choose a passage with available ZYV Bible audio. ZUZEDUDE will keep the interface calm and will "
                       "not start playback until you begin practice."),
        inner));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* howTo = new AppButton(QStringLiteral("How to Play"), QStringLiteral("help_outline"), AppButton::Style::outlined,
                                inner);
    howTo->setObjectName(QStringLiteral("gameHowToPlayButton"));
    connect(howTo, &QPushButton::clicked, this,
            [this] { spawn(openGameHowToPlay(this, m_metadata), "zuzedude how to play"); });
    auto* scope = new AppButton(QStringLiteral("Study Scope"), QStringLiteral("tune"), AppButton::Style::outlined, inner);
    scope->setObjectName(QStringLiteral("gameStudyScopeButton"));
    // The navigator is looked up at the click and not stored, since the screen may not have been
    // placed under one while it is being constructed. Without a navigator the click does nothing.
    connect(scope, &QPushButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            spawn(navigator->pushNamed(routes::studyScope), "zuzedude study scope");
    });
    buttons->addWidget(howTo);
    buttons->addWidget(scope);
    buttons->addStretch(1);
    m_column->addLayout(buttons);

    m_recommend = new ZuzedudeEntryTile(QStringLiteral("auto_awesome"), QStringLiteral("Recommended passage"), inner);
    m_recommend->setSubtitle(
        QStringLiteral("Use Study Scope and audio availability to choose a manageable Hebrew passage."));
    m_choose = new ZuzedudeEntryTile(QStringLiteral("menu_book"), QStringLiteral("Choose passage"), inner);
    m_choose->setSubtitle(QStringLiteral("Select a Bible passage or range with recorded audio."));
    // Gets no subtitle here: its text depends on the saved practice, so refresh() sets it.
    m_continue = new ZuzedudeEntryTile(QStringLiteral("history"), QStringLiteral("Continue last practice"), inner);
    connect(m_recommend, &QAbstractButton::clicked, this, &ZuzedudeGamePlayScreen::recommendPassage);
    connect(m_choose, &QAbstractButton::clicked, this, &ZuzedudeGamePlayScreen::choosePassage);
    connect(m_continue, &QAbstractButton::clicked, this, &ZuzedudeGamePlayScreen::resumeLastPassage);
    m_column->addWidget(m_recommend);
    m_column->addWidget(m_choose);
    m_column->addWidget(m_continue);
    m_coverage = zuzedudeText(QString(), inner, QStringLiteral("zuzedudeCoverage"));
    QFont small = m_coverage->font();
    small.setPixelSize(13);
    m_coverage->setFont(small);
    m_coverage->setContentsMargins(4, 0, 4, 0);
    // Stays hidden while it has no text, so that it takes no room in the column; showCoverage()
    // fills it and shows it once the coverage is known.
    m_coverage->setVisible(false);
    m_column->addWidget(m_coverage);

    // Made without a practice state, as none has been read yet. It also holds the card's place in
    // the column, which rebuildCards() later fills with a card for the saved state.
    m_summary = new ZuzedudePracticeSummaryCard(std::nullopt, inner);
    m_column->addWidget(m_summary);

    m_note = buildNote(inner);
    m_column->addWidget(m_note);
    m_column->addStretch(1);

    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // Remembers the surface colour under which the note and the card were made. The restyle timer
    // compares against it to tell whether they need making again.
    m_builtScheme = AppTheme::active().scheme.surface;
    refresh();
    QPointer<ZuzedudeGamePlayScreen> self(this);
    // loadLastPassage() gives up on a screen that is not mounted, so it waits for a turn of the
    // event loop, which lets the caller place the screen first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadLastPassage();
    });
    // Runs outside withBusy(), so the tiles stay usable while the coverage is being read.
    spawn(showCoverage(this), "zuzedude audio coverage");
}

QString ZuzedudeGamePlayScreen::coverageText() const
{
    return m_coverage->text();
}

QCoro::Task<> ZuzedudeGamePlayScreen::showCoverage(QPointer<ZuzedudeGamePlayScreen> self)
{
    // The constructor makes this call, so the screen exists at this point. After each wait below
    // it may have been closed, and self is tested again before it is used.
    ZuzedudePassageBuilder build = self->builder();
    const std::optional<BibleAudioCoverage> coverage = co_await build.readyCoverage();
    // When the device cannot tell its coverage the label stays hidden, so the page makes no
    // statement about installed audio.
    if (!self || !coverage)
        co_return;
    const std::vector<Book> books = co_await self->m_bible->books();
    if (!self)
        co_return;
    self->m_coverage->setText(zuzedudeCoverageSentence(coverage, books));
    self->m_coverage->setVisible(true);
}

ZuzedudeGamePlayScreen::~ZuzedudeGamePlayScreen() = default;

QWidget* ZuzedudeGamePlayScreen::buildNote(QWidget* parent) const
{
    auto* note = new QFrame(parent);
    note->setObjectName(QStringLiteral("zuzedudeNote"));
    const ColorScheme& colors = AppTheme::active().scheme;
    const QColor tint = colors.surfaceContainerHighest;
    // The selector names this one object, so the background applies to the frame and not to the
    // labels inside it, which are QFrames too. HexArgb keeps the tint's alpha in the style sheet.
    note->setStyleSheet(
        QStringLiteral("#zuzedudeNote { background: %1; border-radius: 12px; }").arg(tint.name(QColor::HexArgb)));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(14, 10, 14, 10);
    noteRow->setSpacing(10);
    auto* info = new QLabel(note);
    info->setPixmap(AppIcon::icon(QStringLiteral("info_outline"), colors.primary, 20).pixmap(20, 20));
    noteRow->addWidget(info, 0, Qt::AlignTop);
    QLabel* text = zuzedudeText(QStringLiteral("ZUZEDUDE keeps local voice recordings on this device only. Practice "
                                               "progress is gentle resume metadata, not a score."),
                                note);
    // Inside a style sheet a label takes the application's palette, not the window's theme.
    QPalette ink = text->palette();
    ink.setColor(QPalette::WindowText, colors.onSurface);
    text->setPalette(ink);
    noteRow->addWidget(text, 1);
    return note;
}

// Makes the summary card and the note again in the same places of the column. For each, the new
// widget is made under the old one's parent and swapped into the layout before the old one is
// deleted, and the member is reassigned last because the earlier steps still need the old pointer.
void ZuzedudeGamePlayScreen::rebuildCards()
{
    // Both take the theme's colours when they are made.
    m_builtScheme = AppTheme::active().scheme.surface;
    auto* card = new ZuzedudePracticeSummaryCard(m_practiceState, m_summary->parentWidget());
    // replaceWidget() hands back the layout item of the widget it took out, and the caller owns
    // that item. Deleting it does not delete the widget, which is why the old card is deleted
    // separately.
    delete m_column->replaceWidget(m_summary, card);
    delete m_summary;
    m_summary = card;
    QWidget* note = buildNote(m_note->parentWidget());
    delete m_column->replaceWidget(m_note, note);
    delete m_note;
    m_note = note;
}

void ZuzedudeGamePlayScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme switch blends the palette over a few frames; the views are made again once it has
    // settled (made mid-way, their style sheets would keep a colour of the blend).
    if (event->type() != QEvent::PaletteChange)
        return;
    if (!m_restyle) {
        m_restyle = new QTimer(this);
        m_restyle->setSingleShot(true);
        m_restyle->setInterval(120);
        connect(m_restyle, &QTimer::timeout, this, [this] {
            // The cards may already have this colour, either because the theme ended where it
            // began or because loadLastPassage() rebuilt them in the meantime. Nothing is made
            // again then.
            if (AppTheme::active().scheme.surface == m_builtScheme)
                return;
            rebuildCards();
            
        });
    }
    // Starting a running timer restarts it, so a burst of palette events leads to one rebuild, 120
    // ms after the last. Events at 0, 16 and 32 ms make it fire at about 152 ms.
    m_restyle->start();
}

bool ZuzedudeGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

// The key is worked out from the current profile at each call and not cached, so after a change of
// profile the next read or write uses that profile's key. Without a profile controller the
// signed-out profile is used.
QString ZuzedudeGamePlayScreen::lastPassageKey() const
{
    auto* profiles = m_services.find<UserProfileController>();
    return zuzedudeLastPassageKey(profiles ? profiles->profile() : UserAccessProfile::signedOut());
}

QString ZuzedudeGamePlayScreen::practiceStateKey() const
{
    auto* profiles = m_services.find<UserProfileController>();
    return zuzedudePracticeStateKey(profiles ? profiles->profile() : UserAccessProfile::signedOut());
}

// Returns a copy marked for this game and leaves the controller's scope as it was. Without a
// controller it starts from a default scope.
StudyScope ZuzedudeGamePlayScreen::activeScope() const
{
    auto* scopes = m_services.find<StudyScopeController>();
    StudyScopeChanges changes;
    changes.sessionGame = kZuzedudeId;
    return (scopes ? scopes->scope() : StudyScope()).copyWith(changes);
}

// Each action gets a builder of its own. recommend() and nextScopedPassage() restrict theirs to
// the installed audio while choose() and resume() do not, so a shared builder would carry the
// restriction from one action to another.
ZuzedudePassageBuilder ZuzedudeGamePlayScreen::builder() const
{
    return ZuzedudePassageBuilder(m_bible, m_services.getShared<BibleAudioService>());
}

// Derives the tiles and the progress bar from m_busy, m_checking, m_lastPassage and
// m_practiceState. Code that changes one of these has to call it afterwards, or the page keeps
// showing the old state.
void ZuzedudeGamePlayScreen::refresh()
{
    m_progress->setVisible(m_busy);
    m_recommend->setEnabled(!m_busy);
    m_choose->setEnabled(!m_busy);
    m_continue->setEnabled(!m_busy && m_lastPassage.has_value());
    // Tested first because no passage is known until the check has ended; in the other order the
    // tile would say that nothing was saved while the answer was still open.
    if (m_checking)
        m_continue->setSubtitle(QStringLiteral("Checking saved practice..."));
    else if (!m_lastPassage)
        m_continue->setSubtitle(QStringLiteral("Resume state will appear here after you choose a passage."));
    else
        m_continue->setSubtitle(m_practiceState ? m_practiceState->resumeLabel() : m_lastPassage->label());
}

// Reads the saved passage and practice state for the current profile under a route lease. It runs
// once after construction and again whenever a practice page opened from here has closed, which is
// how new totals reach the page.
void ZuzedudeGamePlayScreen::loadLastPassage()
{
    const std::unique_ptr<GameRouteLease> lease = makeCurrentGameRouteLease(m_services);
    bool current = false;
    try {
        // The lease is asked on both sides of mounted(), so one that lapses during that call still
        // counts as lost. If a check throws, current stays false and nothing is read.
        current = lease->isCurrent() && mounted() && lease->isCurrent();
    } catch (const std::exception& error) {
        qCWarning(lcServices) << "zuzedude saved practice check failed:" << errorText(error);
    }
    std::optional<QString> passageText;
    std::optional<QString> stateText;
    if (current) {
        Preferences& prefs = Preferences::shared();
        passageText = prefs.getString(lastPassageKey());
        stateText = prefs.getString(practiceStateKey());
    }
    // Released before the early return below, so the lease is given back on both paths. The texts
    // have been copied out by then.
    lease->dispose();
    if (!current)
        return;   // read again when the practice page closes or the screen is rebuilt
    // The passage decoder takes a string, so a missing entry is handled here, while the practice
    // state's decoder accepts the optional itself. Having no passage leaves the Continue tile
    // disabled.
    m_lastPassage = passageText ? ZuzedudePassage::tryDecode(*passageText) : std::nullopt;
    m_practiceState = ZuzedudePracticeState::tryDecode(stateText);
    m_checking = false;
    // The card is made from the state it shows.
    rebuildCards();
    refresh();
    emit savedPracticeLoaded();
}

// Hides whatever is on show before adding the new text, and keeps that text in m_shownSnack, by
// which openPassage() later recognises a message that came from here.
void ZuzedudeGamePlayScreen::showSnackBar(const QString& text) const
{
    if (!mounted())
        return;
    if (SnackBarHost* host = SnackBarHost::of(this)) {
        host->hide();
        host->showMessage(text, kZuzedudeEntrySnackMs);
        m_shownSnack = text;
    }
}

// ---- actions

void ZuzedudeGamePlayScreen::withBusy(Action action)
{
    // One action runs at a time: a request made while another is under way is dropped, not queued.
    if (m_busy || !mounted())
        return;
    spawn(runBusy(this, std::move(action)), "zuzedude entry action");
}

// Runs the action between setting and clearing m_busy. The catch clauses let control fall through
// to the lines at the end, so an action that failed with one of these exceptions also leaves the
// tiles usable.
QCoro::Task<> ZuzedudeGamePlayScreen::runBusy(QPointer<ZuzedudeGamePlayScreen> self, Action action)
{
    self->m_busy = true;
    self->refresh();
    try {
        QPointer<ZuzedudeGamePlayScreen> screen = self;
        // The guard's test holds its own QPointer copy, so it can still be asked after the screen
        // has been destroyed and then answers false without touching the dead object.
        const GameLoadGuard guard([screen] { return screen && screen->mounted(); },
                                  scoreSnapshotGuardOptions(self->m_services));
        co_await action(guard);
    } catch (const StaleScoreSnapshot&) {
        // The screen closed or the learner's scores moved on: nothing to say.
    } catch (const ZuzedudePassageSelectionException& error) {
        // The message goes straight to the host, not through showSnackBar(), so m_shownSnack does
        // not record it and it is not counted among the progress messages that openPassage()
        // clears away.
        if (self && self->mounted())
            if (SnackBarHost* host = SnackBarHost::of(self.data()))
                host->showMessage(error.message());
    } catch (const std::exception& error) {
        // Anything else would vanish with the tile's tap: say what stopped the passage.
        const QString text = errorText(error);
        qCWarning(lcServices) << "zuzedude entry action failed:" << text;
        if (self && self->mounted())
            if (SnackBarHost* host = SnackBarHost::of(self.data()))
                host->showMessage(QStringLiteral("Unable to prepare ZUZEDUDE audio: ") + text);
    }
    // openPassage() waits for the practice page inside the action, so m_busy stays set throughout
    // the practice, and the screen may be gone by the time control arrives here.
    if (!self)
        co_return;
    self->m_busy = false;
    self->refresh();
}

void ZuzedudeGamePlayScreen::recommendPassage()
{
    // withBusy() makes the same test, but it is needed here too: otherwise a call during a running
    // action could still show the language message below.
    if (m_busy || !mounted())
        return;
    const StudyScope scope = activeScope();
    // Checked before withBusy(), so a scope in another language is answered at once, without a
    // busy state or a pool query.
    if (!zuzedudeScopeAllowsHebrewAudio(scope)) {
        showSnackBar(
            QStringLiteral("ZUZEDUDE currently uses Hebrew Bible audio. Adjust Study Scope or choose a Hebrew passage."));
        return;
    }
    QPointer<ZuzedudeGamePlayScreen> self(this);
    withBusy([self, scope](GameLoadGuard guard) { return recommend(self, scope, guard); });
}

QCoro::Task<> ZuzedudeGamePlayScreen::recommend(QPointer<ZuzedudeGamePlayScreen> self, StudyScope scope,
                                                GameLoadGuard guard)
{
    // A deck is practised by its words: nextScopedPassage() picks one of them and returns its
    // verse with that word as the anchor. The rest of this function serves the other scopes and
    // passes no anchor on.
    if (zuzedudeIsDeck(scope)) {
        ZuzedudeNextPassage record = co_await guard.wait(nextScopedPassage(self, scope));
        co_await openPassage(self, std::move(record.passage), guard, std::move(record.anchor));
        co_return;
    }
    self->showSnackBar(QStringLiteral("Finding a Hebrew audio passage..."));
    StudyScopeChanges hebrew;
    hebrew.languageCode = QStringLiteral("H");
    // The language test has already let through scopes with no language set. Setting "H" makes the
    // pool, the verse count and the narrowed scopes below all work on Hebrew.
    scope = scope.copyWith(hebrew);
    const StudyScopePoolBuilder pools = self->m_services.get<StudyScopePoolBuilder>();
    const StudyScopePoolResult pool = co_await guard.wait(pools.comprehensionVersePool(scope, 120, true));
    const int count = co_await guard.wait(self->targetVerseCount(scope));
    // Only audio on this device is recommended: without a server every other verse fails.
    ZuzedudePassageBuilder build = self->builder();
    // Read once and used for three things: restricting the builder, filtering the candidates and,
    // when the first draw gives nothing, narrowing the scope.
    const std::optional<BibleAudioCoverage> coverage = co_await guard.wait(build.readyCoverage());
    build.restrictTo(coverage);
    std::optional<ZuzedudePassage> passage =
        co_await zuzedudeFirstPlayable(build, zuzedudeCandidates(pool.items, coverage), guard, count);
    // A draw over the whole scope seldom lands in a few chapters with audio: draw again within them.
    if (!passage && coverage) {
        // Makes at most one further draw per covered book and stops at the first playable passage.
        // With audio for two books that the scope holds, that is two draws at the most. Without
        // known coverage there is nothing to narrow to and the step is skipped.
        for (const StudyScope& narrowed : zuzedudeCoveredScopes(scope, *coverage)) {
            const StudyScopePoolResult more = co_await guard.wait(pools.comprehensionVersePool(narrowed, 120, true));
            passage = co_await zuzedudeFirstPlayable(build, zuzedudeCandidates(more.items, coverage), guard, count);
            if (passage)
                break;
        }
    }
    if (!passage) {
        // The book names serve only to word the coverage sentence, so they are read only when the
        // search has failed.
        const std::vector<Book> books = co_await guard.wait(self->m_bible->books());
        self->showSnackBar(zuzedudeWithCoverage(QStringLiteral("No Hebrew Bible audio was available for this Study Scope."),
                                                zuzedudeCoverageSentence(coverage, books)));
        co_return;
    }
    // This scope is not a deck, so there is no anchor to give. openPassage() reads the active
    // scope again and looks for an anchor itself if that has become a deck.
    if (self->mounted())
        co_await openPassage(self, std::move(*passage), guard, std::nullopt);
}

QCoro::Task<int> ZuzedudeGamePlayScreen::targetVerseCount(StudyScope scope) const
{
    // Matches the deck path, where zuzedudeOneVersePassages() builds passages of a single verse.
    if (zuzedudeIsDeck(scope))
        co_return 1;
    std::shared_ptr<LanguageSkillRepository> skills;
    std::shared_ptr<ScoreSnapshotRepository> snapshots;
    // Both repositories are optional. Each is fetched only when registered; otherwise its pointer
    // is passed on as null.
    if (m_services.isRegistered<LanguageSkillRepository>())
        skills = m_services.getShared<LanguageSkillRepository>();
    if (m_services.isRegistered<ScoreSnapshotRepository>())
        snapshots = m_services.getShared<ScoreSnapshotRepository>();
    // A local of the coroutine, so it lives until the count arrives. Nothing of the screen is read
    // once that wait has begun, which lets the screen close in the meantime.
    const LegacyPracticeTargets targets(std::move(skills), std::move(snapshots));
    co_return co_await targets.zuzedudeVerseCount(scope.difficulty);
}

void ZuzedudeGamePlayScreen::choosePassage()
{
    QPointer<ZuzedudeGamePlayScreen> self(this);
    withBusy([self](GameLoadGuard guard) { return choose(self, guard); });
}

QCoro::Task<> ZuzedudeGamePlayScreen::choose(QPointer<ZuzedudeGamePlayScreen> self, GameLoadGuard guard)
{
    const std::optional<ZuzedudePassageDraft> draft =
        co_await guard.wait(ZuzedudePassagePickerDialog::open(self.data(), self->m_services, self->m_bible));
    // Leaving the dialog without a draft is no failure, so the action ends without a message.
    if (!draft || !self->mounted())
        co_return;
    self->showSnackBar(QStringLiteral("Checking audio coverage..."));
    ZuzedudePassageBuilder build = self->builder();
    // Both ends of the selection count: verses 3 to 7 ask for 7 - 3 + 1 = 5 verses, from 3 with 7
    // as the last. The builder is not restricted to the installed coverage here, unlike in
    // recommend().
    std::optional<ZuzedudePassage> passage =
        co_await build.buildPlayablePassage(draft->book.bookId, draft->chapter, guard,
                                            draft->lastVerse - draft->firstVerse + 1, draft->firstVerse,
                                            draft->lastVerse);
    if (!passage) {
        self->showSnackBar(QStringLiteral("No complete Hebrew Bible audio covers that selected passage."));
        co_return;
    }
    co_await openPassage(self, std::move(*passage), guard, std::nullopt);
}

void ZuzedudeGamePlayScreen::resumeLastPassage()
{
    if (!m_lastPassage)
        return;
    QPointer<ZuzedudeGamePlayScreen> self(this);
    withBusy([self](GameLoadGuard guard) { return resume(self, guard); });
}

QCoro::Task<> ZuzedudeGamePlayScreen::resume(QPointer<ZuzedudeGamePlayScreen> self, GameLoadGuard guard)
{
    if (!self->m_lastPassage)
        co_return;
    // A copy, because loadLastPassage() assigns the member and could do so while the audio check
    // is being awaited.
    const ZuzedudePassage passage = *self->m_lastPassage;
    ZuzedudePassageBuilder build = self->builder();
    if (!co_await build.passageHasAudio(passage, guard)) {
        self->showSnackBar(QStringLiteral("The previous ZUZEDUDE passage audio is unavailable."));
        co_return;
    }
    // The passage keeps its stored position, where the practice page resumes.
    co_await openPassage(self, passage, guard, std::nullopt);
}

// The last step shared by all three tiles: settle the anchor, store the passage, open the practice
// page, then read back what that page saved. In a deck scope the anchor is required, a word of the
// deck that occurs in the passage; in other scopes it may be absent.
QCoro::Task<> ZuzedudeGamePlayScreen::openPassage(QPointer<ZuzedudeGamePlayScreen> self, ZuzedudePassage passage,
                                                  GameLoadGuard guard, std::optional<VerseWord> anchor)
{
    guard.check();
    const StudyScope scope = self->activeScope();
    // Chosen and resumed passages arrive without an anchor. In a deck scope the first pool target
    // whose verse lies in the passage becomes the anchor; passages from nextScopedPassage() bring
    // their own and skip this query.
    if (!anchor && zuzedudeIsDeck(scope) && self->m_services.isRegistered<StudyScopePoolBuilder>()) {
        const StudyScopePoolBuilder pools = self->m_services.get<StudyScopePoolBuilder>();
        const StudyScopePoolResult pool = co_await guard.wait(pools.comprehensionVersePool(scope, 800, false));
        for (const StudyScopePoolItem& target : pool.targets())
            if (target.sourceWord && zuzedudeInPassage(*target.sourceWord, passage)) {
                anchor = target.sourceWord;
                break;
            }
    }
    // Thrown before anything is written, so a passage refused here does not replace the one stored
    // for Continue. runBusy() shows the message.
    if (zuzedudeIsDeck(scope) && !anchor)
        throw ZuzedudePassageSelectionException(
            QStringLiteral("The selected passage contains none of the deck cards available for this session."));
    // Asked again because the pool query may have taken a while, and the next line is the first
    // lasting change: it overwrites the stored passage.
    guard.check();
    // Written before the page opens, so this passage can be resumed even if the practice page
    // stores nothing itself.
    Preferences::shared().setString(self->lastPassageKey(), passage.encode());
    if (!self->mounted())
        co_return;
    self->m_lastPassage = passage;
    self->refresh();

    ZuzedudePracticeArgs args;
    // Only a pointer is passed, so the container has to outlive the practice page.
    args.services = &self->m_services;
    args.passage = passage;
    args.game = self->m_metadata;
    args.origin = GameSessionFactory::practiceOrigin(self->m_metadata, scope);
    args.anchor = anchor;
    args.studyMode = self->m_mode == GamePlayMode::study;
    // The lambda is a plain function, not a coroutine: it copies its captures into the parameters
    // of nextScopedPassage(), so the returned task does not depend on the lambda. If the screen
    // has gone, it throws at the call itself, before any task exists.
    args.nextPassage = [self, scope]() -> QCoro::Task<ZuzedudeNextPassage> {
        if (!self)
            throw StaleScoreSnapshot();
        return nextScopedPassage(self, scope);
    };
    // An optional hook that is given the finished arguments, just before they are moved into the
    // practice page.
    if (self->m_practiceSetup)
        self->m_practiceSetup(args);
    // "Checking audio coverage..." has had its say: it would lie over the practice controls.
    if (SnackBarHost* host = SnackBarHost::of(self.data()); host && !self->m_shownSnack.isEmpty()
                                                             && host->currentText() == self->m_shownSnack)
        host->hide();
    auto* practice = new ZuzedudePracticeScreen(std::move(args));
    // Kept for the probe methods, which reach the session, the current verse line and the page's
    // route through it.
    self->m_practice = practice;
    auto* boundary = new GameRouteBoundary(self->m_services, practice);
    Navigator* navigator = Navigator::of(self.data());
    // Until push() takes it over, the boundary has no owner, so without a navigator it has to be
    // deleted by hand.
    if (!navigator) {
        delete boundary;
        co_return;
    }
    // The wait lasts until the practice page has closed. The screen may have closed as well by
    // then, so it is tested before the saved state is read.
    co_await navigator->push(
        std::make_unique<Route>(RouteSettings{QStringLiteral("zuzedudePractice"), {}}, RouteKind::page, boundary));
    if (!self || !self->mounted())
        co_return;
    guard.check();
    // The tile and the summary show what the practice page stored.
    self->loadLastPassage();
}

// Draws a single verse together with the word that anchors it. It serves recommend() for decks
// and, through args.nextPassage, the practice page; the latter call comes without a guard, so this
// function makes its own.
QCoro::Task<ZuzedudeNextPassage> ZuzedudeGamePlayScreen::nextScopedPassage(QPointer<ZuzedudeGamePlayScreen> self,
                                                                         StudyScope scope)
{
    QPointer<ZuzedudeGamePlayScreen> screen = self;
    const GameLoadGuard guard([screen] { return screen && screen->mounted(); },
                              scoreSnapshotGuardOptions(self->m_services));
    const StudyScopePoolBuilder pools = self->m_services.get<StudyScopePoolBuilder>();
    const StudyScopePoolResult pool = co_await guard.wait(pools.comprehensionVersePool(scope, 800, true));
    // As for a recommendation: only verses whose audio lies on this device.
    ZuzedudePassageBuilder build = self->builder();
    const std::optional<BibleAudioCoverage> coverage = co_await guard.wait(build.readyCoverage());
    build.restrictTo(coverage);
    std::mt19937 random(std::random_device{}());
    std::vector<VerseWord> candidates = zuzedudeCandidates(pool.targets(), coverage);
    // zuzedudeOneVersePassages() keeps the first playable verse of each key, so the shuffle
    // decides which verse represents a word that occurs in several.
    std::shuffle(candidates.begin(), candidates.end(), random);
    // Unlike zuzedudeFirstPlayable(), this builds a passage for each distinct key that has a
    // playable verse, because the scheduler below needs a set of words to choose from.
    std::vector<ZuzedudeNextPassage> records = co_await zuzedudeOneVersePassages(build, std::move(candidates), guard);
    if (records.empty() && coverage) {
        std::vector<StudyScope> narrowed = zuzedudeCoveredScopes(scope, *coverage);
        // The loop ends at the first range that yields a record. Without this shuffle the lowest
        // covered book would win each time it had one.
        std::shuffle(narrowed.begin(), narrowed.end(), random);
        for (const StudyScope& within : narrowed) {
            const StudyScopePoolResult more = co_await guard.wait(pools.comprehensionVersePool(within, 800, true));
            std::vector<VerseWord> moreCandidates = zuzedudeCandidates(more.targets(), coverage);
            std::shuffle(moreCandidates.begin(), moreCandidates.end(), random);
            records = co_await zuzedudeOneVersePassages(build, std::move(moreCandidates), guard);
            if (!records.empty())
                break;
        }
    }
    // The lines below use the screen's services and the screen itself, so it is tested after the
    // last wait. For a deck recommendation, runBusy() catches this exception and shows nothing.
    if (!self || !self->mounted())
        throw StaleScoreSnapshot();
    // Asks for one round, with each record known to the scheduler by the Strong's key of its
    // anchor. A record whose word has no such key is passed in with none.
    const std::vector<ZuzedudeNextPassage> scheduled = scheduleAnswerableRounds<ZuzedudeNextPassage>(
        GameHookContext{self->m_services, self.data()}, scope, records, 1,
        [](const ZuzedudeNextPassage& record) { return record.anchor ? record.anchor->strongsKey : std::nullopt; },
        LanguageSkill::reading);
    // Covers two cases with one message: no verse had playable audio, or the scheduler returned
    // none of the records it was given.
    if (scheduled.empty()) {
        const std::vector<Book> books = co_await guard.wait(self->m_bible->books());
        throw ZuzedudePassageSelectionException(zuzedudeWithCoverage(
            QStringLiteral("No installed audio is available for the selected source."), zuzedudeCoverageSentence(coverage, books)));
    }
    co_return scheduled.front();
}

// Called without a screen, so it reads the preferences itself, under the same profile rule as
// practiceStateKey(). With no saved state it returns one explanatory line in place of the three
// totals.
QStringList zuzedudeHomeStatLines(ServiceContainer& services)
{
    auto* profiles = services.find<UserProfileController>();
    const UserAccessProfile profile = profiles ? profiles->profile() : UserAccessProfile::signedOut();
    const std::optional<ZuzedudePracticeState> state =
        ZuzedudePracticeState::tryDecode(Preferences::shared().getString(zuzedudePracticeStateKey(profile)));
    if (!state)
        return {QStringLiteral("Practice minutes and last practiced passage will appear here.")};
    return {QStringLiteral("Practice minutes: %1").arg(state->practiceMinutes()),
            QStringLiteral("Last passage: ") + state->lastPassageLabel,
            QStringLiteral("Recordings: %1").arg(state->recordCycles)};
}

// Returns null when there is no practice page to ask.
const GameSession* ZuzedudeGamePlayScreen::probeSession() const
{
    return m_practice ? m_practice->activitySession() : nullptr;
}

QWidget* ZuzedudeGamePlayScreen::probePrompt() const
{
    // While the page is still loading it has no verse line to point at. The order matters: each
    // test relies on the pointer that the one before has checked.
    if (!m_practice || !m_practice->loaded() || !m_practice->passageView())
        return nullptr;
    for (auto* line : m_practice->passageView()->findChildren<ZuzedudeVerseLine*>())
        if (line->isCurrent())
            return line;
    return nullptr;
}

// Starts at most one action per call. The result true means that a tile's action was called for,
// not that a passage was found, since the search goes on after the return.
bool ZuzedudeGamePlayScreen::probeBeginPlay()
{
    // Waiting for m_checking as well keeps a saved passage from being taken for a missing one
    // before the first read is done.
    if (m_practice || m_busy || m_checking || !mounted())
        return false;
    // The recommended passage first; where the scope holds none, the last one practised.
    if (!m_probeRecommended && zuzedudeScopeAllowsHebrewAudio(activeScope())) {
        // Set before the search and not cleared here, so if the recommendation finds nothing, the
        // next call goes on to the last passage instead of repeating the search.
        m_probeRecommended = true;
        recommendPassage();
        return true;
    }
    if (!m_lastPassage)
        return false;
    resumeLastPassage();
    return true;
}

bool ZuzedudeGamePlayScreen::probeEndLeg()
{
    // The route was made for the boundary around the practice page, not for the page itself. The
    // loop below therefore climbs through the parents until routeOf() recognises one.
    Navigator* navigator = m_practice ? Navigator::of(m_practice) : nullptr;
    if (!navigator)
        return false;
    // Leaving the practice page is what saves it.
    for (QWidget* w = m_practice; w; w = w->parentWidget())
        if (const Route* route = navigator->routeOf(w)) {
            // Popping the route also ends the wait in openPassage(), after which the entry screen
            // reads the saved practice again.
            navigator->popRoute(route);
            return true;
        }
    return false;
}

void registerZuzedudeGame(GameScreens& screens)
{
    // It keeps practice totals, not scores: its home shows those.
    GameHomeAdditions home;
    // The function itself is handed over, so the lines are read from the preferences when they are
    // asked for and not at registration.
    home.statLines = zuzedudeHomeStatLines;
    screens.add(kZuzedudeId, gameScreen<ZuzedudeGamePlayScreen>, std::move(home));
}

} // namespace zyv

#include "moc_zuzedude_game_play_screen.cpp"
