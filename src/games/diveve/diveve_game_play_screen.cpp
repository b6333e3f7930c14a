/*
 * Runs the verse game on screen: it loads a leg of rounds, plays each round as one phase per
 * accent level and reports the answers to the session. Timers carry a phase from splash to
 * countdown to advance, with a reveal of missed words if time runs out. Each step sets the flags
 * that gate input and then calls refresh, which redraws the view from the fields. After the last
 * round, study mode loads another leg and play mode opens the outro. Coroutines and timer
 * callbacks hold the screen through a QPointer, since it may be gone when they resume.
 */
#include "games/diveve/diveve_game_play_screen.h"

#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/cantillation/cantillation_level_badge.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/diveve/diveve_legs.h"
#include "games/diveve/diveve_registration.h"
#include "games/diveve/diveve_word_grid.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "shared/widgets/scroll_into_view.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShortcut>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// The steady clock does not jump when the system time is changed. Its start point is arbitrary, so
// only differences between two readings mean anything.
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// The leg loader used when the options bring none. The scope and the skipped set are taken by
// value because the coroutine goes on after its caller has returned.
QCoro::Task<std::vector<DiveveRound>> poolLeg(ServiceContainer* services, QPointer<QWidget> screen, int highestLevel,
                                              StudyScope scope, QSet<QString> skipped)
{
    const StudyScopePoolBuilder pools = services->get<StudyScopePoolBuilder>();
    std::shared_ptr<BibleRepository> repository = pools.dependencies().repository;
    std::vector<Book> books = co_await repository->books();
    StudyScopePoolResult pool = co_await diveveLegPool(pools, scope);
    // The screen may have closed during the two waits above. Throwing here ends the load before a
    // hook context is made from a widget that no longer exists.
    if (!screen || !isGameWidgetMounted(screen.data()))
        throw StaleScoreSnapshot();
    co_return co_await buildDiveveLeg(GameHookContext{*services, screen}, repository, std::move(books),
                                      std::move(scope), std::move(pool), highestLevel, std::move(skipped));
}

// An exception pointer can be examined only by rethrowing it, so the type is tested by catching.
// `error` must not be null, since rethrowing a null pointer is undefined behaviour.
bool isDiveveBuildError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DiveveRoundBuildException&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// ---- phase card ----

DivevePhaseTimer::DivevePhaseTimer(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("divevePhaseTimer"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DivevePhaseTimer::setPhase(int level, double progress, const QString& text)
{
    // refresh calls this on each tick, so an unchanged card returns here without another repaint.
    if (level == m_level && progress == m_progress && text == this->text())
        return;
    m_level = level;
    m_progress = std::clamp(progress, 0.0, 1.0);
    setText(text);
    setAccessibleName(text);
    update();
}

QSize DivevePhaseTimer::sizeHint() const
{
    const QFont font = gameTextFont(this->font(), GameTextStyle::bodyMedium);
    const int text = QFontMetrics(font).height();
    // The height is the larger of two needs: the badge with 10 px above and below, or the column
    // of 12 px margin, 10 px bar, 8 px gap, one text line and 12 px margin.
    return {320, std::max(DizoVizLevelBadge::kSize + 20, 12 + 10 + 8 + text + 12)};
}

void DivevePhaseTimer::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor level = DiveveLevelStyle::colorFor(m_level, scheme.dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the smoothed edge of the card inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor tint = level;
    tint.setAlphaF(0.16f);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    p.fillPath(path, tint);

    const double badge = DizoVizLevelBadge::kSize;
    const QRectF badgeRect(card.right() - 12 - badge, card.center().y() - badge / 2, badge, badge);
    // The width is derived from the badge's left edge, so the bar ends 12 px before the badge
    // whatever the badge size. The text below takes the same width.
    const QRectF bar(card.left() + 12, card.top() + 12, badgeRect.left() - 12 - (card.left() + 12), 10);
    QColor track = level;
    track.setAlphaF(0.18f);
    QPainterPath trackPath;
    trackPath.addRoundedRect(bar, 5, 5);
    p.fillPath(trackPath, track);
    if (m_progress > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * m_progress, bar.height()), 5, 5);
        p.fillPath(fill, level);
    }
    p.setFont(gameTextFont(font(), GameTextStyle::bodyMedium));
    p.setPen(scheme.onSurface);
    const QRectF textRect(bar.left(), bar.bottom() + 6, bar.width(), card.bottom() - bar.bottom() - 8);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, int(textRect.width())));
    DizoVizLevelBadge::paint(p, badgeRect, m_level, scheme.dark, font());
}

// ---- splashes ----

DiveveSplash::DiveveSplash(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("diveveSplash"));
    // The splash lies over the verse in the same layout cell. Without this attribute it would
    // catch taps meant for the words below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

// Both fields change together because paintEvent tests the completed flag first: a flag left over
// from an earlier round would hide the level badge.
void DiveveSplash::showPhase(int level)
{
    m_level = level;
    m_completed = false;
    show();
    raise();
    update();
}

void DiveveSplash::showCompleted()
{
    m_level.reset();
    m_completed = true;
    show();
    raise();
    update();
}

void DiveveSplash::hideSplash()
{
    m_level.reset();
    m_completed = false;
    hide();
}

void DiveveSplash::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor card = scheme.surface;
    if (m_completed) {
        card.setAlphaF(0.88f);
        const QFont font = gameTextFont(this->font(), GameTextStyle::headlineSmall);
        const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Completed"));
        // A text 80 px wide gives 128, which is raised to 140; one of 120 px gives 168. In height,
        // the icon starts 16 px down and the text 8 px below it, which leaves 24 px under the
        // text.
        const QSizeF size(std::max(140, textWidth + 48), 58 + 16 + QFontMetrics(font).height() + 32);
        const QRectF box(QPointF(width() / 2.0 - size.width() / 2, height() / 2.0 - size.height() / 2), size);
        QPainterPath path;
        path.addRoundedRect(box, 24, 24);
        p.fillPath(path, card);
        AppIcon::paint(p, QRectF(box.center().x() - 29, box.top() + 16, 58, 58), QStringLiteral("check_circle"),
                       scheme.primary);
        p.setFont(font);
        p.setPen(scheme.primary);
        p.drawText(QRectF(box.left(), box.top() + 16 + 58 + 8, box.width(), QFontMetrics(font).height()),
                   Qt::AlignCenter, QStringLiteral("Completed"));
        return;
    }
    if (!m_level)
        return;
    card.setAlphaF(0.86f);
    // A circle of 88 px around a badge of 52 px leaves an even rim of 18 px.
    const QRectF box(width() / 2.0 - 44, height() / 2.0 - 44, 88, 88);
    QPainterPath path;
    path.addEllipse(box);
    p.fillPath(path, card);
    DizoVizLevelBadge::paint(p, QRectF(box.center().x() - 26, box.center().y() - 26, 52, 52), *m_level, scheme.dark,
                             font());
}

// ---- screen ----

DiveveGamePlayScreen::DiveveGamePlayScreen(const GameBuildArgs& args, DiveveScreenOptions options, QWidget* parent)
    : QWidget(parent), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(std::move(options))
{
    setObjectName(QStringLiteral("diveveGamePlayScreen"));
    // An option left empty gets the real implementation, so a caller can replace the clock, the
    // timers, the leg loader or the scoring hook one at a time.
    m_clock = m_options.clock ? m_options.clock : std::function<std::chrono::milliseconds()>(steadyNow);
    m_timers = m_options.timers ? m_options.timers(this) : makeDiveveTimers(this);
    if (!m_options.leg) {
        ServiceContainer* services = &m_services;
        // The loader is copied into the load coroutine, which can outlive the screen, so it holds
        // a guarded pointer instead of `this`.
        QPointer<QWidget> self(this);
        m_options.leg = [services, self](int level, StudyScope scope, QSet<QString> skipped) {
            return poolLeg(services, self, level, std::move(scope), std::move(skipped));
        };
    }
    if (!m_options.scopedTask)
        m_options.scopedTask = [](const GameHookContext& context, GameSession& session, bool correct,
                                  BiblicalLanguage language, const QString& source, const QString& strongsKey) {
            recordScopedTask(context, session, correct, language, source, LanguageSkill::reading, strongsKey);
        };
    // Gives timerText a valid end before a phase has set one; the difference is then zero or less
    // and reads as 0s.
    m_phaseEnd = m_clock();
    m_frame = std::make_unique<GameScreenFrame>(this, m_metadata, m_mode);
    // Comes last because a QCoro task runs at once up to its first suspension, and the load reads
    // the options and the frame set above.
    spawn(runLoad(this), "diveve load");
}

// Pending callbacks refer to this screen, so they are cancelled before its fields go.
DiveveGamePlayScreen::~DiveveGamePlayScreen()
{
    if (m_timers)
        m_timers->cancelAll();
}

bool DiveveGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

bool DiveveGamePlayScreen::paused() const
{
    return GamePauseScope::isPaused(this);
}

GameHookContext DiveveGamePlayScreen::context() const
{
    return GameHookContext{m_services, const_cast<DiveveGamePlayScreen*>(this)};
}

// Null until a leg is loaded. The pointer leads into m_result and is no longer valid once
// installLeg puts another leg there, so it must not be kept across a wait.
const DiveveRound* DiveveGamePlayScreen::round() const
{
    if (!m_result || m_roundIndex < 0 || size_t(m_roundIndex) >= m_result->rounds.size())
        return nullptr;
    return &m_result->rounds[size_t(m_roundIndex)];
}

// Falls back to 1 when there is no round or the phase index is out of range, so callers need no
// check of their own.
int DiveveGamePlayScreen::phaseLevel() const
{
    const DiveveRound* shown = round();
    if (!shown || m_phaseIndex < 0 || size_t(m_phaseIndex) >= shown->levels().size())
        return 1;
    return shown->levels()[size_t(m_phaseIndex)];
}

// ---- loading ----

QCoro::Task<> DiveveGamePlayScreen::runLoad(QPointer<DiveveGamePlayScreen> self)
{
    // The user can leave while the load runs, so the screen is tested before either outcome
    // touches it.
    GameLoadOutcome<LoadResult> loaded = co_await awaitGameLoad(load(self));
    if (!self || !self->mounted())
        co_return;
    if (loaded.failure) {
        self->m_loadError = loaded.failure;
        self->m_frame->showBody(new GameStartError(self->m_services, *loaded.failure, self.data()));
        co_return;
    }
    // The view has to exist before the leg is installed: startPhase calls refresh, which does
    // nothing while there is no grid, and the first splash would not appear.
    self->m_frame->showBody(self->buildGameView());
    self->installLeg(std::move(*loaded.value));
}

QCoro::Task<DiveveGamePlayScreen::LoadResult> DiveveGamePlayScreen::load(QPointer<DiveveGamePlayScreen> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    GameLoadGuard::Options options;
    if (self->m_services.isRegistered<ScoreSnapshotRepository>())
        options.scoreSnapshots = self->m_services.getShared<ScoreSnapshotRepository>();
    // What the rest of the load needs is copied out of the screen before the first wait; after
    // that `self` may be null and is not read again.
    QPointer<QWidget> screen = self.data();
    const GameLoadGuard guard([screen] { return screen && isGameWidgetMounted(screen.data()); }, options);
    auto* scopes = self->m_services.find<StudyScopeController>();
    StudyScopeChanges changes;
    changes.sessionGame = self->m_metadata.id;
    const StudyScope scope = (scopes ? scopes->scope() : StudyScope()).copyWith(changes);
    // A study leg with a focus source leaves out the verses already finished.
    QSet<QString> skipped;
    if (self->m_mode == GamePlayMode::study && scope.source == StudyScopeSource::focus)
        skipped = *self->m_played;
    const GameMetadata game = self->m_metadata;
    auto leg = self->m_options.leg;

    // The session comes first because its difficulty is the highest accent level handed to the leg
    // loader.
    const std::unique_ptr<GameSession> first =
        co_await guard.wait(gameSessionFactory(self->m_services).create(game, scope));
    std::vector<DiveveRound> rounds = co_await guard.wait(leg(first->difficulty(), scope, std::move(skipped)));
    std::shared_ptr<GameSession> session = first->copyForLanguages({BiblicalLanguage::hebrew});
    guard.check();
    co_return LoadResult{std::move(session), std::move(rounds)};
}

// Replacing the result destroys the old rounds, so pointers from round() end here. The state is
// cleared before startPhase, which picks its level from the phase index.
void DiveveGamePlayScreen::installLeg(LoadResult result)
{
    m_result = std::move(result);
    m_shownRound = nullptr;   // the new leg's rounds may reuse the old ones' memory
    m_roundIndex = 0;
    m_loadingNextLeg = false;
    clearRoundState();
    startPhase();
}

// Input stays off after this; the end of the splash in startPhase turns it on again.
void DiveveGamePlayScreen::clearRoundState()
{
    m_phaseIndex = 0;
    m_selected.clear();
    m_found.clear();
    m_missed.clear();
    m_wrongFlash.clear();
    m_revealing = m_hintUsed = m_roundReview = m_phaseSplash = m_completedSplash = false;
    m_inputEnabled = m_countdownRunning = false;
}

QCoro::Task<> DiveveGamePlayScreen::loadNextStudyLeg(QPointer<DiveveGamePlayScreen> self)
{
    // The loading flag keeps a second leg from being requested while one is on its way.
    if (!self || !self->m_result || self->m_finished || self->m_loadingNextLeg)
        co_return;
    self->m_loadingNextLeg = true;
    self->refresh();
    // A shared pointer of its own keeps the old session alive through the waits below, even if the
    // screen is destroyed meanwhile.
    std::shared_ptr<GameSession> previous = self->m_result->session;
    bool failed = false;
    try {
        co_await completeStudySession(self->context(), *previous);
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        QPointer<DiveveGamePlayScreen> weak = self;
        // The predicate is true just for the error of a leg without a playable verse, and just
        // while the screen is open and unfinished. With a focus scope, each call of the loader
        // copies m_played afresh, so it sees the verses recorded by then.
        LoadResult next = co_await buildContinuousStudyBatch<LoadResult>(
            [weak] { return load(weak); }, self->m_played, [weak](std::exception_ptr error) {
                return weak && weak->mounted() && !weak->m_finished && isDiveveBuildError(error);
            });
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        // The score is carried over before installLeg, because that call refreshes the status bar
        // from the new session.
        next.session->carryStudyScore(*previous);
        self->installLeg(std::move(next));
    } catch (...) {
        failed = true;
    }
    if (!failed || !self || !self->mounted())
        co_return;
    // The finished round stays on view. advanceRound has already turned input off, so its words
    // take no taps.
    self->m_loadingNextLeg = false;
    if (auto* host = SnackBarHost::of(self.data())) {
        host->hide();
        host->showMessage(kNoNewRoundsText, std::chrono::seconds(4));
    }
    self->refresh();
}

// Does nothing before a leg is loaded or on a second call, so the session is closed once. The
// timers are cancelled first, so that no pending callback records an answer in a closed session.
void DiveveGamePlayScreen::finish()
{
    if (!m_result || m_finished)
        return;
    m_timers->cancelAll();
    m_finished = true;
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_result->session->finish();
    args.playEndSound = true;
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

// ---- phases ----

void DiveveGamePlayScreen::armOneShot(DiveveTimers::OneShot slot, std::chrono::milliseconds delay,
                                      std::function<void()> action)
{
    // The delay itself runs on during a pause. If it ends while the game is paused, the same slot
    // is armed again with kPausedRetry until the game resumes, so the action is put off and not
    // lost. A pause that is over before the delay ends costs no time.
    QPointer<DiveveGamePlayScreen> self(this);
    m_timers->arm(slot, delay, [self, slot, action] {
        if (!self || !self->mounted())
            return;
        if (self->paused()) {
            self->armOneShot(slot, kPausedRetry, action);
            return;
        }
        action();
    });
}

// A phase opens in three steps: the splash with input off, then a short time in which words can
// already be tapped, then the countdown. Old timers are cancelled first, so a callback from the
// previous phase cannot act on this one.
void DiveveGamePlayScreen::startPhase()
{
    m_timers->cancelAll();
    const DiveveRound* shown = round();
    if (!shown)
        return;
    m_phaseDuration = shown->phaseDurationForLevel(phaseLevel());
    m_progress = 0;
    m_revealing = m_hintUsed = m_roundReview = m_completedSplash = false;
    m_inputEnabled = m_countdownRunning = false;
    m_phaseSplash = true;
    // A provisional end that covers both waits, which timerText reads until beginPhaseCountdown
    // sets the real one.
    m_phaseEnd = now() + kSplash + kPhaseStart;
    armOneShot(DiveveTimers::OneShot::splash, kSplash, [this] {
        m_phaseSplash = false;
        m_inputEnabled = true;
        refresh();
        // Has to follow the flags above, since followNextTarget does nothing while input is off.
        followNextTarget();
        armOneShot(DiveveTimers::OneShot::phaseStart, kPhaseStart, [this] { beginPhaseCountdown(); });
    });
    refresh();
}

void DiveveGamePlayScreen::beginPhaseCountdown()
{
    m_timers->stopCountdown();
    m_phaseStart = now();
    m_phaseEnd = m_phaseStart + m_phaseDuration;
    m_inputEnabled = true;
    m_countdownRunning = true;
    if (m_mode == GamePlayMode::study) {
        // Study mode has no time limit: the bar stands full and no tick is started, yet
        // m_countdownRunning is true there as well.
        m_progress = 1;
    } else {
        m_progress = 0;
        QPointer<DiveveGamePlayScreen> self(this);
        m_timers->startCountdown([self] {
            if (self)
                self->tick();
        });
    }
    refresh();
}

// Progress grows by a fixed share for each tick instead of being read from the clock. Ticks during
// a pause return early, so the phase goes on from where it stood.
void DiveveGamePlayScreen::tick()
{
    if (!mounted() || m_revealing || !m_countdownRunning || paused())
        return;
    // The lower bound of 1 prevents a division by zero for an empty duration.
    const double next =
        m_progress + double(DiveveTimers::kTick.count()) / double(std::max<int64_t>(1, m_phaseDuration.count()));
    if (next >= 1) {
        revealAndAdvance();
        return;
    }
    m_progress = std::clamp(next, 0.0, 1.0);
    refresh();
}

// Despite the name, a word cannot be deselected: a tap on one already selected in this phase is
// ignored. In the review after a round, a tap on a word just moves on.
void DiveveGamePlayScreen::toggleWord(const QString& id)
{
    if (m_roundReview) {
        advanceRoundNow();
        return;
    }
    const DiveveRound* shown = round();
    if (!shown || m_revealing || !m_inputEnabled || m_selected.contains(id))
        return;
    const DiveveWordTarget* target = shown->target(id);
    if (!target)
        return;
    GameSession& session = *m_result->session;
    const int level = phaseLevel();
    if (const std::optional<QString> anchorId = shown->anchorTargetId(); anchorId && *anchorId == id) {
        // Every tap on the word the round was drawn for counts for its lexeme, before it is judged.
        const VerseWord& anchor = *shown->anchor;
        // An anchor without morphology counts as Hebrew.
        const bool aramaic = anchor.morphology && anchor.morphology->startsWith(u'A');
        // The verdict depends on the phase: an anchor with a level 3 accent counts as wrong when
        // it is tapped in the level 1 phase and as right in the level 3 phase.
        m_options.scopedTask(context(), session, target->answersLevel(level),
                             aramaic ? BiblicalLanguage::aramaic : BiblicalLanguage::hebrew, shown->key,
                             anchor.strongsKey.value_or(QString()));
    }
    if (target->answersLevel(level)) {
        // m_selected belongs to the phase and decides when it is complete; m_found lasts for the
        // round and keeps the word marked on the grid.
        m_selected.insert(id);
        m_found.insert(id);
        const int64_t elapsed =
            m_countdownRunning ? std::llround(m_progress * double(m_phaseDuration.count())) : int64_t(0);
        GameSession::Answer right;
        right.basePoints = m_mode == GamePlayMode::study ? 16 : 55;
        // One point is lost for each full half second: a hit 3200 ms into the countdown earns 20 -
        // 6 = 14, and from 10000 ms on the bonus is 0. Before the countdown starts the full 20 is
        // given. In study mode the progress then stands at 1, so the whole duration counts as
        // elapsed; the shortest phase lasts 10000 ms, which leaves no bonus.
        right.speedBonus = std::max<int64_t>(0, 20 - elapsed / 500);
        session.recordAnswer(true, right);
        if (shown->isCompleteSelection(level, m_selected))
            scheduleAdvance(kCompleteAdvance, [this] { advancePhase(); });
        else
            followNextTarget();
    } else {
        markWrong(id);
    }
    refresh();
}

void DiveveGamePlayScreen::markWrong(const QString& id)
{
    if (m_wrongFlash.contains(id))
        return;   // a flashing word costs nothing more
    m_wrongFlash.insert(id);
    // The penalty for a wrong tap is 3 in study mode and 18 in play, the same as for a phase that
    // ends with words missing.
    GameSession::Answer wrong;
    wrong.wrongPenalty = m_mode == GamePlayMode::study ? 3 : 18;
    m_result->session->recordAnswer(false, wrong);
    QPointer<DiveveGamePlayScreen> self(this);
    // Several words can flash at once, so each callback removes just its own id.
    m_timers->flash(kWrongFlash, [self, id] {
        if (!self)
            return;
        self->m_wrongFlash.remove(id);
        self->refresh();
    });
}

// The loop at the end turns the hint off once the phase is complete, while the screen waits for
// the advance.
bool DiveveGamePlayScreen::hintEnabled() const
{
    const DiveveRound* shown = round();
    if (!shown || m_loadingNextLeg || m_revealing || m_roundReview || !m_inputEnabled)
        return false;
    for (const QString& id : shown->expectedIdsForLevel(phaseLevel()))
        if (!m_selected.contains(id))
            return true;
    return false;
}

// Gives away the first open target in verse order. The word then counts as selected, so a hint can
// complete the phase, but it is recorded as a wrong answer. In play the hint costs 10, less than
// the 18 for running out of time with words missing.
void DiveveGamePlayScreen::hint()
{
    if (!hintEnabled())
        return;
    const DiveveRound& shown = *round();
    const int level = phaseLevel();
    for (const QString& id : shown.expectedIdsForLevel(level)) {
        if (m_selected.contains(id))
            continue;
        m_hintUsed = true;
        m_selected.insert(id);
        m_found.insert(id);
        GameSession::Answer hinted;
        hinted.wrongPenalty = m_mode == GamePlayMode::study ? 3 : 10;
        m_result->session->recordAnswer(false, hinted);
        // The hinted word may be scrolled out of sight, so the verse moves to it.
        showWord(id);
        if (shown.isCompleteSelection(level, m_selected))
            scheduleAdvance(kCompleteAdvance, [this] { advancePhase(); });
        break;
    }
    refresh();
}

// Tapping the phase card gives up the phase, with the same penalty as running out of time. It has
// no effect in study mode or before the countdown.
void DiveveGamePlayScreen::skipPhase()
{
    if (m_mode == GamePlayMode::play && m_countdownRunning && !m_loadingNextLeg)
        revealAndAdvance();
}

void DiveveGamePlayScreen::tapVerse()
{
    if (m_roundReview)
        advanceRoundNow();
}

void DiveveGamePlayScreen::revealAndAdvance()
{
    const DiveveRound* shown = round();
    // The test of m_revealing stops a second call from charging the penalty again or starting a
    // second chain of reveals.
    if (!shown || m_revealing || !(m_countdownRunning || m_phaseSplash))
        return;
    m_timers->cancel(DiveveTimers::OneShot::splash);
    m_timers->cancel(DiveveTimers::OneShot::phaseStart);
    m_timers->cancel(DiveveTimers::OneShot::missedReveal);
    m_timers->stopCountdown();
    QStringList missed;
    for (const QString& id : shown->expectedIdsForLevel(phaseLevel()))
        if (!m_selected.contains(id))
            missed << id;
    // From here on m_revealing turns away ticks, taps on words and hints until the next phase or
    // round clears it.
    m_revealing = true;
    m_inputEnabled = m_countdownRunning = m_phaseSplash = false;
    m_progress = 1;
    // Nothing is missing when the last word was found shortly before the time ran out, so no
    // penalty is recorded.
    if (missed.isEmpty()) {
        scheduleAdvance(kAfterReveal, [this] { advancePhase(); });
    } else {
        // One penalty for the phase, however many words were missed.
        GameSession::Answer wrong;
        wrong.wrongPenalty = m_mode == GamePlayMode::study ? 3 : 18;
        m_result->session->recordAnswer(false, wrong);
        scheduleMissedReveal(missed, 0);
    }
    refresh();
}

// Shows one missed word per step and arms itself for the next, all through one timer slot. With
// three missed words they appear after one, two and three times kMissedReveal, and the phase
// advances kAfterReveal after the third. `missed` must hold an entry at `next`, so callers do not
// pass an empty list.
void DiveveGamePlayScreen::scheduleMissedReveal(QStringList missed, int next)
{
    armOneShot(DiveveTimers::OneShot::missedReveal, kMissedReveal, [this, missed, next] {
        if (!m_revealing)
            return;
        // m_missed gives the word its missed mark on the grid, while m_found keeps it shown after
        // the next phase has cleared m_missed.
        m_missed.insert(missed.at(next));
        m_found.insert(missed.at(next));
        refresh();
        showWord(missed.at(next));
        if (next + 1 < missed.size())
            scheduleMissedReveal(missed, next + 1);
        else
            scheduleAdvance(kAfterReveal, [this] { advancePhase(); });
    });
}

void DiveveGamePlayScreen::scheduleAdvance(std::chrono::milliseconds delay, std::function<void()> action)
{
    // A study phase finished with a hint waits until the learner has read it.
    if (m_mode == GamePlayMode::study && m_hintUsed)
        if (auto* help = StudyHelpBoundary::controllerOf(this))
            help->hold();
    armOneShot(DiveveTimers::OneShot::advance, delay, std::move(action));
}

void DiveveGamePlayScreen::advancePhase()
{
    const DiveveRound* shown = round();
    if (!shown)
        return;
    // With levels 1, 2 and 4 there are three phases, at indexes 0, 1 and 2; from index 2 the round
    // ends.
    if (m_phaseIndex + 1 < int(shown->levels().size())) {
        ++m_phaseIndex;
        // isCompleteSelection compares sizes, so ids left from the last phase would keep the next
        // one from ever completing. m_found is kept, so words of earlier phases stay marked.
        m_selected.clear();
        m_missed.clear();
        m_wrongFlash.clear();
        m_revealing = m_hintUsed = m_roundReview = m_completedSplash = m_inputEnabled = false;
        startPhase();
        return;
    }
    // Stored without the anchor, so rounds drawn for different words of one verse count as the
    // same verse. It happens after the last phase, so a verse left halfway is not recorded.
    m_played->insert(shown->verseKey());
    if (m_mode == GamePlayMode::study)
        advanceRound();
    else
        startRoundReview();
}

// Shows the whole verse solved after a round in play mode. m_revealing stays on to hold back hints
// and scrolling, while toggleWord tests m_roundReview first and so still lets a tap move on.
void DiveveGamePlayScreen::startRoundReview()
{
    const DiveveRound* shown = round();
    if (!shown)
        return;
    m_timers->cancelAll();
    for (const DiveveWordTarget& t : shown->targets())
        if (t.mark)
            m_found.insert(t.id);
    m_roundReview = m_completedSplash = m_revealing = true;
    m_phaseSplash = m_inputEnabled = m_countdownRunning = false;
    m_progress = 1;
    // The splash slot is free after cancelAll and now times the completed card. When the card
    // goes, the review stays until a tap or the advance timer ends it.
    armOneShot(DiveveTimers::OneShot::splash, kSplash, [this] {
        m_completedSplash = false;
        refresh();
    });
    armOneShot(DiveveTimers::OneShot::advance, kReviewAdvance, [this] { advanceRoundNow(); });
    refresh();
}

void DiveveGamePlayScreen::advanceRoundNow()
{
    // Either a tap or the timer can arrive first. clearRoundState drops the flag for the next
    // round, and after the last one finish ignores a second call.
    if (!m_roundReview)
        return;
    m_timers->cancel(DiveveTimers::OneShot::splash);
    m_timers->cancel(DiveveTimers::OneShot::phaseStart);
    m_timers->cancel(DiveveTimers::OneShot::advance);
    advanceRound();
}

void DiveveGamePlayScreen::advanceRound()
{
    if (!m_result)
        return;
    // In a leg of 5 rounds, index 3 moves on to 4; at index 4 the test 5 < 5 fails and the leg
    // ends.
    if (m_roundIndex + 1 < int(m_result->rounds.size())) {
        ++m_roundIndex;
        clearRoundState();
        startPhase();
        return;
    }
    // The leg is over: later first responses no longer count for focus practice, and the finished
    // round takes no more taps while the next leg loads (or after it failed to).
    m_result->session->scoring().focusResponses().setCompleted(true);
    m_inputEnabled = false;
    refresh();
    if (m_mode == GamePlayMode::study)
        spawn(loadNextStudyLeg(this), "diveve next study leg");
    else
        finish();
}

// ---- view ----

QWidget* DiveveGamePlayScreen::buildGameView()
{
    // Creates the widgets and connects them once; texts and states are left to refresh, which the
    // first phase calls.
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("diveveGameView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);

    m_status = new GameStatusBar(GameStatusBar::Values{}, view);
    column->addWidget(m_status);
    m_studyLabel = styledLabel(QString(), GameTextStyle::bodyMedium, view);
    m_studyLabel->setObjectName(QStringLiteral("diveveStudyLabel"));
    m_studyLabel->setVisible(m_mode == GamePlayMode::study);
    column->addWidget(m_studyLabel);
    m_legProgress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 4.0, view);
    m_legProgress->hide();
    column->addWidget(m_legProgress);

    auto* phaseRow = new QHBoxLayout;
    phaseRow->setSpacing(10);
    m_phaseTimer = new DivevePhaseTimer(view);
    phaseRow->addWidget(m_phaseTimer, 1);
    m_hint = new AppButton(QStringLiteral("Hint"), QStringLiteral("lightbulb"), AppButton::Style::outlined, view);
    m_hint->setObjectName(QStringLiteral("diveveHint"));
    m_hint->setToolTip(QStringLiteral("Reveal one target"));
    phaseRow->addWidget(m_hint, 0, Qt::AlignVCenter);
    column->addLayout(phaseRow);

    auto* verseLine = new QHBoxLayout;
    verseLine->setSpacing(8);
    m_verseLine = verseLine;
    m_verseView = view;
    m_instruction = styledLabel(QString(), GameTextStyle::bodyLarge, view);
    m_instruction->setObjectName(QStringLiteral("diveveInstruction"));
    verseLine->addWidget(m_instruction, 1, Qt::AlignVCenter);
    column->addLayout(verseLine);

    auto* area = new QWidget(view);
    // The scroll area and the splash share one cell of this grid layout, so the splash covers the
    // verse exactly.
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    m_verseScroll = new QScrollArea(area);
    m_verseScroll->setObjectName(QStringLiteral("diveveVerseArea"));
    m_verseScroll->setWidgetResizable(true);
    m_verseScroll->setFrameShape(QFrame::NoFrame);
    m_verseScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_verseScroll->setFocusPolicy(Qt::StrongFocus);
    // Made without a parent because setWidget on the next line hands ownership to the scroll area.
    m_grid = new DiveveWordGrid;
    m_verseScroll->setWidget(m_grid);
    m_verseScroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    // The viewport is watched for releases beside the words and for size changes, the grid for
    // changes of its own size as the text reflows.
    m_verseScroll->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    stack->addWidget(m_verseScroll, 0, 0);
    m_splash = new DiveveSplash(area);
    stack->addWidget(m_splash, 0, 0);
    column->addWidget(area, 1);

    // An empty id stands for a tap on the grid that hit no word.
    connect(m_grid, &DiveveWordGrid::tapped, this, [this](const QString& id) {
        if (id.isEmpty())
            tapVerse();
        else
            toggleWord(id);
    });
    connect(m_phaseTimer, &QAbstractButton::clicked, this, &DiveveGamePlayScreen::skipPhase);
    // The page keys scroll the verse wherever the focus is on the page (the page itself holds it
    // after it opens); while the game is paused they do nothing.
    for (const auto& [key, action] : {std::pair{Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
                                      std::pair{Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
                                      std::pair{Qt::Key_Home, QAbstractSlider::SliderToMinimum},
                                      std::pair{Qt::Key_End, QAbstractSlider::SliderToMaximum}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), view);
        connect(shortcut, &QShortcut::activated, this, [this, action = action] {
            if (!paused())
                m_verseScroll->verticalScrollBar()->triggerAction(action);
        });
    }
    connect(m_hint, &QAbstractButton::clicked, this, &DiveveGamePlayScreen::hint);
    // resizeEvent skips the grid while it does not exist, so a width set before the load finished
    // has to be passed on here.
    m_grid->setScreenWidth(width());
    return view;
}

bool DiveveGamePlayScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A release on the verse area around the words moves a reviewed round on.
    if (m_verseScroll && watched == m_verseScroll->viewport() && event->type() == QEvent::MouseButtonRelease)
        tapVerse();
    // A new size reflows the verse and may leave every target left out of view: once the words
    // have settled, bring the next one back.
    if (event->type() == QEvent::Resize && m_verseScroll && (watched == m_verseScroll->viewport() || watched == m_grid))
        QTimer::singleShot(0, this, [this] { followNextTarget(); });
    // The event is not consumed: the base filter returns false, and the watched widget still
    // handles it.
    return QWidget::eventFilter(watched, event);
}

QString DiveveGamePlayScreen::timerText() const
{
    if (m_mode == GamePlayMode::study)
        return QStringLiteral("Study");
    int64_t seconds = 0;
    if (m_countdownRunning) {
        // Works from progress and not from the clock, so the number stands still in a pause. At
        // 0.25 of 18800 ms, 14100 ms are left and 14s is shown; the last 999 ms read as 0s.
        const auto left = int64_t(std::ceil(double(m_phaseDuration.count()) * (1.0 - m_progress)));
        seconds = left / 1000;
    } else {
        // Before the countdown and during a reveal the time comes from m_phaseEnd. It may already
        // have passed, and the lower bound below turns a negative number into 0.
        seconds = (m_phaseEnd - now()).count() / 1000;
    }
    return QString::number(std::max<int64_t>(0, seconds)) + u's';
}

// Writes the current state to the whole view. It runs on each tick as well, so the costly or
// visible steps, the reference link and the verse with its scroll position, are redone only when
// the round has changed.
void DiveveGamePlayScreen::refresh()
{
    const DiveveRound* shown = round();
    if (!shown || !m_grid)
        return;
    const int level = phaseLevel();
    const int expected = int(shown->expectedIdsForLevel(level).size());
    GameStatusBar::Values values;
    values.score = m_result->session->displayScore();
    values.level = m_result->session->difficulty();
    values.progress = QStringLiteral("%1/%2").arg(m_roundIndex + 1).arg(m_result->rounds.size());
    values.timer = timerText();
    values.compact = true;
    m_status->setValues(values);
    m_studyLabel->setText(m_loadingNextLeg ? QStringLiteral("Loading next study prompts...")
                                           : QStringLiteral("Study mode"));
    m_legProgress->setVisible(m_loadingNextLeg);

    QString phaseText;
    const int phaseCount = int(shown->levels().size());
    // The review also sets m_revealing, so it is excluded here and keeps the ordinary phase text.
    if (m_revealing && !m_roundReview)
        phaseText = QStringLiteral("Revealing missed level %1 phrase blocks").arg(level);
    else if (m_mode == GamePlayMode::study)
        phaseText = QStringLiteral("Phase %1 of %2 - find %3 target(s)").arg(m_phaseIndex + 1).arg(phaseCount).arg(expected);
    else
        phaseText = QStringLiteral("Phase %1 of %2 - %3 target(s)").arg(m_phaseIndex + 1).arg(phaseCount).arg(expected);
    // The card shows a full bar in study mode and during a reveal, whatever m_progress holds.
    m_phaseTimer->setPhase(level, m_revealing || m_mode == GamePlayMode::study ? 1.0 : m_progress, phaseText);
    m_phaseTimer->setCursor(m_mode == GamePlayMode::play && m_countdownRunning ? Qt::PointingHandCursor
                                                                               : Qt::ArrowCursor);
    m_hint->setEnabled(hintEnabled());

    if (m_referenceKey != shown->key) {
        m_referenceKey = shown->key;
        // Deleting the widget also takes it out of the line's layout, so the new link can go in
        // first place, before the instruction.
        delete m_reference;
        VerseReferenceLinkTarget target;
        target.bookId = shown->bookId;
        target.chapter = shown->chapter;
        target.verse = shown->verse;
        m_reference = verseReferenceLink(m_verseView, shown->reference,
                                         gameTextFont(font(), GameTextStyle::labelLarge), target, Qt::AlignLeft);
        m_reference->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        m_verseLine->insertWidget(0, m_reference, 0, Qt::AlignVCenter);
    }
    m_instruction->setText(u"\u2022 "_s + (m_roundReview ? QStringLiteral("Round completed. Tap the verse to continue.")
                                                         : QStringLiteral("Select level %1 trope words.").arg(level)));
    // Rounds are compared by address. Without this test each tick would set the words again and
    // throw the learner's scroll position back to the top.
    if (m_shownRound != shown) {
        m_shownRound = shown;
        m_grid->setTargets(shown->targets());
        scrollVerticallyTo(m_verseScroll, 0, std::chrono::milliseconds(0));
    }
    m_grid->setMarks(m_found, m_missed, m_wrongFlash);
    // The completed card takes precedence over a phase splash; with neither flag set the splash is
    // hidden, and so the verse is clear during a reveal.
    if (m_completedSplash)
        m_splash->showCompleted();
    else if (m_phaseSplash)
        m_splash->showPhase(level);
    else
        m_splash->hideSplash();
}

void DiveveGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_grid)
        m_grid->setScreenWidth(width());
}

bool DiveveGamePlayScreen::wordInView(const QString& id) const
{
    // Chip rectangles are in grid coordinates, and the grid's position is the negative scroll
    // offset. Scrolled by 200 in a view 400 high, the visible part runs from 200 to 599, so a chip
    // from 580 to 619 does not count as in view. An empty rectangle does count, so an id without a
    // chip causes no scrolling.
    const QRect chip = m_grid->chipRect(id);
    const QRect visible(-m_grid->pos(), m_verseScroll->viewport()->size());
    return chip.isEmpty() || visible.contains(chip);
}

void DiveveGamePlayScreen::showWord(const QString& id)
{
    if (!m_grid || !m_verseScroll || wordInView(id))
        return;
    // With the view 400 high and scrolled to 200, a chip from 580 to 619 gives 620 + kLineGap -
    // 400. The 1 is added because QRect::bottom() is the last row inside the rectangle. A chip
    // that starts above 200 is aligned to the top instead.
    const QRect chip = m_grid->chipRect(id);
    const int view = m_verseScroll->viewport()->height();
    const int current = -m_grid->y();
    // The least move that shows the whole chip.
    const int to = chip.top() < current ? chip.top() - DiveveWordGrid::kLineGap
                                        : chip.bottom() + 1 + DiveveWordGrid::kLineGap - view;
    scrollVerticallyTo(m_verseScroll, to, kFollowScroll);
}

// Scrolls just when none of the open targets is visible, and then to the first of them in verse
// order. It does nothing during a reveal, where scheduleMissedReveal moves the view itself.
void DiveveGamePlayScreen::followNextTarget()
{
    const DiveveRound* shown = round();
    if (!shown || !m_grid || !m_inputEnabled || m_revealing || m_roundReview)
        return;
    std::optional<QString> next;
    for (const QString& id : shown->expectedIdsForLevel(phaseLevel())) {
        if (m_selected.contains(id))
            continue;
        if (wordInView(id))
            return;   // one is in view to find: the screen does not point to the others
        if (!next)
            next = id;
    }
    if (next)
        showWord(*next);
}

QWidget* DiveveGamePlayScreen::probePrompt() const
{
    // Null before a leg is loaded and after the game has finished, when there is no prompt to
    // answer.
    return round() && !m_finished ? m_instruction : nullptr;
}

std::vector<GameProbeChoice> DiveveGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    const DiveveRound* shown = round();
    // These conditions follow the ones under which toggleWord judges a tap, with the pause and the
    // finished game added.
    if (!shown || !m_grid || !m_inputEnabled || m_revealing || m_roundReview || m_finished || paused())
        return out;
    const int level = phaseLevel();
    for (const DiveveWordTarget& t : shown->targets()) {
        // A flashing word takes no tap; a word scrolled out of view is not open to one.
        if (m_found.contains(t.id) || m_wrongFlash.contains(t.id) || !wordInView(t.id))
            continue;
        // The rectangle is in grid coordinates, which is why the grid goes with it. Words found in
        // an earlier phase are left out too, although m_selected no longer holds them.
        out.push_back({m_grid, t.text, t.answersLevel(level), m_grid->chipRect(t.id)});
    }
    return out;
}

// False means that no leg was loaded yet, so there was nothing to finish. A game that is already
// finished gives true.
bool DiveveGamePlayScreen::probeEndLeg()
{
    finish();
    return m_finished;
}

void registerDiveveGame(GameScreens& screens)
{
    screens.add(QStringLiteral("diveve"), gameScreen<DiveveGamePlayScreen>);
}

} // namespace zyv

#include "moc_diveve_game_play_screen.cpp"
