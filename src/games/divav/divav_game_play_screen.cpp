/*
 * Runs a drive on screen from loading to the outro. runLoad waits for load, builds the status bar
 * and the stage, and passes the drive to installDrive, which makes the race and starts its
 * countdown. From then on the ticker calls frame, which advances the race and lets refresh show
 * its state. The finish line starts a timer for the coast; after it, study mode loads another
 * drive into the same widgets and the other modes go to the outro. The coroutines hold the screen
 * by QPointer, because it can be destroyed while they wait.
 */
#include "games/divav/divav_game_play_screen.h"

#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_screen_frame.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/play_feedback_service.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/divav/divav_registration.h"
#include "games/divav/divav_stage.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "ui/service_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Each language once, in the order the rounds first use it; load makes the drive's session from
// this list.
std::vector<BiblicalLanguage> languagesOf(const std::vector<DivavRound>& rounds)
{
    std::vector<BiblicalLanguage> out;
    for (const DivavRound& round : rounds)
        if (std::find(out.begin(), out.end(), round.language) == out.end())
            out.push_back(round.language);
    return out;
}

} // namespace

DivavGamePlayScreen::DivavGamePlayScreen(const GameBuildArgs& args, DivavScreenOptions options, QWidget* parent)
    : QWidget(parent), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(std::move(options))
{
    setObjectName(QStringLiteral("divavGamePlayScreen"));
    // Made before the load is started, since updateTicker, refresh and the destructor use the
    // ticker without a null check.
    m_ticker = m_options.ticker ? m_options.ticker(this) : makeDivavTicker(this);
    if (!m_options.rounds)
        m_options.rounds = [](DivavDriveRequest request) { return buildDivavRoundSet(std::move(request)); };
    m_frame = std::make_unique<GameScreenFrame>(this, m_metadata, m_mode);
    // Comes last because a QCoro task starts running at once: the load can read the options and
    // use the frame before this constructor returns.
    spawn(runLoad(this), "divav load");
}

// Stops both sources of later callbacks, the frame ticker and the coast timer, before the members
// they use are destroyed.
DivavGamePlayScreen::~DivavGamePlayScreen()
{
    m_ticker->stop();
    if (m_finishTimer)
        m_finishTimer->cancel();
}

// Null until the first drive is installed. The pointer belongs to the current race, so it must not
// be kept across a change of study leg.
GameSession* DivavGamePlayScreen::session() const
{
    return m_race ? &m_race->session() : nullptr;
}

bool DivavGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

bool DivavGamePlayScreen::paused() const
{
    return GamePauseScope::isPaused(this);
}

// The context takes a non-const widget, and const callers need a context too, hence the cast.
GameHookContext DivavGamePlayScreen::context() const
{
    return GameHookContext{m_services, const_cast<DivavGamePlayScreen*>(this)};
}

// ---- loading ----

QCoro::Task<> DivavGamePlayScreen::runLoad(QPointer<DivavGamePlayScreen> self)
{
    GameLoadOutcome<DivavDrive> drive = co_await awaitGameLoad(load(self));
    // Nothing of the screen may be touched after the wait until this check has passed.
    if (!self || !self->mounted())
        co_return;
    // No race is made on this path, so session stays null and the ticker never starts.
    if (drive.failure) {
        self->m_loadError = drive.failure;
        self->m_frame->showBody(new GameStartError(self->m_services, *drive.failure, self.data()));
        co_return;
    }
    auto* body = new QWidget(self.data());
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 4, 12, 0);
    self->m_studyLabel = new QLabel(body);
    self->m_studyLabel->setTextFormat(Qt::PlainText);
    self->m_studyLabel->setObjectName(QStringLiteral("divavStudyLabel"));
    top->addWidget(self->m_studyLabel);
    top->addStretch(1);
    self->m_status = new GameStatusBar({}, body);
    top->addWidget(self->m_status);
    column->addLayout(top);
    self->m_stage = new DivavStage(body);
    column->addWidget(self->m_stage, 1);
    DivavGamePlayScreen* screen = self.data();
    // The stage exists before installDrive creates the race, so input arriving in between has to
    // be ignored.
    self->m_stage->onSelectLane = [screen](DivavLane lane) {
        if (screen->m_race)
            screen->m_race->selectLane(lane);
    };
    self->m_stage->onMoveLane = [screen](int step) {
        if (screen->m_race)
            screen->m_race->moveLane(step);
    };
    self->m_stage->onKey = [screen](int key, bool autoRepeat) {
        if (screen->m_race)
            screen->m_race->handleKey(key, autoRepeat);
    };
    self->m_stage->onVisibility = [screen](bool visible) {
        screen->m_stageVisible = visible;
        screen->updateTicker();
    };
    self->m_frame->showBody(body);
    // Read once the body has been shown and before installDrive, whose updateTicker needs it to
    // decide whether to start the frames.
    self->m_stageVisible = self->m_stage->isVisible();
    self->installDrive(std::move(*drive.value));
}

// Gathers all that a drive needs without changing the widgets, so the first load and the later
// study legs share it and a failed load leaves the current drive in place.
QCoro::Task<DivavDrive> DivavGamePlayScreen::load(QPointer<DivavGamePlayScreen> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    GameLoadGuard::Options options;
    if (self->m_services.isRegistered<ScoreSnapshotRepository>())
        options.scoreSnapshots = self->m_services.getShared<ScoreSnapshotRepository>();
    QPointer<QWidget> screen = self.data();
    // The guard gets a pointer of its own to ask whether the screen is still there. The waits
    // below go through it, since self is used after them without another null check.
    const GameLoadGuard guard([screen] { return screen && isGameWidgetMounted(screen.data()); }, options);
    auto* scopes = self->m_services.find<StudyScopeController>();
    StudyScopeChanges changes;
    changes.sessionGame = self->m_metadata.id;
    const StudyScope scope = (scopes ? scopes->scope() : StudyScope()).copyWith(changes);
    const GameMetadata game = self->m_metadata;
    // A copy held by this coroutine: the function object has to last until the task it returns is
    // done, even if the screen goes away first.
    auto rounds = self->m_options.rounds;

    // This session is needed first for its difficulty, which chooses the pool and the gate gaps.
    // The drive gets a copy of it made for the languages of the rounds, known only once they are
    // built.
    const std::unique_ptr<GameSession> first =
        co_await guard.wait(gameSessionFactory(self->m_services).create(game, scope));
    // Carries the same exclusion set that installDrive gives the race, so a retry that clears it
    // clears it for both.
    DivavDriveRequest request{self->context(), scope, first->difficulty(), self->m_mode == GamePlayMode::study,
                              self->m_excluded};
    DivavRoundSet set = co_await guard.wait(rounds(std::move(request)));
    // Deck scheduling can leave no playable card: a drive without a gate is no drive.
    if (set.rounds.empty())
        throw DivavRoundBuildException(DivavRoundSet::kNoRoundText);
    DivavDrive drive;
    // The gate count and the languages are read from set.rounds before the rounds are moved into
    // the drive; after the move they could not be relied on.
    drive.gateDistances = DivavRoundSet::gateDistances(first->difficulty(), int(set.rounds.size()));
    drive.session = first->copyForLanguages(languagesOf(set.rounds));
    drive.rounds = std::move(set.rounds);
    guard.check();
    co_return drive;
}

void DivavGamePlayScreen::installDrive(DivavDrive drive)
{
    // A coast timer left from the previous drive would otherwise end the new one.
    if (m_finishTimer)
        m_finishTimer->cancel();
    DivavRace::Hooks hooks;
    QPointer<DivavGamePlayScreen> self(this);
    // The hooks capture the screen directly because the race that holds them is owned by the
    // screen.
    hooks.cue = [this](PlayFeedbackCue cue) { playCue(cue); };
    hooks.gate = [this](const DivavRound& round, bool correct) {
        recordScopedTask(context(), *session(), correct, round.language, round.key, LanguageSkill::vocabulary,
                         round.lexicalKey());
    };
    hooks.finishLine = [this] { finishLine(); };
    hooks.clock = m_options.clock;
    hooks.keepDraw = m_options.keepDraw;
    m_race = std::make_unique<DivavRace>(std::move(drive), m_mode == GamePlayMode::study, m_excluded, std::move(hooks));
    // Both flags are cleared before updateTicker below; left set, they would keep the new drive
    // from getting any frames.
    m_loadingNextLeg = false;
    m_driveOver = false;
    // Called only after m_race is assigned, because the gate hook finds the session through it.
    m_race->startCountdown();
    refresh();
    updateTicker();
}

// ---- frames ----

void DivavGamePlayScreen::updateTicker()
{
    // Nobody sees a hidden or minimised stage: the drive waits instead of racing on unseen.
    const bool wanted = m_race && !m_finished && m_stageVisible && !m_loadingNextLeg && !m_driveOver;
    // Acts only on a change, so it can be called after any event without restarting a running
    // ticker. The race forgets its last frame first, so that the time spent stopped is not counted
    // as driving.
    if (wanted && !m_ticker->running()) {
        m_race->forgetLastFrame();
        QPointer<DivavGamePlayScreen> self(this);
        m_ticker->start([self](std::chrono::milliseconds elapsed) {
            if (self)
                self->frame(elapsed);
        });
    } else if (!wanted && m_ticker->running()) {
        m_ticker->stop();
    }
}

void DivavGamePlayScreen::frame(std::chrono::milliseconds elapsed)
{
    if (!m_race || m_finished)
        return;
    // Comparing the state before and after the tick catches the one frame in which the race
    // begins; the stage takes the keyboard focus then and not on every frame. A pause does not
    // stop the ticker: the race is told of it with each tick.
    const bool wasRacing = m_race->racing();
    m_race->tick(elapsed, paused());
    if (!wasRacing && m_race->racing() && m_stage)
        m_stage->setFocus(Qt::OtherFocusReason);
    refresh();
}

void DivavGamePlayScreen::refresh()
{
    if (!m_race || !m_stage)
        return;
    GameSession& s = m_race->session();
    // Until the bar has been given compact values once it is filled even if its numbers already
    // match, since the fifth value set below is what makes it compact.
    const GameStatusBar::Values& shown = m_status->values();
    const QString progress = m_race->progressText();
    // Frames come 60 times a second; the chips are rebuilt only when their values change.
    if (shown.score != s.displayScore() || shown.level != s.difficulty() || shown.progress != progress || !shown.compact)
        m_status->setValues({s.displayScore(), s.difficulty(), progress, std::nullopt, true});
    const bool study = m_mode == GamePlayMode::study;
    m_studyLabel->setVisible(study || m_loadingNextLeg);
    m_studyLabel->setText(m_loadingNextLeg ? QStringLiteral("Loading next study drive...") : QStringLiteral("Study mode"));
    m_stage->present(divavStageInputs(*m_race), m_ticker->elapsed());
}

void DivavGamePlayScreen::playCue(PlayFeedbackCue cue)
{
    // A cue function in the options replaces the feedback service entirely.
    if (m_options.cue) {
        m_options.cue(cue);
        return;
    }
    if (!m_services.isRegistered<PlayFeedbackService>())
        return;
    // Not waited for; a cue that cannot start is skipped.
    spawn(m_services.getShared<PlayFeedbackService>()->play(cue), "divav cue");
}

// ---- the finish ----

void DivavGamePlayScreen::finishLine()
{
    // Keeps a single coast timer, so the end of the drive is handled once.
    if (m_finishTimer)
        m_finishTimer->cancel();
    QPointer<DivavGamePlayScreen> self(this);
    m_finishTimer = gameFeedbackTimer(this, DivavRace::kFinishCoast, [self] {
        if (self)
            self->completeFinishCoast();
    });
}

void DivavGamePlayScreen::completeFinishCoast()
{
    // The race has the last word: when its own completeFinishCoast returns false, neither the
    // outro nor another leg is started.
    if (!mounted() || !m_race || !m_race->completeFinishCoast())
        return;
    // Set as well as stopping the ticker, because a stage that is hidden and shown again calls
    // updateTicker, which would start the frames anew.
    m_driveOver = true;
    m_ticker->stop();
    if (m_mode == GamePlayMode::study)
        spawn(loadNextStudyLeg(this), "divav next study drive");
    else
        finish();
}

// Takes effect once: m_finished is set before anything else, so a second call returns early. A
// study leg still loading sees the flag after its wait and gives up.
void DivavGamePlayScreen::finish()
{
    if (!m_race || m_finished)
        return;
    m_finished = true;
    m_race->markFinished();
    m_ticker->stop();
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_race->session().finish();
    args.playEndSound = false;
    // Left to the end because it replaces the route this screen belongs to.
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

QCoro::Task<> DivavGamePlayScreen::loadNextStudyLeg(QPointer<DivavGamePlayScreen> self)
{
    if (!self || !self->m_race || self->m_finished)
        co_return;
    self->m_loadingNextLeg = true;
    self->m_race->setLoadingNextLeg(true);
    self->m_ticker->stop();
    self->refresh();
    // Shared ownership keeps the old session alive after installDrive has replaced the race that
    // held it; the score is carried over from it, and the failure notice needs it too.
    std::shared_ptr<GameSession> previous = self->m_race->drive().session;
    std::exception_ptr failure;
    try {
        co_await completeStudySession(self->context(), *previous);
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        DivavDrive next = co_await load(self);
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        // Done before the drive is installed, so the first refresh already shows the score carried
        // over.
        next.session->carryStudyScore(*previous);
        self->installDrive(std::move(next));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->mounted())
        co_return;
    // The finished drive stays on screen, its ticker stopped, until the learner retries.
    self->m_loadingNextLeg = false;
    // m_driveOver stays true here, which is what keeps updateTicker from starting the frames
    // again. A retry runs this whole coroutine anew.
    self->m_race->setLoadingNextLeg(false);
    self->refresh();
    showStudyContinuationFailure(self->context(), *previous, failure, [self] {
        if (self)
            spawn(loadNextStudyLeg(self), "divav next study drive");
    });
}

QWidget* DivavGamePlayScreen::probePrompt() const
{
    DivavSign* prompt = m_stage && !m_finished ? m_stage->promptSign() : nullptr;
    return prompt && prompt->isVisibleTo(this) ? prompt : nullptr;
}

// Offers the answers only while a lane can still be chosen: the race is on, not paused and not
// coasting, and the next gate lies ahead within kProbeApproachSeconds of travel at the current
// speed. In any other state the list is empty.
std::vector<GameProbeChoice> DivavGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    if (!m_race || !m_stage || m_finished || m_loadingNextLeg || paused() || !m_race->racing() || m_race->finishing())
        return out;
    const DivavStageInputs& shown = m_stage->inputs();
    const double ahead = shown.activeGateDistance - shown.distance;
    if (!shown.round || ahead <= 0 || ahead > kProbeApproachSeconds * m_race->speed())
        return out;
    for (const DivavChoice& choice : shown.round->choices) {
        const DivavSign* sign = m_stage->answerLabel(choice.lane);
        // A tap lands on the stage: the signs let it through to choose their lane.
        if (sign && sign->isVisibleTo(this))
            out.push_back({m_stage, choice.text, choice.isCorrect, sign->geometry()});
    }
    return out;
}

// Ends the whole run, in study mode too, by going straight to the outro. False means that no drive
// had been installed yet, so there was nothing to end.
bool DivavGamePlayScreen::probeEndLeg()
{
    finish();
    return m_finished;
}

void registerDivavGame(GameScreens& screens)
{
    screens.add(QStringLiteral("divav"), gameScreen<DivavGamePlayScreen>);
}

} // namespace zyv

#include "moc_divav_game_play_screen.cpp"
