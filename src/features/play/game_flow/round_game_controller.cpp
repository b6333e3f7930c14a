/*
 * Drives a round game from its first load to the outro. start() builds the first leg of rounds
 * with its session; answer() and giveUp() store evidence first, then change the session and signal
 * the screen. advance() walks the rounds and ends the leg by loading another one or by finishing.
 * The work is spread over coroutines that can outlive the controller, so they hold it through a
 * QPointer and test it again after awaiting. m_savingAnswer, m_loadingNextLeg, m_finished and
 * m_answersClosed are the shared flags that keep these paths from overlapping.
 */
#include "features/play/game_flow/round_game_controller.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/spawn.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <algorithm>

namespace zyv {

namespace {

// Gives null for an unregistered service, so that a load can run without score snapshots.
template <typename T>
std::shared_ptr<T> sharedIfRegistered(ServiceContainer& services)
{
    return services.isRegistered<T>() ? services.getShared<T>() : nullptr;
}

// Steady time does not jump when the system clock is changed. Its epoch is arbitrary, so only
// differences between two readings mean something.
std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

// Keeps the order of first appearance: rounds in Greek, Hebrew, Greek give Greek, Hebrew.
std::vector<BiblicalLanguage> roundLanguages(const std::vector<RoundGameRound>& rounds)
{
    std::vector<BiblicalLanguage> out;
    for (const RoundGameRound& round : rounds)
        if (std::find(out.begin(), out.end(), round.language) == out.end())
            out.push_back(round.language);
    return out;
}

// Loses one point per full step elapsed and stops at zero. With speedK 50 and a step of 1000 ms,
// an answer after 3400 ms earns 50 - 3 = 47. The step is raised to at least 1 ms, as a policy with
// a zero step would otherwise divide by zero.
int64_t roundSpeedBonus(const RoundGamePolicy::Points& points, std::chrono::milliseconds elapsed)
{
    const int64_t ms = std::max<int64_t>(0, elapsed.count());
    const int64_t step = std::max<int64_t>(1, points.speedStep.count());
    return std::max<int64_t>(0, points.speedK - ms / step);
}

// Empty createSession, capture and clock hooks get defaults here, so later code calls them without
// a test; the other hooks may stay empty and are tested at each use. The container is held by
// reference, also inside the default session hook, and has to outlive the controller.
RoundGameController::RoundGameController(ServiceContainer& services, QWidget* screen, GameMetadata game,
                                         GamePlayMode mode, RoundGamePolicy policy, LegBuilder buildLeg, Hooks hooks)
    : ChangeNotifier(screen), m_services(services), m_screen(screen), m_game(std::move(game)), m_mode(mode),
      m_policy(std::move(policy)), m_buildLeg(std::move(buildLeg)), m_hooks(std::move(hooks))
{
    if (!m_hooks.createSession)
        m_hooks.createSession = [&services](GameMetadata g, StudyScope s) {
            return gameSessionFactory(services).create(std::move(g), std::move(s));
        };
    if (!m_hooks.capture)
        m_hooks.capture = [](const GameHookContext& c, GameSession& s, const ScoringPromptReport& p,
                             ScoringPromptOptions o) { return captureScoringV2(c, s, p, std::move(o)); };
    if (!m_hooks.clock)
        m_hooks.clock = steadyNow;
    m_roundStartedAt = m_hooks.clock();
}

// Defined here because destroying the unique_ptr needs the full GameFeedbackTimer type, which the
// header only declares.
RoundGameController::~RoundGameController()
{
    cancelFeedback();
}

bool RoundGameController::mounted() const
{
    return m_screen && isGameWidgetMounted(m_screen.data());
}

GameHookContext RoundGameController::context() const
{
    return GameHookContext{m_services, m_screen};
}

const RoundGamePolicy::Points& RoundGameController::points() const
{
    return m_mode == GamePlayMode::study ? m_policy.study : m_policy.play;
}

// The policy's own test, when given, replaces the type check entirely. Otherwise the error is
// rethrown to find its type, so it must not be null.
bool RoundGameController::isRoundBuildError(std::exception_ptr error) const
{
    if (m_policy.isRoundBuildError)
        return m_policy.isRoundBuildError(error);
    try {
        std::rethrow_exception(error);
    } catch (const RoundGameBuildError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The pointer leads into the leg's vector: appending a round, replacing the rounds or loading a
// leg can invalidate it, so fetch it again instead of keeping it.
const RoundGameRound* RoundGameController::round() const
{
    if (!m_loaded || m_roundIndex < 0 || size_t(m_roundIndex) >= m_loaded->rounds.rounds.size())
        return nullptr;
    return &m_loaded->rounds.rounds[size_t(m_roundIndex)];
}

void RoundGameController::start()
{
    if (m_started)
        return;
    m_started = true;
    m_loading = true;
    spawn(runLoad(this), "round game load");
}

// A failed load leaves m_loaded empty and puts its text in m_loadError; either way loading ends
// before changed() goes out, so the screen never redraws in a half-set state.
QCoro::Task<> RoundGameController::runLoad(QPointer<RoundGameController> self)
{
    GameLoadOutcome<RoundGameLoadResult> loaded = co_await awaitGameLoad(loadLeg(self));
    if (!self)
        co_return;
    self->m_loading = false;
    self->m_loadError = loaded.failure;
    if (loaded.value) {
        self->m_loaded = std::move(*loaded.value);
        self->m_appendedRoundIds.clear();
    }
    emit self->changed();
}

// Builds a leg without touching the shown one: the result is returned and the caller swaps it in.
// The same function therefore serves the first load and later study legs, and a failure leaves the
// current rounds in place.
QCoro::Task<RoundGameLoadResult> RoundGameController::loadLeg(QPointer<RoundGameController> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    GameLoadGuard::Options options;
    options.scoreSnapshots = sharedIfRegistered<ScoreSnapshotRepository>(self->m_services);
    QPointer<QWidget> screen = self->m_screen;
    const GameLoadGuard guard([self, screen] { return self && screen && isGameWidgetMounted(screen.data()); },
                              options);
    auto* scopes = self->m_services.find<StudyScopeController>();
    StudyScopeChanges changes;
    changes.sessionGame = self->m_game.id;
    const StudyScope scope = (scopes ? scopes->scope() : StudyScope()).copyWith(changes);

    RoundGameLegRequest request;
    request.scope = scope;
    // Points at a local of this coroutine, valid for the builder because its task is awaited below
    // while the guard is still alive.
    request.guard = &guard;
    // Only focus practice in study mode skips rounds already answered; for other legs the
    // exclusions stay empty.
    if (self->m_mode == GamePlayMode::study && scope.source == StudyScopeSource::focus)
        request.exclusions = *self->m_exclusions;

    // Copied before the first await, since the controller may be destroyed during one and its
    // members could then no longer be read.
    const GameMetadata game = self->m_game;
    const RoundGamePolicy policy = self->m_policy;
    SessionBuilder createSession = self->m_hooks.createSession;
    LegBuilder buildLeg = self->m_buildLeg;
    MonotonicClock clock = self->m_hooks.clock;
    auto afterSession = self->m_hooks.afterSession;

    std::unique_ptr<GameSession> first;
    // With sessionFirst the builder can read the session through the request, while `first` keeps
    // ownership. In the other order the session is made after the rounds, so an empty leg fails
    // before a session exists.
    if (policy.order == RoundGamePolicy::Order::sessionFirst) {
        first = co_await guard.wait(createSession(game, scope));
        request.session = first.get();
    }
    RoundGameRounds rounds = co_await guard.wait(buildLeg(request));
    // A leg with nothing to play (every round scheduled away) cannot start.
    if (rounds.rounds.empty())
        throw RoundGameBuildError(policy.couldNotBuildText);
    if (!first)
        first = co_await guard.wait(createSession(game, scope));

    // The session is narrowed to the languages that really occur in the rounds, unless the policy
    // derives its own list from these and the session's active ones.
    std::vector<BiblicalLanguage> languages = roundLanguages(rounds.rounds);
    if (policy.activeLanguages)
        languages = policy.activeLanguages(languages, first->activeLanguages());
    std::shared_ptr<GameSession> session = first->copyForLanguages(std::move(languages), rounds.difficulty);
    if (afterSession)
        co_await afterSession(guard, *session, rounds);
    // The optional step above may have taken time, so the guard is asked once more before the leg
    // is handed out.
    guard.check();
    // Answer time starts when the leg is ready, so loading does not eat into the speed bonus.
    if (self)
        self->m_roundStartedAt = clock();
    co_return RoundGameLoadResult{std::move(session), std::move(rounds)};
}

ScoringPromptTiming* RoundGameController::promptTiming() const
{
    const RoundGameRound* shown = m_policy.timesPrompts ? round() : nullptr;
    return shown ? scoringPromptTiming(context(), *m_loaded->session, shown->presentationKey(), shown->step) : nullptr;
}

// The single gate for answer(). Refusing while m_savingAnswer is set stops a second tap from
// counting before the first one's evidence is settled. A choice already tried and wrong is refused
// too, unless the policy keeps wrong choices open.
bool RoundGameController::canAnswer(const QString& choice) const
{
    if (!m_loaded || !round() || m_finished || m_loadingNextLeg || m_roundResolved || m_resolvedAnswer
        || m_answersClosed)
        return false;
    if (m_savingAnswer || (m_wrongAnswers.contains(choice) && !m_policy.wrongChoicesStayOpen))
        return false;
    return true;
}

// Evidence comes before scoring: the session is changed by apply(), which runs at once when there
// is no evidence and otherwise only after the save succeeds. Under the pendingAnswer guard, a
// choice whose save failed stays pinned until it is stored, so a retry cannot switch to another
// one.
void RoundGameController::answer(const QString& choice)
{
    if (!canAnswer(choice))
        return;
    const auto elapsed = std::max(std::chrono::milliseconds(0), m_hooks.clock() - m_roundStartedAt);
    const bool pinned = m_policy.guard == RoundGamePolicy::Guard::pendingAnswer;
    // A pinned retry keeps the bonus of the first attempt. With speedK 50 and a 1 s step, a tap at
    // 3 s earns 47, and retrying at 20 s still earns 47 instead of 30.
    const int64_t bonus = pinned && m_pendingSpeedBonus ? *m_pendingSpeedBonus : roundSpeedBonus(points(), elapsed);
    if (pinned && m_pendingAnswer && *m_pendingAnswer != choice) {
        showSaveError();
        return;
    }
    const RoundGameRound& shown = *round();
    const bool correct = shown.isCorrect(choice);
    // Under firstTry only the first answer to a round can carry evidence; once a wrong answer is
    // listed, later ones are applied without it.
    const bool captures = m_policy.capture == RoundGamePolicy::Capture::everyAnswer
        || (m_policy.capture == RoundGamePolicy::Capture::firstTry && m_wrongAnswers.isEmpty());
    std::optional<QCoro::Task<>> evidence;
    std::optional<RoundGameCapture> args;
    if (captures && m_loaded->rounds.capture)
        args = m_loaded->rounds.capture(size_t(m_roundIndex), choice, correct);
    if (args) {
        args->prompt.questionKey = m_loaded->session->scoring().questionKey(shown.presentationKey(), shown.step);
        // A game whose rounds were drawn under several selections names the round's own.
        if (!args->prompt.selectionSnapshot)
            args->prompt.selectionSnapshot =
                m_loaded->rounds.selectionSnapshot ? &*m_loaded->rounds.selectionSnapshot : nullptr;
        // The capture can fail before it returns a task. Nothing has been applied yet, so the
        // round stays open for a retry.
        try {
            evidence = m_hooks.capture(context(), *m_loaded->session, args->prompt, std::move(args->options));
        } catch (...) {
            showSaveError();
            if (pinned) {
                m_pendingAnswer = choice;
                m_pendingSpeedBonus = bonus;
            }
            return;
        }
    }
    if (!evidence) {
        apply(choice, correct, bonus, elapsed);
        return;
    }
    // Set before the coroutine is created: QCoro tasks start at once, so a save that is already
    // complete would clear the flag within the spawn statement.
    m_savingAnswer = true;
    if (pinned) {
        m_pendingAnswer = choice;
        m_pendingSpeedBonus = bonus;
    }
    if (m_policy.rebuildWhileSaving)
        emit changed();
    // The lambda captures nothing and takes its values as parameters, because parameters live in
    // the coroutine frame while captures would die with the temporary lambda at the first
    // suspension.
    spawn([](QPointer<RoundGameController> self, QCoro::Task<> saving, QString choice, bool correct,
             int64_t bonus, std::chrono::milliseconds elapsed) -> QCoro::Task<> {
        // After a failed save the pending answer is deliberately left set, which is what ties the
        // retry to the same choice.
        if (!co_await awaitSaved(self, std::move(saving), kSaveErrorText) || !self->mounted())
            co_return;
        self->m_pendingAnswer.reset();
        self->m_pendingSpeedBonus.reset();
        // Saved after the clock ended the game: the evidence stands, the answer no longer counts.
        if (self->m_answersClosed || self->m_finished) {
            emit self->changed();
            co_return;
        }
        self->apply(choice, correct, bonus, elapsed);
    }(this, std::move(*evidence), choice, correct, bonus, elapsed), "round game answer");
}

// Changes the round and the session together, then signals. A right answer settles the round and,
// if the round asks for it, puts its id in m_exclusions for later focus legs. A wrong one takes
// the penalty and may reveal the solution or append a repeat.
void RoundGameController::apply(const QString& choice, bool correct, int64_t bonus, std::chrono::milliseconds elapsed)
{
    if (!m_loaded || !round())
        return;
    const RoundGameRound& shown = *round();
    GameSession& session = *m_loaded->session;
    if (correct) {
        m_resolvedAnswer = choice;
        m_roundResolved = true;
        if (shown.seenWhenRight)
            m_exclusions->insert(shown.id);
        GameSession::Answer scored;
        // A policy with its own scoring gets whether this was the first try and the elapsed time;
        // the mode's base points and speed bonus are then not used.
        if (m_policy.rightAnswerPoints) {
            scored = m_policy.rightAnswerPoints(m_wrongAnswers.isEmpty(), elapsed);
        } else {
            scored.basePoints = points().basePoints;
            scored.speedBonus = bonus;
        }
        session.recordAnswer(true, scored);
    } else {
        m_wrongAnswers.append(choice);
        GameSession::Answer scored;
        scored.wrongPenalty = points().wrongPenalty;
        session.recordAnswer(false, scored);
        // The list can hold the same choice twice when wrong choices stay open, and each entry
        // counts. With four choices, afterChoicesMinusOne reveals at the third wrong answer, when
        // distinct misses leave just the right one.
        const int wrong = int(m_wrongAnswers.size());
        const bool reveal = (m_policy.reveal == RoundGamePolicy::Reveal::afterWrong && wrong >= m_policy.revealAfterWrong)
            || (m_policy.reveal == RoundGamePolicy::Reveal::afterChoicesMinusOne
                && wrong >= int(shown.choices.size()) - 1);
        if (reveal) {
            m_resolvedAnswer = shown.correctText;
            m_roundResolved = true;
        }
        // Last: appending may move the rounds, and `shown` with them.
        if (m_loaded->rounds.appendRound && !m_appendedRoundIds.contains(shown.id)) {
            // Marked before the game is asked, so a round for which it returns none is not offered
            // again in this leg.
            m_appendedRoundIds.insert(shown.id);
            if (std::optional<RoundGameRound> again = m_loaded->rounds.appendRound(size_t(m_roundIndex)))
                m_loaded->rounds.rounds.push_back(std::move(*again));
        }
    }
    // Round and session are fully updated before either signal, so a slot can call
    // scheduleAdvance() or advance() directly.
    emit changed();
    emit answered(correct, m_roundResolved);
}

// Without a screen or a snack bar host the message is silently dropped.
void RoundGameController::showSaveError(const QString& text)
{
    if (auto* host = m_screen ? SnackBarHost::of(m_screen.data()) : nullptr)
        host->showMessage(text, std::chrono::seconds(4));
}

void RoundGameController::giveUp()
{
    if (!m_loaded || !round() || m_finished || m_loadingNextLeg || m_roundResolved || m_resolvedAnswer
        || m_savingAnswer)
        return;
    std::optional<RoundGameCapture> args;
    if (m_wrongAnswers.isEmpty() && m_loaded->rounds.giveUpCapture)
        args = m_loaded->rounds.giveUpCapture(size_t(m_roundIndex));
    std::optional<QCoro::Task<>> evidence;
    if (args) {
        // The evidence is stored as a skip, neither right nor wrong, although applyGiveUp() counts
        // the round as a miss in the session.
        args->prompt.correct.reset();
        args->options.reason = QStringLiteral("skip");
        args->prompt.questionKey =
            m_loaded->session->scoring().questionKey(round()->presentationKey(), round()->step);
        // A game whose rounds were drawn under several selections names the round's own.
        if (!args->prompt.selectionSnapshot)
            args->prompt.selectionSnapshot =
                m_loaded->rounds.selectionSnapshot ? &*m_loaded->rounds.selectionSnapshot : nullptr;
        try {
            evidence = m_hooks.capture(context(), *m_loaded->session, args->prompt, std::move(args->options));
        } catch (...) {
            showSaveError(kGiveUpSaveErrorText);
            return;
        }
    }
    if (!evidence) {
        applyGiveUp();
        return;
    }
    m_savingAnswer = true;
    if (m_policy.rebuildWhileSaving)
        emit changed();
    spawn(runGiveUp(this, std::move(*evidence)), "round game give up");
}

QCoro::Task<> RoundGameController::runGiveUp(QPointer<RoundGameController> self, QCoro::Task<> saving)
{
    if (co_await awaitSaved(self, std::move(saving), kGiveUpSaveErrorText) && self->mounted())
        self->applyGiveUp();
}

// The exception is turned into a flag so that the controller can be tested before its members are
// touched. The saving state ends on success and on failure, but changed() is emitted here only for
// a failure, since applying a saved result emits it.
QCoro::Task<bool> RoundGameController::awaitSaved(QPointer<RoundGameController> self, QCoro::Task<> saving,
                                                  QString errorText)
{
    bool saved = true;
    try {
        co_await std::move(saving);
    } catch (...) {
        saved = false;
    }
    if (!self)
        co_return false;
    self->m_savingAnswer = false;
    if (!saved) {
        if (self->mounted())
            self->showSaveError(errorText);
        if (self->m_policy.rebuildWhileSaving)
            emit self->changed();
    }
    co_return saved;
}

// Unlike a wrong answer in apply(), this leaves m_wrongAnswers alone and appends no repeat of the
// round.
void RoundGameController::applyGiveUp()
{
    if (!m_loaded || !round())
        return;
    cancelFeedback();
    m_resolvedAnswer = round()->correctText;
    m_roundResolved = true;
    GameSession::Answer scored;
    scored.wrongPenalty = points().giveUpPenalty;
    m_loaded->session->recordAnswer(false, scored);
    emit changed();
    emit gaveUp();
}

// Shifts the start instead of keeping a separate total: started at 10 s, away for 4 s and answered
// at 17 s gives 3 s. If the shift passes the present, answer() counts zero.
void RoundGameController::delayRoundStart(std::chrono::milliseconds duration)
{
    if (duration.count() > 0)
        m_roundStartedAt += duration;
}

// Only the pendingAnswer guard sets m_pendingAnswer, so other games finish at once. A refused call
// is not remembered; the caller has to ask again once the answer is stored.
void RoundGameController::endGame()
{
    if (m_pendingAnswer)
        return;
    finish();
}

// The flag is not cleared by resetRound() or by a new leg, so answers stay closed from here on.
void RoundGameController::closeAnswers()
{
    if (m_answersClosed)
        return;
    m_answersClosed = true;
    cancelFeedback();
    emit changed();
}

void RoundGameController::startNextStudyLeg()
{
    if (!m_loaded || m_finished || m_loadingNextLeg || m_mode != GamePlayMode::study)
        return;
    cancelFeedback();
    m_loaded->session->scoring().focusResponses().setCompleted(true);
    // The session is passed as a shared pointer because the new leg replaces m_loaded while the
    // old session is still needed for its score.
    spawn(loadNextStudyLeg(this, m_loaded->session), "round game next study leg");
}

// An empty set is ignored, as it would leave no round to show. The session and its score carry on,
// while wrong answers, the repeat marks and the round's start time begin afresh.
void RoundGameController::replaceRounds(RoundGameRounds rounds)
{
    if (!m_loaded || m_finished || rounds.rounds.empty())
        return;
    cancelFeedback();
    m_loaded->rounds = std::move(rounds);
    m_appendedRoundIds.clear();
    m_roundIndex = 0;
    resetRound();
    emit changed();
}

void RoundGameController::cancelFeedback()
{
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    m_feedbackTimer.reset();
}

// The state is tested when the timer fires, not when it is armed: the round may have changed, the
// screen may have closed or a leg may have begun loading during the delay.
void RoundGameController::scheduleAdvance(std::chrono::milliseconds delay)
{
    cancelFeedback();
    if (!m_screen)
        return;
    const int armedFor = m_roundIndex;
    const RoundGameLoadResult* armedLeg = loaded();
    QPointer<RoundGameController> self(this);
    m_feedbackTimer = gameFeedbackTimer(m_screen.data(), delay, [self, armedFor, armedLeg] {
        if (!self || !self->mounted() || self->loaded() != armedLeg || self->m_roundIndex != armedFor
            || !self->m_roundResolved || self->m_loadingNextLeg || self->m_answersClosed)
            return;
        self->advance();
    });
}

// Clearing the wrong answers also makes the next answer a first try again, for evidence and for
// scoring.
void RoundGameController::resetRound()
{
    m_resolvedAnswer.reset();
    m_wrongAnswers.clear();
    m_roundResolved = false;
    m_roundStartedAt = m_hooks.clock();
}

void RoundGameController::advance()
{
    cancelFeedback();
    if (!m_loaded || m_finished || m_loadingNextLeg || m_answersClosed)
        return;
    // The count is read afresh, so repeats appended during the leg are played: at index 9 of 10
    // rounds the leg is over, but with one appended, index 10 follows.
    if (m_roundIndex + 1 < roundCount()) {
        ++m_roundIndex;
        resetRound();
        emit changed();
        return;
    }
    // The leg is over: later first responses no longer count for focus practice.
    m_loaded->session->scoring().focusResponses().setCompleted(true);
    if (m_mode == GamePlayMode::study || m_policy.playLegsContinue)
        spawn(loadNextStudyLeg(this, m_loaded->session), "round game next study leg");
    else if (m_hooks.beforeFinish)
        spawn(finishAfter(this, m_hooks.beforeFinish), "round game finish");
    else
        finish();
}

// Holds the last round in the loading state while the step runs, so that answers and further
// advances are refused. The step is taken by value, which keeps its function object alive until it
// completes, even if the controller goes.
QCoro::Task<> RoundGameController::finishAfter(QPointer<RoundGameController> self,
                                               std::function<QCoro::Task<>()> step)
{
    if (!self || self->m_finished)
        co_return;
    self->m_loadingNextLeg = true;
    emit self->changed();
    bool done = true;
    try {
        co_await step();
    } catch (...) {
        done = false;
    }
    if (!self || self->m_finished)
        co_return;
    self->m_loadingNextLeg = false;
    // Clearing the loading flag without finishing is what lets a later advance() run the step
    // again.
    if (!done || !self->mounted()) {
        emit self->changed();
        co_return;
    }
    self->finish();
}

// Saves the finished leg, asks the game whether to go on, builds the next leg and only then swaps
// it in. The controller is tested after each await. A failure at one of these steps keeps the old
// leg on screen and offers a retry with the same previous session.
QCoro::Task<> RoundGameController::loadNextStudyLeg(QPointer<RoundGameController> self,
                                                    std::shared_ptr<GameSession> previous)
{
    // Advance, a timed end and a retry can all lead here; the loading flag lets just one of them
    // through.
    if (!self || self->m_finished || self->m_loadingNextLeg)
        co_return;
    self->m_loadingNextLeg = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        co_await completeStudySession(self->context(), *previous);
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        // The hook is copied to a local so that its function object survives the await if the
        // controller is destroyed meanwhile.
        if (auto step = self->m_hooks.beforeNextStudyLeg) {
            const bool goOn = co_await step();
            if (!self || !self->mounted() || self->m_finished)
                co_return;
            // Stopping is not a failure: the last round stays shown. Clearing m_roundResolved
            // keeps a late feedback timer from advancing, while a set m_resolvedAnswer still
            // blocks new answers.
            if (!goOn) {
                self->m_loadingNextLeg = false;
                self->m_roundResolved = false;
                emit self->changed();
                co_return;
            }
        }
        QPointer<RoundGameController> weak = self;
        // The exclusion set is shared, not copied, so it outlives the controller during the build.
        // The last argument accepts only build errors, and only while the game is still running on
        // a mounted screen.
        RoundGameLoadResult next = co_await buildContinuousStudyBatch<RoundGameLoadResult>(
            [weak] { return loadLeg(weak); }, self->m_exclusions, [weak](std::exception_ptr error) {
                return weak && weak->mounted() && !weak->m_finished && weak->isRoundBuildError(error);
            });
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        // The running score moves to the new session before the swap, so the screen does not show
        // a leg that starts from zero.
        next.session->carryStudyScore(*previous);
        self->m_loaded = std::move(next);
        self->m_appendedRoundIds.clear();
        self->m_roundIndex = 0;
        self->resetRound();
        self->m_loadingNextLeg = false;
        emit self->changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->mounted())
        co_return;
    self->m_loadingNextLeg = false;
    self->m_roundResolved = false;
    emit self->changed();
    // May be called long after the failure: it keeps the finished session alive but not the
    // controller, and does nothing once that is gone.
    auto retry = [self, previous] {
        if (self)
            spawn(loadNextStudyLeg(self, previous), "round game next study leg");
    };
    if (self->m_hooks.studyLegFailed)
        self->m_hooks.studyLegFailed(failure, *previous, std::move(retry));
    else
        showStudyContinuationFailure(self->context(), *previous, failure, std::move(retry));
}

// The one way to the outro, taken once: m_finished is set before changed() goes out, so a slot
// that asks to finish again returns at the top.
void RoundGameController::finish()
{
    if (!m_loaded || m_finished)
        return;
    m_finished = true;
    cancelFeedback();
    emit changed();
    if (!m_screen)
        return;
    GameOutroArgs args;
    args.metadata = m_game;
    args.result = m_loaded->session->finish();
    args.playEndSound = true;
    // Runs after the defaults are filled in, so the game can add to them or override them before
    // the route is replaced.
    if (m_hooks.prepareOutro)
        m_hooks.prepareOutro(args);
    replaceGameRoute(m_screen.data(), makeGameOutroRoute(m_services, std::move(args)));
}

} // namespace zyv

#include "moc_round_game_controller.cpp"
