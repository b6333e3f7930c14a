// The legs and clocks of the BUA-BUA screen: what each leg plays, how a cleared leg gives way to
// the next, the play countdown and the study clock with its session restarts.
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/bua_bua/bua_bua_game_play_screen.h"
#include "games/bua_bua/bua_bua_scoring_scope.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QTimer>

namespace zyv {

namespace {

// Builds the puzzle for each leg, swaps a cleared leg for the next and runs the clock of either
// mode. A load passes through nextLeg, buildNextLeg, buildPuzzle and auditScope, and its result
// reaches the screen through installLeg. The loads are static coroutines holding the screen by
// QPointer, so they test it again after a suspension before touching members. The leg a load
// started from doubles as its ticket: once m_loaded is a different leg, the result is dropped.
// m_legLoading marks a study load or restart in progress, and the study clock does not count while
// it is set.
const QString kStageInitial = QStringLiteral("initial");
const QString kStageExhausted = QStringLiteral("exhausted-study-reset");
const QString kStageFallback = QStringLiteral("difficulty-frequency-fallback");

// The pool with every item and no planned targets: what a deck leg is first built from.
StudyScopePoolResult unplannedPool(const StudyScopePoolResult& pool)
{
    // Only the type and the items are carried over; whatever else the given pool holds stays at
    // its default here.
    StudyScopePoolResult out;
    out.type = pool.type;
    out.items = pool.items;
    out.minimumItems = 1;
    return out;
}

} // namespace

// Draws one puzzle synchronously from a pool that is already loaded. Exceptions from fromPool pass
// through, and buildPuzzle relies on BuaBuaPuzzleBuildException to choose its next stage.
BuaBuaPuzzle BuaBuaGamePlayScreen::drawPuzzle(const StudyScopePoolResult& pool, int copies,
                                              const QSet<QString>& excluded, const std::vector<LexiconEntry>& lxx,
                                              const std::optional<QString>& payload)
{
    BuaBuaPoolBuildOptions options;
    options.pairCount = copies;
    options.excludedPairIds = excluded;
    options.lxxEntries = lxx;
    options.sourceSelectionPayload = payload;
    std::optional<std::mt19937> seeded;
    if (m_options.seed) {
        // The serial rises before the draw, so a failed draw uses up a number too: with seed 7 the
        // first draw uses 8 and the next 9, and a retry never repeats the same sequence. The
        // options only point at this local generator, which outlives the call below.
        seeded.emplace(*m_options.seed + uint32_t(++m_buildSerial));
        options.random = &*seeded;
    }
    return BuaBuaPuzzle::fromPool(pool, options);
}

// Tries up to two draws. The first leaves out the pairs already matched in study mode. If it
// cannot build a puzzle, a study game with matched pairs draws again from the same pool without
// exclusions, and any other game draws from the scope before it was narrowed by difficulty.
// m_lastStage records which draw succeeded.
QCoro::Task<BuaBuaPuzzle> BuaBuaGamePlayScreen::buildPuzzle(QPointer<BuaBuaGamePlayScreen> self, int difficulty,
                                                            std::shared_ptr<GameLoadGuard> guard, StudyScope scope)
{
    if (!self)
        throw StaleScoreSnapshot();
    const bool study = self->m_mode == GamePlayMode::study;
    const int copies = study ? kStudyCopies : kPlayCopies;
    // Play mode excludes nothing, so its legs may repeat pairs; study mode works through the pool
    // until the matched set uses it up.
    const QSet<QString> excluded = study ? self->m_matched : QSet<QString>();
    std::shared_ptr<StudyScopePoolBuilder> pools = self->m_services.getShared<StudyScopePoolBuilder>();
    // A scope with independent vocabulary targets is used as it stands; any other is narrowed to
    // the difficulty first. The catch below compares the two scopes to see whether there is
    // anything wider to try.
    const StudyScope poolScope =
        pools->usesIndependentVocabularyTargets(scope) ? scope : pairGameDifficultyScope(scope, difficulty);

    StudyScopePoolResult pool = co_await guard->wait(self->drawPool(poolScope));
    if (!self)
        throw StaleScoreSnapshot();
    const std::vector<LexiconEntry> lxx = co_await guard->wait(self->drawLxx(poolScope));
    if (!self)
        throw StaleScoreSnapshot();

    if (scope.source == StudyScopeSource::deck) {
        // Only the deck items its planner picks for this leg are played.
        BuaBuaPoolBuildOptions provisional;
        provisional.pairCount = int(pool.items.size());
        std::optional<std::mt19937> seeded;
        if (self->m_options.seed) {
            // Uses the bare seed and leaves m_buildSerial alone, so this trial build does not
            // shift the seeds of the real draws.
            seeded.emplace(*self->m_options.seed);
            provisional.random = &*seeded;
        }
        // The trial build asks for as many pairs as the pool has items, to learn which items can
        // form a pair at all. Only their identities go to the planner.
        const BuaBuaPuzzle all = BuaBuaPuzzle::fromPool(unplannedPool(pool), provisional);
        if (!self || !self->mounted())
            throw StaleScoreSnapshot();
        QSet<QString> identities;
        for (const BuaBuaPair& pair : all.pairs())
            identities.insert(StudyScopePoolResult::lexicalIdentity(pair.id));
        guard->check();
        // From here on pool holds the planner's choice, so the exhausted stage below also draws
        // from this leg's scheduled items and not from the whole deck.
        pool = scheduleBoardPool(self->context(), scope, pool, kDeckLegSize, identities, kDeckMinimumTargets);
        guard->check();
    }

    ScoringSelectionSnapshot::CaptureOptions snapshotOptions;
    snapshotOptions.excludedIds = excluded;
    std::optional<BuaBuaPuzzle> initial;
    try {
        const ScoringSelectionSnapshot snapshot = ScoringSelectionSnapshot::capture(poolScope, pool, snapshotOptions);
        initial = self->drawPuzzle(pool, copies, excluded, lxx, snapshot.selectionJson());
        self->m_lastStage = kStageInitial;
    } catch (const BuaBuaPuzzleBuildException&) {
        // The failure is final only when no other draw is left: nothing was excluded, and the
        // pool's scope is already the full scope. Otherwise control falls through with initial
        // empty.
        if (!study || excluded.isEmpty()) {
            if (poolScope.toJsonText() == scope.toJsonText())
                throw;
        }
    }
    // Awaited outside the try block, so an exception from the audit is not mistaken for a pool too
    // small to draw from.
    if (initial)
        co_return co_await auditScope(self, std::move(*initial), difficulty, guard, pool, scope, poolScope, kStageInitial);
    if (study && !excluded.isEmpty()) {
        // Every word of the pool was matched: start over from the whole pool.
        const ScoringSelectionSnapshot snapshot = ScoringSelectionSnapshot::capture(poolScope, pool);
        BuaBuaPuzzle puzzle = self->drawPuzzle(pool, copies, {}, lxx, snapshot.selectionJson());
        guard->check();
        // Cleared only after the new draw has succeeded and the guard was checked; an exception
        // before this point leaves the learner's matched pairs as they were.
        self->m_matched.clear();
        self->m_lastStage = kStageExhausted;
        co_return co_await auditScope(self, std::move(puzzle), difficulty, guard, pool, scope, poolScope, kStageExhausted);
    }
    // Too few pairs at this difficulty's frequencies: the scope as the learner set it.
    const StudyScopePoolResult wide = co_await guard->wait(self->drawPool(scope));
    if (!self)
        throw StaleScoreSnapshot();
    const std::vector<LexiconEntry> wideLxx = co_await guard->wait(self->drawLxx(scope));
    if (!self)
        throw StaleScoreSnapshot();
    // This draw used the unnarrowed scope, so the snapshot and the audit below name that scope as
    // the selection too.
    const ScoringSelectionSnapshot snapshot = ScoringSelectionSnapshot::capture(scope, wide);
    BuaBuaPuzzle puzzle = self->drawPuzzle(wide, copies, {}, wideLxx, snapshot.selectionJson());
    self->m_lastStage = kStageFallback;
    co_return co_await auditScope(self, std::move(puzzle), difficulty, guard, wide, scope, scope, kStageFallback);
}

QCoro::Task<BuaBuaPuzzle> BuaBuaGamePlayScreen::auditScope(QPointer<BuaBuaGamePlayScreen> self, BuaBuaPuzzle puzzle,
                                                           int difficulty, std::shared_ptr<GameLoadGuard> guard,
                                                           StudyScopePoolResult pool, StudyScope requestScope,
                                                           StudyScope selectionScope, QString stage)
{
    if (!self)
        throw StaleScoreSnapshot();
    // Without a scoring service the puzzle is returned unaudited and the game can still be played.
    if (!self->scoringServicePresent())
        co_return puzzle;
    std::shared_ptr<StudyScopePoolBuilder> pools = self->m_services.getShared<StudyScopePoolBuilder>();
    co_return co_await guard->wait(BuaBuaScoringScope::audit(std::move(puzzle), std::move(pools), difficulty,
                                                             std::move(pool), std::move(requestScope),
                                                             [guard] { guard->check(); }, std::move(selectionScope),
                                                             std::move(stage)));
}

// Moves scoring on to the new leg, if this load is scored. A failed audit stops the scoring and
// does not reach the caller, so the leg is still installed.
void BuaBuaGamePlayScreen::replaceScoredLeg(const BuaBuaPuzzle& puzzle)
{
    if (!m_scoring || !m_semantics)
        return;
    try {
        m_scoring->replaceLeg(m_semantics->audit(puzzle));
    } catch (const std::exception& error) {
        stopScoring("the leg's audit failed", errorText(error));
    }
}

std::shared_ptr<GameLoadGuard> BuaBuaGamePlayScreen::legGuard(std::shared_ptr<const BuaBuaLoadResult> current)
{
    GameLoadGuard::Options options;
    // Ties the load to the session's write guard as well as to the screen, which must be active
    // and still show the leg the load began with.
    options.requireCurrent = current->session->scoringWriteGuard();
    QPointer<BuaBuaGamePlayScreen> self(this);
    return std::make_shared<GameLoadGuard>(
        [self, current] { return self && self->isActive() && self->m_loaded == current; }, std::move(options));
}

// The caller must have checked self: it is dereferenced before the first suspension. nextLeg does
// so ahead of both of its calls.
QCoro::Task<std::shared_ptr<const BuaBuaLoadResult>> BuaBuaGamePlayScreen::buildNextLeg(
    QPointer<BuaBuaGamePlayScreen> self, std::shared_ptr<const BuaBuaLoadResult> current)
{
    std::shared_ptr<GameLoadGuard> guard = self->legGuard(current);
    const StudyScope scope = self->freezeScope();
    int difficulty = current->session->difficulty();
    std::shared_ptr<StudyScopePoolBuilder> pools = self->m_services.getShared<StudyScopePoolBuilder>();
    if (self->scoringServicePresent() || pools->usesIndependentVocabularyTargets(scope)) {
        // A fresh session only for the difficulty the learner's scores give now.
        std::unique_ptr<GameSession> probe = co_await guard->wait(self->sessionFactory().create(self->m_metadata, scope));
        if (!self)
            throw StaleScoreSnapshot();
        difficulty = probe->difficulty();
    }
    BuaBuaPuzzle puzzle = co_await guard->wait(buildPuzzle(self, difficulty, guard, scope));
    // The new leg keeps the running session, so score and progress go on across legs; only the
    // puzzle, scope and difficulty are new. The probe session is used for nothing but its
    // difficulty.
    co_return std::make_shared<const BuaBuaLoadResult>(BuaBuaLoadResult{current->session, std::move(puzzle), scope, difficulty});
}

QCoro::Task<std::shared_ptr<const BuaBuaLoadResult>> BuaBuaGamePlayScreen::nextLeg(
    QPointer<BuaBuaGamePlayScreen> self, std::shared_ptr<const BuaBuaLoadResult> current)
{
    if (!self)
        throw StaleScoreSnapshot();
    try {
        co_return co_await buildNextLeg(self, current);
    } catch (const StaleScoreSnapshot&) {
        // A game that ended or moved to another leg is not retried. The retry itself stands after
        // the handler because co_await is not allowed inside a catch block.
        if (!self || !self->isActive() || self->m_loaded != current)
            throw;
    }
    // One retry: the score context may have moved under the leg without ending the game; the
    // write guard says whether it has.
    if (const auto& writeGuard = current->session->scoringWriteGuard())
        writeGuard();
    // A second stale snapshot is not caught here and goes to the caller.
    co_return co_await buildNextLeg(self, current);
}

// Replaces a cleared leg in play mode. Unlike the study version it does not set m_legLoading, and
// the countdown does not look at that flag, so loading time is taken from the 240 seconds.
QCoro::Task<> BuaBuaGamePlayScreen::loadNextTimedLeg(QPointer<BuaBuaGamePlayScreen> self,
                                                     std::shared_ptr<const BuaBuaLoadResult> current)
{
    if (!self || !self->isActive() || self->m_loaded != current)
        co_return;
    std::exception_ptr failure;
    try {
        // Local progress is flushed before the next leg is built, since that build may create a
        // session to read the learner's current difficulty.
        co_await current->session->scoring().flushLocalProgress();
        if (!self)
            co_return;
        std::shared_ptr<const BuaBuaLoadResult> next = co_await nextLeg(self, current);
        if (!self || !self->isActive() || self->m_loaded != current)
            co_return;
        self->replaceScoredLeg(next->puzzle);
        self->installLeg(std::move(next));
        co_return;
    } catch (...) {
        // Kept and handled below the try block, so that a stale snapshot can be told apart from a
        // real failure in one place.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A stale snapshot is no error to show: the screen, if still active, just drops its selection
    // and busy flags.
    if (isStaleScoreSnapshot(failure)) {
        if (self->isActive()) {
            self->m_selected.clear();
            self->m_feedbackActive = false;
            self->m_legLoading = false;
            self->refresh();
        }
        co_return;
    }
    if (self->m_loaded != current)
        co_return;
    self->m_selected.clear();
    self->m_feedbackActive = false;
    self->refresh();
    // The clock goes on over the emptied board; the learner may try the next leg again.
    showStudyContinuationFailure(self->context(), *current->session, failure, [self, current] {
        if (self)
            spawn(loadNextTimedLeg(self, current), "bua-bua next leg");
    });
}

QCoro::Task<> BuaBuaGamePlayScreen::loadNextStudyLeg(QPointer<BuaBuaGamePlayScreen> self,
                                                     std::shared_ptr<const BuaBuaLoadResult> current)
{
    if (!self || !self->isActive() || self->m_loaded != current)
        co_return;
    // Stops the study clock from counting, so the learner earns no points while waiting. Both the
    // success and the failure path have to clear it, or the clock would stand still.
    self->m_legLoading = true;
    self->refresh();
    std::exception_ptr failure;
    try {
        co_await current->session->scoring().flushLocalProgress();
        if (!self)
            co_return;
        std::shared_ptr<const BuaBuaLoadResult> next = co_await nextLeg(self, current);
        if (!self || !self->isActive() || self->m_loaded != current)
            co_return;
        self->m_legLoading = false;
        self->replaceScoredLeg(next->puzzle);
        self->installLeg(std::move(next));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (isStaleScoreSnapshot(failure)) {
        if (self->isActive()) {
            self->m_selected.clear();
            self->m_feedbackActive = false;
            self->m_legLoading = false;
            self->refresh();
        }
        co_return;
    }
    if (self->m_loaded != current)
        co_return;
    self->m_selected.clear();
    self->m_feedbackActive = false;
    self->m_legLoading = false;
    self->refresh();
    showStudyContinuationFailure(self->context(), *current->session, failure, [self, current] {
        if (self)
            spawn(loadNextStudyLeg(self, current), "bua-bua next study leg");
    });
}

void BuaBuaGamePlayScreen::startTimedPlayCountdown()
{
    m_clock->stop();
    m_remaining = kClockSeconds;
    // Set even when clockRuns is false, so tickClock() can drive the same countdown by hand.
    m_tick = [this] {
        if (!isActive() || paused())
            return;
        m_remaining -= 1;
        // Refreshed before the end is tested, so the last tick shows the clock at 0 before
        // finish() runs.
        refresh();
        if (m_remaining <= 0)
            finish();
    };
    if (m_options.clockRuns)
        m_clock->start(int(m_options.second.count()));
}

// Restarts the 240-second session count but leaves m_studyElapsed alone, which therefore sums the
// counted seconds of all sessions. After one full session and 10 more seconds they stand at 10 and
// 250.
void BuaBuaGamePlayScreen::startStudySurvivalTimer()
{
    m_clock->stop();
    m_sessionClock = 0;
    m_tick = [this] {
        if (!isActive() || !m_loaded || m_legLoading || paused())
            return;
        m_sessionClock += 1;
        m_studyElapsed += 1;
        GameSession& session = *m_loaded->session;
        // One point for each counted second; ticks while paused, loading or inactive return above
        // and earn nothing.
        session.setScore(session.score() + 1);
        refresh();
        if (m_sessionClock >= kClockSeconds) {
            // Marked completed before the restart is spawned, because the restart is what closes
            // this session.
            session.scoring().focusResponses().setCompleted(true);
            spawn(restartStudySession(this, m_loaded), "bua-bua study restart");
        }
    };
    if (m_options.clockRuns)
        m_clock->start(int(m_options.second.count()));
}

void BuaBuaGamePlayScreen::tickClock()
{
    if (m_tick)
        m_tick();
}

// Closes the full session, loads a fresh one and carries the score over. The m_legLoading check
// keeps a restart from overlapping another restart or a leg load.
QCoro::Task<> BuaBuaGamePlayScreen::restartStudySession(QPointer<BuaBuaGamePlayScreen> self,
                                                        std::shared_ptr<const BuaBuaLoadResult> current)
{
    if (!self || !self->isActive() || self->m_legLoading || self->m_loaded != current)
        co_return;
    self->m_legLoading = true;
    self->refresh();
    // A feedback action still pending belongs to the old board and must not fire while the session
    // is being replaced.
    if (self->m_feedbackTimer)
        self->m_feedbackTimer->cancel();
    std::exception_ptr failure;
    try {
        co_await completeStudySession(self->context(), *current->session);
        if (self && self->isActive()) {
            std::shared_ptr<const BuaBuaLoadResult> next = co_await load(self);
            if (self && self->isActive() && self->m_loaded == current) {
                // load() brings a new session, unlike buildNextLeg, so the study score has to be
                // carried over before the leg is shown.
                next->session->carryStudyScore(*current->session);
                self->installLeg(std::move(next));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Runs after success and failure alike, so the flag set above does not outlast the restart on
    // a mounted screen.
    if (self->mounted()) {
        self->m_legLoading = false;
        self->refresh();
    }
    // Success, a stale snapshot and an inactive screen all end here without a message; only a real
    // failure offers the retry.
    if (!failure || isStaleScoreSnapshot(failure) || !self->isActive())
        co_return;
    if (auto* host = SnackBarHost::of(self.data()))
        host->showMessage(kRestartFailure + currentExceptionText(failure), std::chrono::seconds(15),
                          SnackBarAction{QStringLiteral("Retry"), [self, current] {
                              if (self)
                                  spawn(restartStudySession(self, current), "bua-bua study restart");
                          }});
}

} // namespace zyv
