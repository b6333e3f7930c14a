/*
 * Runs a loop of timed sound-and-letter quiz rounds in one widget: load cards, show the review
 * sounds for a new band, play the rounds, save the score, load again. refresh() draws the view
 * from member state, so handlers change state first and call it afterwards. Waits are coroutines
 * that compare a generation, loop pointer or token with the current one and give up once the
 * screen has moved on. enterCurrentRound() starts and resumes rounds, answer() judges them and
 * resetLoop() begins the next load. Pause, lost focus and a covering route all go through
 * interrupt(), and play resumes through enterCurrentRound(false).
 */
#include "games/abagada/abagada_loop_screen.h"

#include "core/audio/audio_playback_service.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/scoring_prompt_observer.h"
#include "features/play/models/game_result.h"
#include "features/play/models/game_session.h"
#include "features/play/services/play_feedback_service.h"
#include "games/abagada/abagada_audio.h"
#include "games/abagada/abagada_card_pack_repository.h"
#include "games/abagada/abagada_review_sounds_screen.h"
#include "games/abagada/abagada_stage.h"
#include "platform/async/spawn.h"
#include "platform/audio/audio_output.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// Reason key for blocking a round's scoring timing. invalidateRoundEntry() sets the block and
// enterCurrentRound() lifts it, so both must use this same key or the timing would stay blocked.
const QString kInterrupted = QStringLiteral("interrupted");

// Plain text format keeps titles and card data from being read as markup: a "<" in the text shows
// as a "<".
QLabel* centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ---- loading panel ----

AbagadaLoadingPanel::AbagadaLoadingPanel(const QString& title, const QString& detail, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("abagadaLoadingPanel"));
    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below the box keep it vertically centred at any panel height.
    outer->addStretch(1);
    auto* box = new QWidget(this);
    box->setMaximumWidth(380);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    auto* icon = new QLabel(box);
    setThemedIcon(icon, QStringLiteral("download"), 40);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    m_title = centredLabel(title, box);
    m_title->setObjectName(QStringLiteral("abagadaLoadingTitle"));
    m_title->setFont(gameTextFont(m_title->font(), GameTextStyle::titleMedium));
    column->addWidget(m_title);
    column->addWidget(new ProgressSpinner(false, box), 0, Qt::AlignCenter);
    auto* small = centredLabel(detail, box);
    small->setObjectName(QStringLiteral("abagadaLoadingDetail"));
    small->setFont(gameTextFont(small->font(), GameTextStyle::bodyMedium));
    column->addWidget(small);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

QString AbagadaLoadingPanel::title() const { return m_title->text(); }

void AbagadaLoadingPanel::setTitle(const QString& title) { m_title->setText(title); }

// ---- level summary ----

AbagadaCurrentLevelSummary::AbagadaCurrentLevelSummary(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("abagadaLevelSummary"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_language = new QLabel(this);
    m_language->setObjectName(QStringLiteral("abagadaSummaryLanguage"));
    m_language->setFont(gameTextFont(m_language->font(), GameTextStyle::titleMedium));
    m_band = new QLabel(this);
    m_band->setObjectName(QStringLiteral("abagadaSummaryBand"));
    m_band->setFont(gameTextFont(m_band->font(), GameTextStyle::bodyMedium));
    for (QLabel* label : {m_language, m_band})
        label->setTextFormat(Qt::PlainText);
    // Must agree with the lower bound used for eliding in setValues(): the band label keeps at
    // least 40 pixels and its text is never cut to fit less than that.
    m_band->setMinimumWidth(40);
    // Ignored makes the layout disregard the text's own width, so a long band title is elided
    // inside the row instead of forcing the whole screen wider.
    m_band->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_language);
    column->addWidget(m_band);
    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("abagadaSummaryProgress"));
    // The bar counts in thousandths, because QProgressBar holds integers and the ratio arrives as
    // a double between 0 and 1.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("abagadaSummaryRemaining"));
    m_remaining->setTextFormat(Qt::PlainText);
    m_remaining->setFont(gameTextFont(m_remaining->font(), GameTextStyle::bodyMedium));
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_remaining);
    column->addLayout(progressRow);
    row->addLayout(column, 1);
    m_change = new QToolButton(this);
    m_change->setObjectName(QStringLiteral("abagadaChangeLanguage"));
    setThemedIcon(m_change, QStringLiteral("swap_horiz"), 22);
    m_change->setIconSize(QSize(22, 22));
    m_change->setFixedSize(40, 40);
    m_change->setToolTip(QStringLiteral("Change ABAGADA language"));
    m_change->setAccessibleName(QStringLiteral("Change ABAGADA language"));
    connect(m_change, &QToolButton::clicked, this, &AbagadaCurrentLevelSummary::languageChangeRequested);
    row->addWidget(m_change);
    // Puts the labels, bar and button into a defined state before the first real values arrive.
    setValues({});
}

// Copies the values into the widgets. The band title is elided to the label's width at the time of
// this call, and the tooltip keeps the full title for when it was cut.
void AbagadaCurrentLevelSummary::setValues(const Values& values)
{
    m_values = values;
    setThemedIcon(m_icon, abagadaLanguageIcon(values.language), 28);
    m_language->setText(abagadaLanguageLabel(values.language));
    m_band->setText(m_band->fontMetrics().elidedText(values.bandTitle, Qt::ElideRight, std::max(40, m_band->width())));
    m_band->setToolTip(values.bandTitle);
    m_progress->setVisible(values.showProgress);
    m_remaining->setVisible(values.showProgress);
    // Clamped before scaling, so a ratio outside 0 to 1 cannot leave the bar's range; the cast
    // truncates, so 0.4567 gives 456.
    m_progress->setValue(int(std::clamp(values.advanceRatio, 0.0, 1.0) * 1000));
    m_remaining->setText(values.remainingLabel);
    m_change->setVisible(values.languageChange);
}

void AbagadaCurrentLevelSummary::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Moved in by half a pixel on each side so that the one-pixel outline lies within the widget
    // and is not clipped or smeared over two pixel rows.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, s.surfaceContainer);
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawPath(path);
}

// ---- loop screen ----

AbagadaLoopScreen::AbagadaLoopScreen(ServiceContainer& services, AbagadaLoopScreenInputs inputs,
                                     AbagadaLoopScreenOptions options, QWidget* parent)
    : QWidget(parent), m_services(services), m_inputs(std::move(inputs)), m_options(std::move(options)),
      m_random(m_options.seed ? *m_options.seed : std::random_device{}()),
      m_controller(std::make_unique<AbagadaScoringController>(QStringLiteral("abagada:0")))
{
    setObjectName(QStringLiteral("abagadaLoopScreen"));
    m_audio = m_services.getShared<AudioPlaybackService>();
    // Answer sounds are optional. Without the service m_feedback stays null, and the code that
    // plays them checks for that.
    if (m_services.isRegistered<PlayFeedbackService>())
        m_feedback = m_services.getShared<PlayFeedbackService>();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_challengeTimer.setInterval(kTick);
    connect(&m_challengeTimer, &QTimer::timeout, this, &AbagadaLoopScreen::tickChallengeTimer);
    // Used for written prompts only. The slot is connected once here, so the round it belongs to
    // travels in m_promptTimerIndex and m_promptTimerToken, which enterCurrentRound() sets before
    // starting the timer.
    m_promptTimer.setSingleShot(true);
    connect(&m_promptTimer, &QTimer::timeout, this, [this] {
        // Must come before the countdown call: it moves the phase to acceptingAnswer, and
        // startChallengeTimerIfCurrent() does nothing in another phase.
        markRoundAnswerReadyIfCurrent(m_promptTimerIndex, m_promptTimerToken);
        startChallengeTimerIfCurrent(m_promptTimerIndex, m_promptTimerToken);
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AbagadaLoopScreen::onApplicationStateChanged);
    // The pause scope is an ancestor and can change when the widget is moved in the tree, so the
    // connection is made again whenever the scope changes.
    onScopeChanged(this, [self = QPointer<AbagadaLoopScreen>(this)] {
        if (!self)
            return;
        if (auto* scope = GamePauseScope::of(self)) {
            // Drops an earlier connection to the same scope first, so one pause change leads to
            // one call of syncGamePause().
            QObject::disconnect(scope, &GamePauseScope::pausedChanged, self, nullptr);
            QObject::connect(scope, &GamePauseScope::pausedChanged, self, &AbagadaLoopScreen::syncGamePause,
                             Qt::UniqueConnection);
            // Takes the scope's state as the starting point. syncGamePause() compares against it
            // and reacts to changes only.
            self->m_lastPaused = scope->paused();
        }
    });
    refresh();
    spawn(loadAndEnter(this), "abagada loop load");
}

// Teardown order matters. Scoring is closed and the route observer dropped while the object is
// whole, then timers stop and the request and token counters move on so that waiting work counts
// as outdated.
AbagadaLoopScreen::~AbagadaLoopScreen()
{
    m_controller->expire();
    if (m_subscribed)
        appRouteObserver().unsubscribe(this);
    m_challengeTimer.stop();
    m_promptTimer.stop();
    ++m_audioRequest;
    ++m_feedbackToken;
    ++m_roundEntryToken;
    if (m_audio)
        spawn(m_audio->stop(), "abagada stop");
    // The prompt observer holds a timing of the controller, which goes before the children do.
    detachObserver();
    // Deleted here while the members still exist. Left to the QWidget destructor, the body's
    // children would outlive the controller and the other members they may be tied to.
    delete m_body.data();
}

bool AbagadaLoopScreen::mounted() const { return isGameWidgetMounted(this); }

bool AbagadaLoopScreen::paused() const { return GamePauseScope::isPaused(this); }

// Time for the countdown. A clock in the options takes its place when given; otherwise the steady
// clock is used, which does not jump when the system time is changed.
std::chrono::milliseconds AbagadaLoopScreen::now() const
{
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Gathers the loader's inputs. The pack is dereferenced here, so m_inputs.pack must be set before
// a load starts.
AbagadaLoopInputs AbagadaLoopScreen::loopInputs() const
{
    return {m_inputs.game, m_inputs.packs, m_inputs.progress, *m_inputs.pack, m_inputs.language, m_inputs.scope,
            m_inputs.levelLimit};
}

// Identifies a band within a language. The language is normalized first so that different
// spellings of one language share a key; for a normalized language "x" and band 3 the key is
// "x:3".
QString AbagadaLoopScreen::bandReviewKey(const QString& language, int64_t band)
{
    return AbagadaCardLanguage::normalize(language) + QLatin1Char(':') + QString::number(band);
}

// Sound rounds can always be heard again. A written round can be replayed only when its language
// does not use Hebrew typography.
bool AbagadaLoopScreen::canReplayPrompt(const AbagadaChallengeRound& round)
{
    return round.promptMode == AbagadaPromptMode::audioToOriginal || !abagadaUsesHebrewTypography(round.card.language);
}

// Progress through the band as the weaker of two measures: the share of cards seen at least once,
// and the average readiness measured against a target of 0.85. With 10 cards, 6 seen and readiness
// adding up to 3.4, they are 0.6 and 0.34 / 0.85 = 0.4, so the bar shows 0.4. An empty band gives
// 0, which also avoids dividing by zero.
double AbagadaLoopScreen::visibleAdvanceRatio(const AbagadaLoopLoadResult& loop)
{
    const auto& ids = loop.loop.band.cardIds;
    if (ids.empty())
        return 0.0;
    const double n = double(ids.size());
    int introduced = 0;
    double readiness = 0.0;
    for (int64_t id : ids) {
        // A card without a stored record counts as empty progress instead of being skipped, so the
        // averages are still taken over the whole band.
        const auto stored = loop.progress.constFind(id);
        const AbagadaCardProgress progress =
            stored != loop.progress.cend() ? *stored : AbagadaCardProgress::empty(id, loop.loop.band.band);
        if (progress.exposureCount > 0)
            ++introduced;
        readiness += progress.readiness();
    }
    return std::clamp(std::min(introduced / n, readiness / n / 0.85), 0.0, 1.0);
}

// Counts the band's cards that are not yet mastered; a card without a record counts as not
// mastered. With 12 cards and 5 mastered the label is "7 left".
QString AbagadaLoopScreen::visibleRemainingLabel(const AbagadaLoopLoadResult& loop)
{
    const auto& ids = loop.loop.band.cardIds;
    if (ids.empty())
        return QStringLiteral("0 left");
    int mastered = 0;
    for (int64_t id : ids) {
        const auto stored = loop.progress.constFind(id);
        if (stored != loop.progress.cend() && stored->mastered)
            ++mastered;
    }
    const int remaining = std::max(0, int(ids.size()) - mastered);
    return QString::number(remaining) + QStringLiteral(" left");
}

// Takes new inputs from the owner. When language, pack, level limit and scope payload are
// unchanged, the running loop is kept and the new callbacks simply take effect. Otherwise the loop
// starts over, and the fixed band is dropped because it was chosen for the old inputs.
void AbagadaLoopScreen::setInputs(AbagadaLoopScreenInputs inputs)
{
    const bool same = inputs.language == m_inputs.language && inputs.pack == m_inputs.pack
                      && inputs.levelLimit == m_inputs.levelLimit
                      && AbagadaScoringSelection::scopePayload(inputs.scope)
                             == AbagadaScoringSelection::scopePayload(m_inputs.scope);
    // Read before the move below replaces m_inputs. With an otherwise equal set of inputs, only
    // the appearance or disappearance of this callback calls for a redraw.
    const bool hadChange = bool(m_inputs.languageChange);
    m_inputs = std::move(inputs);
    if (same) {
        if (hadChange != bool(m_inputs.languageChange))
            refresh();
        return;
    }
    resetLoop(true);
}

// ---- loading ----

QCoro::Task<> AbagadaLoopScreen::loadAndEnter(QPointer<AbagadaLoopScreen> self)
{
    // The generation, inputs and scope are taken before the first wait. resetLoop() raises
    // m_generation, so a load that finishes after a reset sees a different number and leaves the
    // newer loop alone.
    const int generation = self->m_generation;
    const AbagadaLoopInputs inputs = self->loopInputs();
    const StudyScope frozen = AbagadaScoringSelection::freezeScope(inputs.scope);
    auto current = [self, generation] { return self && self->mounted() && self->m_generation == generation; };

    AbagadaLoopLoadOptions options;
    options.fixedBandIndex = self->m_fixedBandIndex;
    options.mounted = [self] { return self && self->mounted(); };
    options.random = &self->m_random;
    // Asked once, so that the loader and the notice to the player further down work from the same
    // answer.
    const bool soundCanPlay = hasAudioOutput();
    options.soundCanPlay = soundCanPlay;
    std::shared_ptr<AbagadaLoopLoadResult> loop;
    std::optional<QString> failure;
    try {
        // Captured inside the try, so that an exception here ends in the error view in the same
        // way as a failed load.
        options.binding = AbagadaScoreBinding::capture(self->m_services);
        loop = std::make_shared<AbagadaLoopLoadResult>(co_await loadAbagadaLoop(inputs, std::move(options)));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // Checked ahead of the failure as well: an error from an outdated load must not replace the
    // view of the load that followed it.
    if (!current())
        co_return;
    if (failure) {
        self->m_loading = false;
        self->m_loadError = failure;
        self->refresh();
        co_return;
    }
    AbagadaScoringController::Options scoring;
    try {
        scoring = co_await loadAbagadaScoringOptions(inputs, *loop, frozen);
    } catch (...) {
        // The loop plays unchanged without its pinned identity.
        scoring = {};
    }
    // The scoring options were a second wait, in which the screen may have closed or been reset,
    // so the check is repeated before any member is written.
    if (!current())
        co_return;
    // The order is required. The observer holds a raw pointer to a timing owned by the old
    // controller, so it must let go before that controller is expired and destroyed.
    self->detachObserver();
    self->m_controller->expire();
    self->m_controller = std::make_unique<AbagadaScoringController>(
        QStringLiteral("abagada:") + QString::number(generation), std::move(scoring));
    self->m_loop = loop;
    self->m_loading = false;
    // Draws the loaded loop. This call may also schedule the band review, which the deferred step
    // below has to take into account.
    self->refresh();
    if (!soundCanPlay)
        self->notifyAudio(QStringLiteral("No sound can play on this computer: this loop asks every card by its letters."));
    // Enters the first round in a later turn of the event loop, after the view has been built.
    // Comparing the loop pointer drops the call if a reset replaced the loop in between.
    QTimer::singleShot(0, self, [self, loop] {
        if (!self || !self->mounted() || self->m_loop != loop)
            return;
        // With a review pending the round is not entered here; openReviewSounds() enters it once
        // the review page has closed.
        if (self->shouldOpenBandReview() || self->m_bandReviewScheduled || !loop->challenge)
            return;
        self->enterCurrentRound(false);
    });
}

// ---- the view ----

void AbagadaLoopScreen::showBody(QWidget* body)
{
    // These point at widgets inside the body that is about to be replaced. Clearing them first
    // keeps later code from reaching the old ones, and it is why buildPlayingLayout() fills them
    // in only after calling this.
    m_loadingPanel = nullptr;
    m_summary = nullptr;
    m_status = nullptr;
    m_stage = nullptr;
    m_observer = nullptr;
    m_continue = nullptr;
    replaceGameBody(m_layout, m_body, body);
}

// Makes the observer forget the controller's timing. Call it before the controller or the body is
// replaced; with no observer present it does nothing.
void AbagadaLoopScreen::detachObserver()
{
    if (m_observer)
        m_observer->setConfiguration({});
}

// Chooses the view from the current state, in this order: loading, error, no cards, pending
// review, playing. m_shown remembers what is on screen, so a repeated call, such as one on each
// countdown tick, updates the existing widgets instead of building them again.
void AbagadaLoopScreen::refresh()
{
    if (m_loading) {
        if (m_shown != Shown::loading) {
            detachObserver();
            m_shown = Shown::loading;
            showBody(new AbagadaLoadingPanel(QStringLiteral("Preparing ABAGADA cards and audio..."),
                                             QStringLiteral("Opening the selected lesson and checking local audio."),
                                             this));
        }
        return;
    }
    if (m_loadError) {
        if (m_shown != Shown::error) {
            detachObserver();
            m_shown = Shown::error;
            // A language whose lessons cannot load leaves the way back to the language choice.
            auto* page = new QWidget(this);
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 16);
            column->addWidget(new GameStartError(m_services, *m_loadError, page), 1);
            if (m_inputs.languageChange) {
                auto* change = new AppButton(QStringLiteral("Choose Another Language"), QStringLiteral("translate"),
                                             AppButton::Style::outlined, page);
                change->setObjectName(QStringLiteral("abagadaChooseLanguage"));
                connect(change, &QPushButton::clicked, this, [this] {
                    // Checked again at the click, because setInputs() can take the callback away
                    // while this page stays on screen.
                    if (m_inputs.languageChange)
                        m_inputs.languageChange();
                });
                column->addWidget(change, 0, Qt::AlignHCenter);
            }
            showBody(page);
        }
        return;
    }
    // Neither loading nor failed, yet without a loop: there is nothing to draw from.
    if (!m_loop)
        return;
    if (m_loop->loopDeck.cards.empty()) {
        if (m_shown != Shown::empty) {
            detachObserver();
            m_shown = Shown::empty;
            auto* empty = centredLabel(QStringLiteral("No ABAGADA cards available."), this);
            empty->setObjectName(QStringLiteral("abagadaNoCards"));
            showBody(empty);
        }
        return;
    }
    // Sets m_bandReviewScheduled at once, so the test below holds in this same pass and the rounds
    // do not flash up before the review.
    if (shouldOpenBandReview())
        scheduleBandReview();
    if (m_bandReviewScheduled) {
        if (m_shown != Shown::reviewPanel) {
            detachObserver();
            m_shown = Shown::reviewPanel;
            showBody(new AbagadaLoadingPanel(QStringLiteral("Opening Review Sounds..."),
                                             QStringLiteral("Challenge rounds will begin when review closes."), this));
        }
        return;
    }
    // A height of 0 means no layout has happened yet and counts as roomy. At 599 pixels the
    // compact layout is used, at 600 the normal one; crossing that border rebuilds the view, since
    // margins and spacing are fixed when it is built.
    const bool compact = height() > 0 && height() < 600;
    if (m_shown != Shown::playing || compact != m_playingCompact) {
        detachObserver();
        m_shown = Shown::playing;
        m_playingCompact = compact;
        buildPlayingLayout();
    }
    refreshPlaying();
}

void AbagadaLoopScreen::buildPlayingLayout()
{
    auto* playing = new QWidget(this);
    playing->setObjectName(QStringLiteral("abagadaPlaying"));
    auto* column = new QVBoxLayout(playing);
    const int pad = m_playingCompact ? 10 : 16;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);
    // Comes before the widget pointers are filled in, because showBody() clears them.
    showBody(playing);
    m_summary = new AbagadaCurrentLevelSummary(playing);
    connect(m_summary, &AbagadaCurrentLevelSummary::languageChangeRequested, this, [this] {
        if (m_inputs.languageChange)
            m_inputs.languageChange();
    });
    column->addWidget(m_summary);
    column->addSpacing(m_playingCompact ? 8 : 10);
    // A loop without rounds has nothing to ask and offers a button to the next load instead.
    // m_status, m_stage and m_observer stay null on this path, and refreshPlaying() stops after
    // the summary when there is no stage.
    if (!m_loop->challenge || m_loop->challenge->rounds().empty()) {
        m_continue = new AppButton(QStringLiteral("Continue"), QStringLiteral("arrow_forward"),
                                   AppButton::Style::filled, playing);
        m_continue->setObjectName(QStringLiteral("abagadaContinue"));
        connect(m_continue, &QPushButton::clicked, this, &AbagadaLoopScreen::continueLoop);
        column->addStretch(1);
        column->addWidget(m_continue, 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }
    m_status = new AbagadaChallengeStatus(playing);
    column->addWidget(m_status);
    column->addSpacing(10);
    // Created without a parent and handed to the observer below, which is the widget that takes
    // the place in the column.
    m_stage = new AbagadaChallengeStage;
    connect(m_stage, &AbagadaChallengeStage::answerChosen, this, &AbagadaLoopScreen::answer);
    connect(m_stage, &AbagadaChallengeStage::replayRequested, this, &AbagadaLoopScreen::replay);
    connect(m_stage, &AbagadaChallengeStage::reviewRequested, this, &AbagadaLoopScreen::openReview);
    m_observer = new ScoringPromptObserver(m_stage, {}, playing);
    column->addWidget(m_observer, 1);
}

// The round the player should see, which is not always the session's current one. After a correct
// answer the session has already moved on, so the kept feedback round goes first. Once the session
// is complete the last round stays visible, and without any rounds the result is empty.
std::optional<AbagadaChallengeRound> AbagadaLoopScreen::displayedRound() const
{
    if (m_feedbackRound)
        return m_feedbackRound;
    if (!m_loop || !m_loop->challenge)
        return std::nullopt;
    const AbagadaChallengeSession& challenge = *m_loop->challenge;
    if (!challenge.isComplete())
        return challenge.currentRound();
    if (!challenge.rounds().empty())
        return challenge.rounds().back();
    return std::nullopt;
}

// Pushes the loop's state into the summary, status bar, stage and observer of the playing view. It
// needs m_loop and m_summary to be set, which refresh() ensures before calling it.
void AbagadaLoopScreen::refreshPlaying()
{
    const AbagadaLoopLoadResult& loop = *m_loop;
    AbagadaCurrentLevelSummary::Values summary;
    summary.language = m_inputs.language;
    const AbagadaBandPackEntry& band = loop.loop.level.band;
    // A missing or blank title falls back to the number, so band 7 without a title reads "Band 7".
    summary.bandTitle = band.title && !band.title->trimmed().isEmpty() ? *band.title
                                                                       : QStringLiteral("Band ") + QString::number(band.band);
    summary.advanceRatio = visibleAdvanceRatio(loop);
    summary.remainingLabel = visibleRemainingLabel(loop);
    summary.showProgress = loop.loop.band.band < 1000;
    summary.languageChange = bool(m_inputs.languageChange);
    m_summary->setValues(summary);
    if (!m_stage || !loop.challenge)
        return;
    AbagadaChallengeSession& challenge = *loop.challenge;
    const std::optional<AbagadaChallengeRound> shown = displayedRound();
    if (!shown)
        return;
    const int count = int(challenge.rounds().size());
    // During feedback the session's index already belongs to the next round while the answered one
    // is on screen; reporting then would pair the wrong index with the round.
    if (!m_feedbackShowing && !challenge.isComplete()) {
        m_controller->observe(challenge.currentIndex(), *shown, loop.progressOf(shown->card).exposureCount > 0);
        // In a sound round the choices show the written cards, so each challenge card whose text
        // is among them is reported as seen.
        if (shown->promptMode == AbagadaPromptMode::audioToOriginal)
            for (const AbagadaCard& card : loop.challengeDeck.cards)
                if (shown->choices.contains(card.displayText))
                    m_controller->expose(card);
    }
    AbagadaChallengeStatus::Values status;
    // During feedback the index has already advanced and so equals the answered round's number. Of
    // 10 rounds, the third has index 2 and shows as 2 + 1 = 3; after its correct answer the index
    // is 3 and is used as it stands, so the number does not jump ahead.
    status.roundCount = count;
    status.round = (!m_feedbackShowing || !m_feedbackRound) ? std::min(challenge.currentIndex() + 1, count)
                                                            : std::clamp(challenge.currentIndex(), 1, std::max(1, count));
    status.points = challenge.score();
    // The share of the round time still left, so half of kRoundTime gives 0.5.
    status.remaining = std::clamp(double(m_timeRemaining.count()) / double(kRoundTime.count()), 0.0, 1.0);
    status.compact = m_playingCompact;
    m_status->setValues(status);

    AbagadaChallengeStage::Inputs stage;
    stage.round = shown;
    stage.rejected = m_rejected;
    stage.revealed = m_revealed;
    stage.showingFeedback = m_feedbackShowing;
    stage.acceptingAnswers = m_answerReady;
    stage.compact = m_playingCompact;
    stage.canReplay = canReplayPrompt(*shown);
    stage.canReview = !loop.reviewDeck.cards.empty();
    m_stage->setInputs(std::move(stage));

    ScoringPromptObserver::Configuration observed;
    AbagadaScoringPresentation* presentation = m_controller->current();
    // The observer gets the timing only while answers are accepted, so the prompt's own playing
    // time is not measured as the player's.
    observed.timing = m_answerReady && presentation ? presentation->timing.get() : nullptr;
    observed.paused = paused();
    m_observer->setConfiguration(observed);
}

void AbagadaLoopScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizing matters only when it crosses the compact border; the layout handles other changes
    // of size without a refresh.
    if (m_shown == Shown::playing && (height() < 600) != m_playingCompact)
        refresh();
}

// Subscribes to route changes once. The route can be looked up only when the widget sits under a
// navigator, so if none is found m_subscribed stays false and the next show tries again.
void AbagadaLoopScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_subscribed)
        return;
    Navigator* navigator = Navigator::of(this);
    if (const Route* route = navigator ? navigator->routeOf(this) : nullptr) {
        appRouteObserver().subscribe(this, route);
        m_subscribed = true;
    }
}

void AbagadaLoopScreen::notify(const QString& text)
{
    SnackBarHost::show(this, text);
}

void AbagadaLoopScreen::notifyAudio(const QString& text)
{
    // Once a loop: the same trouble with every card's sound is news only the first time.
    if (m_audioNoticeGeneration == m_generation)
        return;
    m_audioNoticeGeneration = m_generation;
    if (auto* host = SnackBarHost::of(this))
        host->showMessage(text, std::chrono::milliseconds(SnackBarHost::kDisplayMs), std::nullopt,
                          QStringLiteral("abagada-audio"));
}

// ---- band review ----

bool AbagadaLoopScreen::shouldOpenBandReview() const
{
    // True when the loop has review cards and its band differs from the last one reviewed. Only
    // the latest key is kept: reloading the same band does not open the review again, while
    // returning to it after another band does.
    return m_loop && !m_bandReviewScheduled && !m_loop->reviewDeck.cards.empty()
           && m_lastBandReviewKey != bandReviewKey(m_inputs.language, m_loop->loop.band.band);
}

void AbagadaLoopScreen::scheduleBandReview()
{
    // Set before the deferred call, so that further refreshes show the waiting panel and do not
    // schedule a second review.
    m_bandReviewScheduled = true;
    const std::shared_ptr<AbagadaLoopLoadResult> loop = m_loop;
    // Deferred because refresh() calls this in the middle of choosing the view, and opening a page
    // from there would re-enter it. Holding the shared pointer keeps the loop alive until the
    // review runs.
    QTimer::singleShot(0, this, [self = QPointer<AbagadaLoopScreen>(this), loop] {
        if (self && self->mounted())
            spawn(runBandReview(self, loop), "abagada band review");
    });
}

QCoro::Task<> AbagadaLoopScreen::runBandReview(QPointer<AbagadaLoopScreen> self,
                                              std::shared_ptr<AbagadaLoopLoadResult> loop)
{
    co_await openReviewSounds(self, loop);
    if (!self || !self->mounted())
        co_return;
    // The key is recorded before the flag is cleared. In the opposite order the refresh below
    // would find the band unreviewed and schedule the review again.
    self->m_lastBandReviewKey = bandReviewKey(self->m_inputs.language, loop->loop.band.band);
    self->m_bandReviewScheduled = false;
    // openReviewSounds() may already have entered the round while the waiting panel was still
    // showing; this refresh brings the playing view up.
    self->refresh();
}

void AbagadaLoopScreen::openReview()
{
    // m_reviewOpen keeps a second press from stacking another review page on the first.
    if (m_loop && !m_reviewOpen)
        spawn(openReviewSounds(this, m_loop), "abagada review");
}

QCoro::Task<> AbagadaLoopScreen::openReviewSounds(QPointer<AbagadaLoopScreen> self,
                                                 std::shared_ptr<AbagadaLoopLoadResult> loop)
{
    if (!self || !loop || loop->reviewDeck.cards.empty())
        co_return;
    // Tells scoring that the player is getting help and which cards are about to be seen, before
    // the page opens, so that it is on record ahead of any later answer.
    self->m_controller->assistance(QStringLiteral("review_sounds"));
    for (const AbagadaCard& card : loop->reviewDeck.cards)
        self->m_controller->expose(card);
    // While this is set, didPopNext(), syncGamePause() and the application state handler do not
    // re-enter the round; this coroutine does so itself at the end.
    self->m_reviewOpen = true;
    self->m_challengeTimer.stop();
    self->m_promptTimer.stop();
    // Outdates a prompt that is still playing, which would otherwise open the round for answers
    // and start its countdown behind the review page.
    self->invalidateRoundEntry();
    self->m_countdownStart.reset();
    co_await stopAudio(self);
    if (!self)
        co_return;
    Navigator* navigator = self->mounted() ? Navigator::of(self) : nullptr;
    if (navigator) {
        auto* page = new AbagadaReviewSoundsScreen(
            self->m_services, self->m_inputs.packs, loop->reviewDeck.cards, [self](const AbagadaCard& card) {
                if (self)
                    self->recordLearnExposure(card);
            });
        // Holds an exception until m_reviewOpen has been cleared and only then passes it on. Left
        // set, the flag would block both the review button and the resuming of rounds.
        std::exception_ptr failure;
        try {
            co_await navigator->push(std::make_unique<Route>(RouteSettings{QStringLiteral("abagadaReviewSounds"), {}},
                                                             RouteKind::page, page));
        } catch (...) {
            failure = std::current_exception();
        }
        if (self)
            self->m_reviewOpen = false;
        if (failure)
            std::rethrow_exception(failure);
    } else {
        self->m_reviewOpen = false;
    }
    if (!self || !self->mounted())
        co_return;
    // Silences whatever the review page left playing, so that it does not run into the round's own
    // prompt.
    co_await stopAudio(self);
    if (self && self->mounted() && self->m_loop && self->m_loop->challenge)
        self->enterCurrentRound(false);
}

// Called for a card heard on the review page. Scoring is told each time, but stored progress gains
// an exposure only if the card had none, and at most once per loop, which m_learnExposed tracks.
void AbagadaLoopScreen::recordLearnExposure(const AbagadaCard& card)
{
    m_controller->expose(card);
    if (!m_loop || m_loop->progressOf(card).exposureCount >= 1 || m_learnExposed.contains(card.id))
        return;
    m_learnExposed.insert(card.id);
    const std::shared_ptr<AbagadaLoopLoadResult> loop = m_loop;
    // The returned record replaces the loop's copy, so the summary counts this card as introduced
    // without another load.
    loop->progress.insert(card.id, m_inputs.progress->recordCardExposure(card));
    if (m_shown == Shown::playing)
        refresh();
}

// ---- rounds ----

void AbagadaLoopScreen::enterCurrentRound(bool resetRoundUi)
{
    // The common way into a round, whether new (resetRoundUi true) or resumed (false). Both timers
    // stop first, so nothing from an earlier entry fires into this one.
    m_challengeTimer.stop();
    m_promptTimer.stop();
    if (!m_loop || !m_loop->challenge)
        return;
    AbagadaChallengeSession& challenge = *m_loop->challenge;
    if (challenge.isComplete()) {
        invalidateRoundEntry();
        m_phase = RoundPhase::complete;
        m_answerReady = false;
        refresh();
        return;
    }
    if (!resetRoundUi && m_feedbackShowing) {
        // The answer's advance was interrupted (its token is gone): it goes on from here.
        const uint64_t token = ++m_feedbackToken;
        if (!paused())
            spawn(finishCorrectFeedbackAdvance(this, token), "abagada advance");
        return;
    }
    if (paused())
        return;
    // A resumed round with rejected choices goes straight back to accepting answers. The prompt is
    // not repeated and the countdown stays off, as it was after the wrong answer.
    if (!resetRoundUi && !m_rejected.isEmpty()) {
        m_phase = RoundPhase::acceptingAnswer;
        m_answerReady = true;
        refresh();
        return;
    }
    // May replace the session's current round, so it has to run before the round is read and
    // reported to scoring.
    syncCurrentRoundPromptMode();
    const AbagadaChallengeRound round = challenge.currentRound();
    const int index = challenge.currentIndex();
    m_controller->observe(index, round, m_loop->progressOf(round.card).exposureCount > 0);
    if (AbagadaScoringPresentation* presentation = m_controller->current())
        presentation->timing->setBlocked(kInterrupted, false);
    const bool audio = round.promptMode == AbagadaPromptMode::audioToOriginal;
    // A fresh token makes prompts of earlier entries outdated, even those for the same index. The
    // index alone could not tell a resumed round from its interrupted run.
    const uint64_t token = ++m_roundEntryToken;
    m_promptAudioRound.reset();
    m_answerReady = false;
    if (resetRoundUi) {
        m_rejected.clear();
        m_revealed.reset();
        m_feedbackShowing = false;
        m_feedbackRound.reset();
    }
    // A card that already ran out of time is worth nothing now: its bar shows that, and runs no more.
    m_timeRemaining = challenge.currentState().timedOut ? std::chrono::milliseconds(0) : kRoundTime;
    // The countdown has no start yet; startChallengeTimerIfCurrent() sets it once the prompt is
    // over, so listening does not use up answering time.
    m_countdownStart.reset();
    m_phase = audio ? RoundPhase::playingPrompt : RoundPhase::preparingPrompt;
    refresh();
    if (audio) {
        // Started in the next turn of the event loop, after the refreshed view is in place. The
        // coroutine checks the state again, since a pause or reset may come first.
        QTimer::singleShot(0, this, [self = QPointer<AbagadaLoopScreen>(this), index, token] {
            if (self)
                spawn(playPromptAudioThenStartTimer(self, index, token), "abagada prompt");
        });
    } else {
        m_promptTimerIndex = index;
        m_promptTimerToken = token;
        m_promptTimer.start(kWrittenPromptDelay);
    }
}

// Makes the current round match the prompt the player should get. Support mode and cards due for
// review ask from the written form, others from the sound. The caller must have a loop with a
// challenge.
void AbagadaLoopScreen::syncCurrentRoundPromptMode()
{
    AbagadaChallengeSession& challenge = *m_loop->challenge;
    if (challenge.isComplete())
        return;
    const AbagadaChallengeRound& round = challenge.currentRound();
    const QString wanted = m_supportMode || m_loop->progressOf(round.card).reviewDue
                               ? AbagadaPromptMode::originalToSound
                               : AbagadaPromptMode::audioToOriginal;
    if (round.promptMode == wanted)
        return;
    // Copied first, because round may refer into the session whose current round is replaced in
    // the next statement.
    const AbagadaCard card = round.card;
    challenge.replaceCurrentRound(
        AbagadaChallengeEngine{}.createRoundForPrompt(m_loop->challengeDeck, card, wanted, &m_random));
}

// Cuts off the work attached to the running round: both tokens move on, so waiting prompt and
// feedback coroutines stop at their next check, and scoring time is blocked. Rejected choices and
// feedback state are left alone, because enterCurrentRound(false) resumes from them. Timers are
// the caller's task; interrupt() and openReviewSounds() stop them first.
void AbagadaLoopScreen::invalidateRoundEntry()
{
    if (AbagadaScoringPresentation* presentation = m_controller->current())
        presentation->timing->setBlocked(kInterrupted, true);
    ++m_roundEntryToken;
    ++m_feedbackToken;
    m_promptAudioRound.reset();
    m_answerReady = false;
    m_phase = RoundPhase::idle;
}

// Halts the round for a pause, lost focus or a covering route. The countdown start is dropped
// rather than saved, so a round with no answer yet gets its prompt and full time again on
// resuming, unless it had already timed out.
void AbagadaLoopScreen::interrupt()
{
    m_challengeTimer.stop();
    m_promptTimer.stop();
    invalidateRoundEntry();
    m_countdownStart.reset();
    spawn(stopAudio(this), "abagada stop");
}

QCoro::Task<> AbagadaLoopScreen::playPromptAudioThenStartTimer(QPointer<AbagadaLoopScreen> self, int index,
                                                              uint64_t token)
{
    // Runs a turn after it was scheduled, so everything enterCurrentRound() relied on is tested
    // again. A pause in between changes the phase and ends it here.
    if (!self || !self->mounted() || self->paused() || self->m_phase != RoundPhase::playingPrompt || !self->m_loop
        || !self->m_loop->challenge || self->m_loop->challenge->currentIndex() != index
        || self->m_loop->challenge->isComplete())
        co_return;
    // A copy, since the session may change while the sound plays.
    const AbagadaCard card = self->m_loop->challenge->currentRound().card;
    self->m_promptAudioRound = index;
    // Errors are not shown for an automatic prompt. playCardAudio() handles them itself, so a card
    // whose sound fails still goes on to accept answers below.
    co_await playCardAudio(self, card, false, true);
    if (!self)
        co_return;
    if (self->m_promptAudioRound == index)
        self->m_promptAudioRound.reset();
    self->markRoundAnswerReadyIfCurrent(index, token);
    self->startChallengeTimerIfCurrent(index, token);
}

// Opens the round for answers, if the prompt that just ended is still the one being waited for.
// Only the two prompt phases are let through, so a repeated or late call changes nothing.
void AbagadaLoopScreen::markRoundAnswerReadyIfCurrent(int index, uint64_t token)
{
    if (!mounted() || token != m_roundEntryToken
        || (m_phase != RoundPhase::preparingPrompt && m_phase != RoundPhase::playingPrompt) || !m_loop
        || !m_loop->challenge || index != m_loop->challenge->currentIndex()
        || index >= int(m_loop->challenge->rounds().size()) || m_feedbackShowing || !m_rejected.isEmpty() || paused()
        || m_answerReady)
        return;
    m_answerReady = true;
    m_phase = RoundPhase::acceptingAnswer;
    refresh();
}

// Starts the countdown for a round that has just begun accepting answers. A round with a rejected
// choice, or one that has already timed out, is left without a clock.
void AbagadaLoopScreen::startChallengeTimerIfCurrent(int index, uint64_t token)
{
    if (!mounted() || token != m_roundEntryToken || m_phase != RoundPhase::acceptingAnswer || !m_loop
        || !m_loop->challenge || index != m_loop->challenge->currentIndex()
        || index >= int(m_loop->challenge->rounds().size()) || m_feedbackShowing || !m_rejected.isEmpty() || paused()
        || m_challengeTimer.isActive() || m_loop->challenge->currentState().timedOut)
        return;
    m_countdownStart = now();
    m_challengeTimer.start();
}

// Updates the remaining time. If 3 seconds have passed since the start, kRoundTime minus 3 seconds
// remain, however many ticks arrived; reaching exactly zero already counts as a timeout.
void AbagadaLoopScreen::tickChallengeTimer()
{
    if (paused() || !m_countdownStart)
        return;
    // From the clock, never by counting ticks: a late tick does not stretch the round.
    const std::chrono::milliseconds left = kRoundTime - (now() - *m_countdownStart);
    if (left.count() <= 0) {
        handleChallengeTimeout();
        return;
    }
    m_timeRemaining = left;
    refresh();
}

// Ends the time for points but not the round. The same card stays open and can still be answered,
// while scoring for it is closed and answer() treats a correct choice as late.
void AbagadaLoopScreen::handleChallengeTimeout()
{
    if (!m_loop || !m_loop->challenge || m_loop->challenge->isComplete() || m_feedbackShowing)
        return;
    m_challengeTimer.stop();
    const AbagadaChallengeRound round = m_loop->challenge->currentRound();
    m_controller->expire();
    m_loop->challenge->timeout();
    m_phase = RoundPhase::acceptingAnswer;
    m_answerReady = true;
    m_timeRemaining = std::chrono::milliseconds(0);
    m_revealed.reset();
    m_feedbackShowing = false;
    // Keeps this round as the displayed one. As m_feedbackShowing stays false, it is not drawn as
    // an answered round.
    m_feedbackRound = round;
    refresh();
}

// ---- audio ----

QCoro::Task<> AbagadaLoopScreen::playCardAudio(QPointer<AbagadaLoopScreen> self, AbagadaCard card, bool showError,
                                              bool waitForCompletion)
{
    // The newest request wins: each play or stop raises the number, and an older one that wakes up
    // to a different number gives way. The screen is used before the first check, so callers must
    // pass a live one.
    const uint64_t request = ++self->m_audioRequest;
    // A shared copy keeps the service alive across the waits, even if the screen is destroyed
    // meanwhile.
    std::shared_ptr<AudioPlaybackService> service = self->m_audio;
    try {
        const VerseAudioMetadata metadata = abagadaCardAudio(*self->m_inputs.packs, card);
        co_await service->stop();
        // Stopping is a wait too; a newer request may have arrived during it and now owns the
        // player.
        if (!self || !self->mounted() || self->m_audioRequest != request)
            co_return;
        co_await abagadaWithinLimit(service->playVerse(metadata), kAbagadaAudioStartLimit);
        if (waitForCompletion && self) {
            // The condition ends the wait when the screen is gone, a newer request has taken over,
            // or the player has stopped, gone idle or failed. The limit bounds the wait if none of
            // these comes about.
            co_await abagadaWaitForPlayback(service, [self, request, service] {
                if (!self || !self->mounted() || self->m_audioRequest != request)
                    return true;
                const AudioPlaybackState state = service->state();
                return state == AudioPlaybackState::stopped || state == AudioPlaybackState::idle
                       || state == AudioPlaybackState::error;
            }, kAbagadaAudioCompletionLimit);
        }
    } catch (const std::exception& error) {
        if (self && self->mounted() && showError)
            self->notifyAudio(QStringLiteral("Could not play ABAGADA audio: ") + errorText(error));
    }
}

// Raises the request number before stopping, so a playCardAudio() still waiting ends as outdated.
// The service is copied for the same reason as there: the screen may go during the wait.
QCoro::Task<> AbagadaLoopScreen::stopAudio(QPointer<AbagadaLoopScreen> self)
{
    if (!self)
        co_return;
    ++self->m_audioRequest;
    std::shared_ptr<AudioPlaybackService> service = self->m_audio;
    if (service)
        co_await service->stop();
}

// Plays the shown round's card again at the player's wish, which counts as help in scoring and
// reports a failure. Used during the prompt, it takes over the prompt's request; the prompt's wait
// then ends and the round begins to accept answers.
void AbagadaLoopScreen::replay()
{
    const std::optional<AbagadaChallengeRound> shown = displayedRound();
    if (!shown || !canReplayPrompt(*shown))
        return;
    m_controller->assistance(QStringLiteral("audio_replay"));
    spawn(playCardAudio(this, shown->card, true, false), "abagada replay");
}

// ---- answers ----

void AbagadaLoopScreen::answer(const QString& choice)
{
    // Choices count only in the accepting phase. A second click on a correct answer finds the
    // phase changed to showingFeedback and is dropped.
    if (!m_loop || !m_loop->challenge || m_loop->challenge->isComplete() || m_phase != RoundPhase::acceptingAnswer
        || !m_answerReady || m_feedbackShowing)
        return;
    const std::shared_ptr<AbagadaLoopLoadResult> loop = m_loop;
    AbagadaChallengeSession& challenge = *loop->challenge;
    // The round and its timeout state are copied before the session judges the choice, because a
    // correct answer moves the session to the next round.
    const AbagadaChallengeRound round = challenge.currentRound();
    const bool timedOut = challenge.currentState().timedOut;
    // Scoring must see this round and take the submission while the session still points at it, so
    // both calls precede challenge.answer().
    m_controller->observe(challenge.currentIndex(), round, loop->progressOf(round.card).exposureCount > 0);
    (void)m_controller->submit(choice, round);
    const AbagadaChallengeAnswerResult result = challenge.answer(choice);
    if (result.outcome == AbagadaChallengeOutcome::incorrect) {
        // One mistake switches to written prompts and restarts the count of successes needed to
        // leave them. The misses are counted for takeEncourageIfEarned().
        m_supportMode = true;
        m_supportSuccesses = 0;
        m_correctRun = 0;
        ++m_missesSinceCorrect;
        playWrongFeedback();
        // The first wrong choice ends the countdown; the player may go on choosing without time
        // pressure.
        m_challengeTimer.stop();
        m_countdownStart.reset();
        ++m_feedbackToken;
        try {
            loop->progress.insert(round.card.id,
                                  m_inputs.progress->recordCardResult(round.card, false, round.promptMode,
                                                                      round.promptMode == AbagadaPromptMode::originalToSound));
        } catch (const std::exception& error) {
            // Shown, and the answer still counts: the choice is marked and the round goes on.
            notify(QStringLiteral("Could not save ABAGADA progress: ") + errorText(error));
        }
        // If the loop was replaced in the meantime, the members below belong to another loop and
        // must not be changed.
        if (m_loop != loop)
            return;
        GameAnswer wrong;
        wrong.wrongPenalty = 0;
        loop->session->recordAnswer(false, wrong);
        m_revealed.reset();
        m_feedbackShowing = false;
        m_feedbackRound.reset();
        if (round.promptMode == AbagadaPromptMode::audioToOriginal) {
            ++m_feedbackToken;
            // The rejected marks belong to the sound round's choices; the written round that
            // replaces it starts without any.
            m_rejected.clear();
            refresh();
            // Support mode is on: the same card comes back as a written prompt with a full countdown.
            enterCurrentRound(true);
            return;
        }
        // In a written round the choice is only marked. The phase and m_answerReady stay as they
        // are, so the player tries again on the same card.
        m_rejected.insert(choice);
        refresh();
        return;
    }
    if (result.outcome != AbagadaChallengeOutcome::correct)
        return;
    m_challengeTimer.stop();
    // Done before the next round is entered, because that is when support mode decides how the
    // next card is asked.
    updateDynamicPromptModeAfterCorrect(round);
    // A sound round has already let the player hear the card. After a written one the sound is
    // played as part of the feedback.
    const bool playAnswerAudio = round.promptMode != AbagadaPromptMode::audioToOriginal;
    const uint64_t token = ++m_feedbackToken;
    m_phase = RoundPhase::showingFeedback;
    m_answerReady = false;
    m_revealed = result.correctAnswer;
    m_feedbackShowing = true;
    m_feedbackRound = round;
    GameAnswer scored;
    scored.basePoints = result.points;
    scored.speedBonus = 0;
    // A correct answer after the timeout moves the game on but earns no progression credit, and
    // the call below records it as not correct.
    if (timedOut)
        scored.progressionCreditOverride = 0.0;
    loop->session->recordAnswer(!timedOut, scored);
    // Follows recordAnswer() so that the game session ends up with the challenge's own total.
    loop->session->setScore(challenge.score());
    bool encourage = false;
    if (!timedOut) {
        encourage = takeEncourageIfEarned();
    } else {
        // A late answer breaks the run of correct ones and earns no encouragement.
        m_correctRun = 0;
        m_missesSinceCorrect = 0;
    }
    refresh();
    spawn(playCorrectFeedbackThenAdvance(this, token, round.card, playAnswerAudio, encourage), "abagada feedback");
    recordCorrectProgress(loop, round, !timedOut);
}

void AbagadaLoopScreen::recordCorrectProgress(std::shared_ptr<AbagadaLoopLoadResult> loop,
                                              const AbagadaChallengeRound& round, bool correct)
{
    try {
        // A late answer is stored as not correct. The last argument is true for written rounds
        // only.
        AbagadaCardProgress stored = m_inputs.progress->recordCardResult(
            round.card, correct, round.promptMode, round.promptMode == AbagadaPromptMode::originalToSound);
        // The progress is stored in any case, but shown only if this loop is still the current
        // one.
        if (m_loop == loop) {
            loop->progress.insert(round.card.id, stored);
            refresh();
        }
    } catch (const std::exception& error) {
        notify(QStringLiteral("Could not save ABAGADA progress: ") + errorText(error));
    }
}

// Leaves support mode after two written rounds answered correctly since the last mistake. After a
// wrong answer the count is 0; the first success makes it 1, the second reaches 2 and switches
// support off. Late correct answers count here too.
void AbagadaLoopScreen::updateDynamicPromptModeAfterCorrect(const AbagadaChallengeRound& round)
{
    if (!m_supportMode || round.promptMode != AbagadaPromptMode::originalToSound)
        return;
    if (++m_supportSuccesses >= 2) {
        m_supportMode = false;
        m_supportSuccesses = 0;
    }
}

// Decides on an encouraging sound and clears the miss count, so call it once per timely correct
// answer. It is earned on the 5th, 10th and further fifth answers in a row, or after at least two
// misses: wrong, wrong, right gives a run of 1 but 2 misses, which is enough.
bool AbagadaLoopScreen::takeEncourageIfEarned()
{
    ++m_correctRun;
    const bool earned = m_correctRun % 5 == 0 || m_missesSinceCorrect >= 2;
    m_missesSinceCorrect = 0;
    return earned;
}

void AbagadaLoopScreen::playWrongFeedback()
{
    if (m_feedback)
        spawn(m_feedback->play(PlayFeedbackCue::wrong), "abagada wrong sound");
}

// Gives the player time to take in the answer before the game moves on: the card's sound after a
// written round, a short delay after a sound round. Encouragement follows if earned. An
// interruption renews the token, and finishCorrectFeedbackAdvance() compares it once more before
// advancing.
QCoro::Task<> AbagadaLoopScreen::playCorrectFeedbackThenAdvance(QPointer<AbagadaLoopScreen> self, uint64_t token,
                                                               AbagadaCard card, bool playAnswerAudio, bool encourage)
{
    if (!self || !self->mounted() || token != self->m_feedbackToken)
        co_return;
    if (playAnswerAudio) {
        co_await playCardAudio(self, card, true, true);
        if (!self || !self->mounted())
            co_return;
    } else {
        co_await QCoro::sleepFor(kAdvanceDelay);
        if (!self || !self->mounted() || token != self->m_feedbackToken)
            co_return;
    }
    if (encourage) {
        co_await playEncourageFeedback(self);
        if (!self || !self->mounted())
            co_return;
    }
    co_await finishCorrectFeedbackAdvance(self, token);
}

// Encouragement is an extra: failures are swallowed so that a missing or broken sound cannot stop
// the advance that waits for it.
QCoro::Task<> AbagadaLoopScreen::playEncourageFeedback(QPointer<AbagadaLoopScreen> self)
{
    co_await QCoro::sleepFor(kEncourageDelay);
    if (!self || !self->mounted() || self->paused() || !self->m_feedback)
        co_return;
    std::shared_ptr<PlayFeedbackService> feedback = self->m_feedback;
    try {
        co_await feedback->playEncourage();
    } catch (...) {
    }
}

// Moves on to the next round or to completion. While the game is paused it checks again at
// intervals, and it gives up as soon as its token is outdated.
QCoro::Task<> AbagadaLoopScreen::finishCorrectFeedbackAdvance(QPointer<AbagadaLoopScreen> self, uint64_t token)
{
    while (self && self->mounted() && token == self->m_feedbackToken && self->paused())
        co_await QCoro::sleepFor(kPausedRecheck);
    if (!self || !self->mounted() || token != self->m_feedbackToken)
        co_return;
    // Uses the token up, so another coroutine holding the same one cannot advance a second time.
    ++self->m_feedbackToken;
    co_await stopAudio(self);
    if (!self || !self->mounted() || !self->m_loop || !self->m_loop->challenge)
        co_return;
    // The session moved to the next round when the answer was accepted, so entering the current
    // round is enough.
    if (!self->m_loop->challenge->isComplete())
        self->enterCurrentRound(true);
    else
        co_await completeChallengeAndReset(self);
}

// ---- completion ----

QCoro::Task<> AbagadaLoopScreen::completeChallengeAndReset(QPointer<AbagadaLoopScreen> self)
{
    // Saves a finished loop, picks the next band and starts over. The retry action runs this again
    // from the top, so its steps have to tolerate repetition; saveLoopScore() skips a score that
    // is already saved.
    if (!self || !self->m_loop || !self->m_loop->challenge)
        co_return;
    const std::shared_ptr<AbagadaLoopLoadResult> loop = self->m_loop;
    self->invalidateRoundEntry();
    // Set after invalidateRoundEntry(), which leaves the phase at idle.
    self->m_phase = RoundPhase::complete;
    std::optional<QString> failure;
    try {
        co_await saveLoopScore(self);
        if (!self)
            co_return;
        if (abagadaChallengeWasPerfect(*loop->challenge)) {
            std::vector<AbagadaCard> cards;
            for (const AbagadaChallengeRound& round : loop->challenge->rounds())
                cards.push_back(round.card);
            self->m_inputs.progress->retirePerfectSet(cards);
        }
        // Chosen after the perfect set has been retired, since the choice reads the progress that
        // this changes.
        self->m_fixedBandIndex = nextAbagadaFixedBandIndex(*self->m_inputs.progress, self->loopInputs(),
                                                           self->m_fixedBandIndex);
    } catch (const StaleScoreSnapshot&) {
        // The owner or the score storage moved: this loop is obsolete, and says nothing.
        co_return;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // A reset during the save has put another loop in place, which neither this result nor its
    // error concerns.
    if (!self || !self->mounted() || self->m_loop != loop)
        co_return;
    if (failure) {
        if (auto* host = SnackBarHost::of(self)) {
            SnackBarAction retry{QStringLiteral("Retry"), [self] {
                                     if (self && self->mounted())
                                         spawn(completeChallengeAndReset(self), "abagada save retry");
                                 }};
            host->showMessage(QStringLiteral("Unable to save this lesson: ") + *failure,
                              std::chrono::milliseconds(SnackBarHost::kDisplayMs), retry);
        }
        co_return;
    }
    // Announced while the finished loop is still in place; the reset then clears it but keeps the
    // band index chosen above for the next load.
    emit self->loopSaved();
    self->resetLoop(false);
}

// Stores the loop's result once. It does nothing if it is already saved or there were no rounds.
// What it throws, the write guard included, is dealt with in completeChallengeAndReset().
QCoro::Task<> AbagadaLoopScreen::saveLoopScore(QPointer<AbagadaLoopScreen> self)
{
    const std::shared_ptr<AbagadaLoopLoadResult> loop = self->m_loop;
    if (self->m_scoreSaved || !loop || !loop->challenge || loop->challenge->rounds().empty() || !loop->session)
        co_return;
    // Called both before the result is built and after it is stored, so a change of the stored
    // scores during the wait is noticed as well.
    const ScoringWriteGuard guard = loop->session->scoringWriteGuard();
    if (guard)
        guard();
    // Built once and kept, so that a retry after a failed save stores the same result with the
    // same finishing time instead of a new one.
    if (!self->m_loopResult)
        self->m_loopResult =
            buildAbagadaLoopResult(self->m_inputs.game, *loop->session, *loop->challenge, UtcTime::now());
    const std::shared_ptr<const GameResult> result = self->m_loopResult;
    co_await storeAbagadaLoopResult(self->m_services, result);
    if (guard)
        guard();
    if (self)
        self->m_scoreSaved = true;
}

void AbagadaLoopScreen::continueLoop()
{
    resetLoop(false);
}

// Drops the running loop and starts loading the next. Raising the generation outdates a load still
// under way, and the new tokens do the same for prompts and feedback. The last review key is
// deliberately not among the things cleared, so reloading the same band goes straight to its
// rounds.
void AbagadaLoopScreen::resetLoop(bool resetFixedBandIndex)
{
    // Comes first because the controller that owns the observed timing is replaced a few lines
    // below.
    detachObserver();
    m_controller->expire();
    ++m_generation;
    m_controller = std::make_unique<AbagadaScoringController>(QStringLiteral("abagada:") + QString::number(m_generation));
    m_challengeTimer.stop();
    m_promptTimer.stop();
    if (resetFixedBandIndex)
        m_fixedBandIndex.reset();
    m_loop.reset();
    m_loading = true;
    m_loadError.reset();
    m_phase = RoundPhase::idle;
    m_rejected.clear();
    m_revealed.reset();
    m_feedbackShowing = false;
    m_feedbackRound.reset();
    ++m_feedbackToken;
    ++m_roundEntryToken;
    m_promptAudioRound.reset();
    m_answerReady = false;
    m_timeRemaining = kRoundTime;
    m_countdownStart.reset();
    m_learnExposed.clear();
    m_scoreSaved = false;
    m_loopResult.reset();
    m_correctRun = 0;
    m_missesSinceCorrect = 0;
    m_supportMode = false;
    m_supportSuccesses = 0;
    m_bandReviewScheduled = false;
    // Shows the loading panel before the load starts. It relies on m_loading being set above.
    refresh();
    spawn(loadAndEnter(this), "abagada loop load");
}

// ---- interruptions ----

void AbagadaLoopScreen::syncGamePause(bool isPaused)
{
    // The scope may report the same state more than once; only a real change interrupts or
    // resumes.
    if (isPaused == m_lastPaused)
        return;
    m_lastPaused = isPaused;
    // Deferred to the next turn of the event loop, with the state of this change captured, so the
    // work does not run inside the scope's own notification.
    QTimer::singleShot(0, this, [self = QPointer<AbagadaLoopScreen>(this), isPaused] {
        if (!self || !self->mounted())
            return;
        if (isPaused) {
            // While a review is open or scheduled, resuming is left to the review, which enters
            // the round when it closes.
            self->interrupt();
        } else if (self->m_loop && self->m_loop->challenge && !self->m_reviewOpen && !self->m_bandReviewScheduled) {
            self->enterCurrentRound(false);
        }
        // interrupt() changes state without drawing, so the view and the observer's paused flag
        // are brought up to date here.
        self->refresh();
    });
}

void AbagadaLoopScreen::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (m_appState == state)
        return;
    m_appState = state;
    // Any state but active stops the round, so a window that is visible but has lost the focus
    // does not run down the player's time.
    if (state != Qt::ApplicationActive) {
        interrupt();
        return;
    }
    // The conditions are tested when the deferred call runs, not now, because a review may open or
    // the loop be reset in between.
    QTimer::singleShot(0, this, [self = QPointer<AbagadaLoopScreen>(this)] {
        if (self && self->mounted() && !self->m_reviewOpen && !self->m_bandReviewScheduled && self->m_loop
            && self->m_loop->challenge)
            self->enterCurrentRound(false);
    });
}

// Another route now covers this one, so neither the countdown nor the prompt may go on unseen.
void AbagadaLoopScreen::didPushNext()
{
    interrupt();
}

// The covering route is gone and the round resumes. If that was the review page,
// openReviewSounds() re-enters the round instead, after stopping the page's sound.
void AbagadaLoopScreen::didPopNext()
{
    if (!m_reviewOpen && m_loop && m_loop->challenge)
        enterCurrentRound(false);
}

} // namespace zyv

#include "moc_abagada_loop_screen.cpp"
