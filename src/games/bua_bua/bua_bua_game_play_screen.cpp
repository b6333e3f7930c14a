/*
 * Plays BUA-BUA as a chain of legs: a load draws a session and a puzzle, sets up scoring where the
 * service exists, and starts the clock before the board takes taps. Two taps make an attempt; the
 * verdict pops or grows the bubbles, feeds the session and the review, and holds further taps
 * until a feedback timer ends. A cleared board leads to the next leg or the end, and finishing
 * replaces the page with the outro. Callbacks and coroutines can outlive the widget, so they hold
 * guarded pointers and go through one activity check, which also retires a screen whose lease or
 * score snapshot is out of date. The selection, popped and growth sets belong to one leg, while
 * the review entries run across legs.
 */
#include "games/bua_bua/bua_bua_game_play_screen.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/vocab_decks/vocab_candidate_from_verse_word.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_route_lease.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/scoring_prompt_observer.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/bua_bua/bua_bua_registration.h"
#include "games/bua_bua/bua_bua_scoring_capture.h"
#include "platform/async/off_thread.h"
#include "platform/async/spawn.h"
#include "shared/widgets/labeled_linear_progress_indicator.h"
#include "ui/service_container.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kGameId = QStringLiteral("bua-bua");
// How long a due feedback action waits before it looks at the pause again.
constexpr std::chrono::milliseconds kPausedRetry{100};

// The lexicon key of a pair's review entry: its word's Strong's key, else its id without "lxx:".
QString buaBuaLexiconKey(const BuaBuaPair& pair)
{
    QString key;
    // A blank Strong's key counts as none, so a word that carries only spaces falls through to the
    // pair's id.
    if (pair.sourceWord && pair.sourceWord->strongsKey && !pair.sourceWord->strongsKey->trimmed().isEmpty())
        key = pair.sourceWord->strongsKey->trimmed();
    else {
        key = pair.id.trimmed();
        // The prefix is matched in any case and cut by its four characters: "lxx:abc" gives "abc".
        if (key.startsWith(QLatin1String("lxx:"), Qt::CaseInsensitive))
            key = key.mid(4);
    }
    // A key that does not normalize is still usable as a review key: it is only upper-cased, so
    // "abc" and "ABC" share one entry.
    return normalizeVocabStrongsKey(key).value_or(key.toUpper());
}

// A save whose failure only means the answer stays unmeasured.
QCoro::Task<> ignoreEvidenceFailure(QCoro::Task<> saving)
{
    // The task is awaited inside the try, so a failure ends here and the spawned wrapper completes
    // normally.
    try {
        co_await std::move(saving);
    } catch (...) {
    }
}

// The deck candidate offered with a review entry. A pair with a source word is converted from that
// word; otherwise it is put together from the pair's texts, and there is none if the key is no
// valid Strong's key.
std::optional<VocabDeckCandidate> buaBuaVocabCandidate(const BuaBuaPair& pair, const QString& lexiconKey)
{
    if (pair.sourceWord)
        return vocabCandidateFromVerseWord(*pair.sourceWord, pair.reference.value_or(QString()),
                                           VocabDeckCandidateSource::game);
    const std::optional<QString> key = normalizeVocabStrongsKey(lexiconKey);
    if (!key)
        return std::nullopt;
    VocabDeckCandidate candidate;
    candidate.strongsKey = *key;
    // The language the key itself implies goes before the pair's prompt language, which is only
    // the fallback.
    candidate.language = languageForVocabStrongsKey(key).value_or(pair.promptLanguage);
    candidate.lemma = pair.prompt;
    candidate.gloss = pair.answer;
    candidate.sampleReference = pair.reference;
    candidate.source = VocabDeckCandidateSource::game;
    return candidate;
}

} // namespace

// Only sets up the clock and queues the first load. The interface is built later, by showGame or
// showStartError, once the load has an outcome.
BuaBuaGamePlayScreen::BuaBuaGamePlayScreen(const GameBuildArgs& args, BuaBuaScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(std::move(options)), m_frame(this, args.metadata, args.mode)
{
    setObjectName(QStringLiteral("buaBuaGame"));

    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &BuaBuaGamePlayScreen::tickClock);
    // The route lease is read once; a game outside a leased page has none.
    m_routeLease = GameRouteBoundary::leaseOf(this);
    // The load waits for the next turn of the event loop, because the widget is created without a
    // parent and its owner must first get the chance to place it in a page. As the timer's context
    // is this widget, destroying it before then cancels the call.
    QTimer::singleShot(0, this, [this] {
        if (m_started)
            return;
        m_started = true;
        // A lookup made while the widget had no parent may have found nothing, so it is repeated
        // here before the load depends on it.
        if (!m_routeLease)
            m_routeLease = GameRouteBoundary::leaseOf(this);
        spawn(runFirstLoad(this), "bua-bua load");
    });
}

BuaBuaGamePlayScreen::~BuaBuaGamePlayScreen()
{
    // The timers stop first, so that neither fires into a screen that is being taken down.
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    m_clock->stop();
    if (m_scoring)
        m_scoring->abandon();
    // The observer outlives the members (it is a child widget): it lets go of the prompt timing,
    // which the interaction owns, before that goes.
    if (m_observer)
        m_observer->setConfiguration({});
}

GameSession* BuaBuaGamePlayScreen::session() const
{
    // Null until the first leg is installed; the pointer belongs to the loaded leg and goes with
    // it.
    return m_loaded ? m_loaded->session.get() : nullptr;
}

int BuaBuaGamePlayScreen::pressure() const
{
    // Each mismatch adds one to both of its bubbles, so three mismatches in a leg give a pressure
    // of 6. The sum is shown after the timer and lowers the speed bonus.
    int sum = 0;
    for (const int count : m_expansions)
        sum += count;
    return sum;
}

bool BuaBuaGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

bool BuaBuaGamePlayScreen::paused() const
{
    return GamePauseScope::isPaused(this);
}

GameHookContext BuaBuaGamePlayScreen::context()
{
    return GameHookContext{m_services, QPointer<QWidget>(this)};
}

// More than a query: when it finds the lease or the score snapshot out of date, it retires the
// screen through becomeStale before it answers false. Call it before acting on input, timers or
// frames, and expect the body to be hidden afterwards.
bool BuaBuaGamePlayScreen::isActive()
{
    if (!mounted() || m_finished || m_stale)
        return false;
    try {
        if (m_routeLease && !m_routeLease->isCurrent()) {
            becomeStale();
            return false;
        }
        // The write guard reports an outdated snapshot by throwing. During the first load nothing
        // is installed yet, so only the lease is checked then.
        if (m_loaded && m_loaded->session->scoringWriteGuard())
            m_loaded->session->scoringWriteGuard()();
    } catch (const StaleScoreSnapshot&) {
        becomeStale();
        return false;
    }
    return true;
}

void BuaBuaGamePlayScreen::becomeStale()
{
    // Set before the rest, so that a nested isActive call already answers false and does not come
    // back here.
    m_stale = true;
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    m_clock->stop();
    if (m_scoring)
        m_scoring->abandon();
    // The load can go stale before a body was shown, hence the test.
    if (m_frame.body())
        m_frame.body()->hide();
}

StudyScope BuaBuaGamePlayScreen::freezeScope() const
{
    return frozenGameScope(m_services, m_metadata.id);
}

GameSessionFactory BuaBuaGamePlayScreen::sessionFactory() const
{
    return gameSessionFactory(m_services);
}

bool BuaBuaGamePlayScreen::scoringServicePresent() const
{
    return m_services.isRegistered<ScoringEvidenceService>();
}

// The guard asks isActive through a guarded pointer, so a destroyed screen reads as inactive
// instead of being dereferenced.
std::shared_ptr<GameLoadGuard> BuaBuaGamePlayScreen::loadGuard()
{
    GameLoadGuard::Options options = gameLoadGuardOptions(m_services);
    QPointer<BuaBuaGamePlayScreen> self(this);
    return std::make_shared<GameLoadGuard>([self] { return self && self->isActive(); }, std::move(options));
}

QCoro::Task<StudyScopePoolResult> BuaBuaGamePlayScreen::drawPool(StudyScope scope)
{
    return drawPairGamePool(m_services, m_options.pool, kPoolLimit, std::move(scope));
}

QCoro::Task<std::vector<LexiconEntry>> BuaBuaGamePlayScreen::drawLxx(StudyScope scope)
{
    return drawPairGameLxx(m_services, m_options.lxx, kPoolLimit, std::move(scope));
}

// Takes a guarded pointer, not this, because the screen may be destroyed while the coroutine is
// suspended. The pointer has to be tested again after each co_await before it is used.
QCoro::Task<> BuaBuaGamePlayScreen::runFirstLoad(QPointer<BuaBuaGamePlayScreen> self)
{
    GameLoadOutcome<std::shared_ptr<const BuaBuaLoadResult>> loaded = co_await awaitGameLoad(load(self));
    // A stale load: the page is being rebuilt or left, nothing to show.
    if (loaded.stale || !self || !self->mounted())
        co_return;
    if (loaded.failure) {
        // The load may end in the start-error panel, where no clock should go on ticking.
        self->m_clock->stop();
        self->showStartError(*loaded.failure);
        co_return;
    }
    if (!*loaded.value)
        co_return;
    // The leg goes in before the widgets exist: installLeg's refresh returns early without a
    // status bar, and the refresh at the end of showGame then fills everything from the installed
    // leg.
    self->installLeg(std::move(*loaded.value));
    self->showGame();
}

// Builds a leg without installing it, so a load that fails or goes stale leaves m_loaded
// untouched. The order matters: the session sets the difficulty, the difficulty shapes the puzzle,
// and the puzzle's languages and pairs are needed for the final session and for scoring.
QCoro::Task<std::shared_ptr<const BuaBuaLoadResult>> BuaBuaGamePlayScreen::load(QPointer<BuaBuaGamePlayScreen> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    std::shared_ptr<GameLoadGuard> guard = self->loadGuard();
    // Scope and metadata are copied before the first suspension, so session, puzzle and result all
    // describe the same scope even if the selection changes meanwhile.
    const StudyScope scope = self->freezeScope();
    const GameMetadata metadata = self->m_metadata;
    std::unique_ptr<GameSession> created = co_await guard->wait(self->sessionFactory().create(metadata, scope));
    if (!self)
        throw StaleScoreSnapshot();
    const int difficulty = created->difficulty();
    BuaBuaPuzzle puzzle = co_await guard->wait(buildPuzzle(self, difficulty, guard, scope));
    if (!self)
        throw StaleScoreSnapshot();

    // Languages in order of first appearance, without repeats: Hebrew words with Greek answers
    // give Hebrew then Greek, while an English gloss adds nothing.
    std::vector<BiblicalLanguage> languages;
    const auto note = [&](BiblicalLanguage language) {
        if (std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(language);
    };
    for (const BuaBuaPair& pair : puzzle.pairs()) {
        note(pair.promptLanguage);
        if (pair.answerLanguage)
            note(*pair.answerLanguage);
    }
    // The languages are known only after the puzzle is drawn, so the session made earlier is
    // replaced by a copy that carries them.
    std::shared_ptr<GameSession> session = created->copyForLanguages(languages);
    if (self->scoringServicePresent()) {
        co_await loadScoring(self, guard, session->sessionId(), puzzle);
        if (!self)
            throw StaleScoreSnapshot();
    }

    // Checked before the timer starts, so an outdated load starts no clock. Starting it last also
    // keeps the time spent on drawing and auditing off the player's clock.
    guard->check();
    if (self->m_mode == GamePlayMode::study)
        self->startStudySurvivalTimer();
    else
        self->startTimedPlayCountdown();
    guard->check();
    co_return std::make_shared<const BuaBuaLoadResult>(BuaBuaLoadResult{std::move(session), std::move(puzzle), scope, difficulty});
}

// Scoring is optional: trouble with its assets or with the audit ends in stopScoring and the leg
// is still played. The puzzle is taken by value, which is cheap because copies share one body.
QCoro::Task<> BuaBuaGamePlayScreen::loadScoring(QPointer<BuaBuaGamePlayScreen> self, std::shared_ptr<GameLoadGuard> guard,
                                                QString sessionId, BuaBuaPuzzle puzzle)
{
    std::optional<BuaBuaScoringSemantics> semantics;
    try {
        semantics = co_await guard->wait(runOffThread([] { return BuaBuaScoringSemantics::loadInstalled(); }));
    } catch (const StaleScoreSnapshot&) {
        // Staleness must reach the caller and end the whole load; it is no reason to go on
        // unscored.
        throw;
    } catch (const std::exception& error) {
        if (self)
            self->stopScoring("its scoring assets did not load", errorText(error));
        co_return;
    }
    if (!self || !self->mounted())
        co_return;
    try {
        // The audit runs on the local object first, so if it throws, no half-made scoring state
        // has been stored.
        BuaBuaScoringSupport support = semantics->audit(puzzle);
        // Moved into the member before the next line, which builds the interaction from the stored
        // object's inventory.
        self->m_semantics = std::move(semantics);
        self->m_scoring.emplace(self->m_semantics->inventory(), sessionId, std::move(support));
    } catch (const std::exception& error) {
        self->stopScoring("the first leg's audit failed", errorText(error));
    }
}

void BuaBuaGamePlayScreen::stopScoring(const char* why, const QString& detail)
{
    // The learner sees nothing: the game plays as before, unmeasured, until it is loaded again.
    m_scoring.reset();
    // Reset after m_scoring, which was built from its inventory.
    m_semantics.reset();
    qWarning().noquote() << "BUA-BUA plays unscored:" << why << "-" << detail;
}

void BuaBuaGamePlayScreen::showStartError(const QString& message)
{
    m_loadError = message;
    m_frame.showBody(new GameStartError(m_services, message, this));
}

// Builds the play area once; later legs reuse the widgets through refresh. It expects a leg to be
// installed already.
void BuaBuaGamePlayScreen::showGame()
{
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("buaBuaBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(6);

    auto* statusRow = new QHBoxLayout;
    statusRow->addStretch(1);
    GameStatusBar::Values values;
    values.compact = true;
    m_status = new GameStatusBar(values, body);
    m_status->setObjectName(QStringLiteral("buaBuaStatus"));
    statusRow->addWidget(m_status);
    column->addLayout(statusRow);

    if (m_mode == GamePlayMode::study) {
        m_studyLabel = styledLabel(kStudyLabel, GameTextStyle::bodyMedium, body);
        m_studyLabel->setObjectName(QStringLiteral("buaBuaStudyLabel"));
        m_studyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(m_studyLabel);
    }
    m_legProgress = new LabeledLinearProgressIndicator(QStringLiteral("Loading game data..."), true, 2.0, body);
    m_legProgress->setObjectName(QStringLiteral("buaBuaLegProgress"));
    // Hidden at first; refresh shows it while a following leg loads.
    m_legProgress->hide();
    column->addWidget(m_legProgress);

    auto* instruction = styledLabel(kInstruction, GameTextStyle::titleMedium, body);
    instruction->setAlignment(Qt::AlignCenter);
    column->addWidget(instruction);
    auto* hint = styledLabel(kPressureHint, GameTextStyle::bodyMedium, body);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);

    m_board = new BuaBuaBoard(nullptr, m_options.boardClock);
    // The board's callbacks hold a guarded pointer, so one that arrives after the screen is gone
    // does nothing.
    QPointer<BuaBuaGamePlayScreen> self(this);
    BuaBuaBoard::Callbacks callbacks;
    callbacks.bubbleTapped = [self](const BuaBuaBubble& bubble, const BuaBuaBoard::RenderedFrame& frame) {
        if (self)
            self->tapBubble(bubble, frame);
    };
    // A frame counts for scoring only if the board shows the installed puzzle. Around a change of
    // legs the two can differ, and a frame of the old board must not be credited to the new one.
    callbacks.frameRendered = [self](const BuaBuaBoard::RenderedFrame& frame) {
        if (!self || !self->m_scoring || !self->m_loaded || self->m_legLoading || !self->m_board)
            return;
        const BuaBuaPuzzle* shown = self->m_board->puzzle();
        if (shown && shown->sameBuild(self->m_loaded->puzzle) && self->isActive())
            self->m_scoring->observeFrame(frame);
    };
    callbacks.pairsRevealed = [self](const QSet<QString>& pairs) {
        if (self)
            self->markPairsSeen(pairs);
    };
    callbacks.overflowed = [self] {
        if (self)
            self->finish(QStringLiteral("The board filled up: no room was left for new bubbles."));
    };
    m_board->setCallbacks(std::move(callbacks));
    // Starts out empty; the refresh below hands over the pause state and the prompt timing.
    ScoringPromptObserver::Configuration observed;
    m_observer = new ScoringPromptObserver(m_board, observed, body);
    column->addWidget(m_observer, 1);

    m_frame.showBody(body);
    // Pausing changes what the observer should measure, so each change refreshes its
    // configuration. Outside a pause scope there is nothing to follow.
    if (auto* scope = GamePauseScope::of(this))
        connect(scope, &GamePauseScope::pausedChanged, this, [this] { refresh(); });
    refresh();
}

// Makes a loaded leg the current one and clears what belongs to the old leg. The seen pairs and
// the review entries are kept, since the outro reports on the whole game.
void BuaBuaGamePlayScreen::installLeg(std::shared_ptr<const BuaBuaLoadResult> leg)
{
    m_loaded = std::move(leg);
    m_selected.clear();
    m_popped.clear();
    m_expansions.clear();
    m_feedbackActive = false;
    // The attempt count restarts, so the speed bonus begins afresh with each leg.
    m_attempts = 0;
    refresh();
}

// Pushes the whole state to the widgets, so callers change the members first and then call this
// once. It does nothing until both the status bar and a leg exist.
void BuaBuaGamePlayScreen::refresh()
{
    if (!m_status || !m_loaded)
        return;
    GameStatusBar::Values values;
    values.compact = true;
    values.score = m_loaded->session->displayScore();
    values.level = m_loaded->session->difficulty();
    // A match pops two bubbles, and pairs() has one entry per scheduled copy: 4 popped bubbles in
    // a leg of 8 copies show as "2/8".
    values.progress = QStringLiteral("%1/%2").arg(m_popped.size() / 2).arg(m_loaded->puzzle.pairs().size());
    const int seconds = m_mode == GamePlayMode::study ? m_studyElapsed : m_remaining;
    values.timer = formatGameTimer(std::chrono::seconds(seconds)) + QStringLiteral(" P") + QString::number(pressure());
    m_status->setValues(values);
    if (m_studyLabel)
        m_studyLabel->setText(m_legLoading ? kStudyLoadingLabel : kStudyLabel);
    if (m_legProgress)
        m_legProgress->setVisible(m_legLoading);
    if (m_observer) {
        ScoringPromptObserver::Configuration observed;
        observed.paused = paused();
        observed.loading = m_legLoading;
        // Without scoring the observer gets no timing object.
        observed.timing = m_scoring ? m_scoring->promptTiming() : nullptr;
        m_observer->setConfiguration(observed);
    }
    refreshBoard();
}

void BuaBuaGamePlayScreen::refreshBoard()
{
    if (!m_board || !m_loaded)
        return;
    // The puzzle goes first, because the ids in the state refer to its bubbles.
    m_board->setPuzzle(m_loaded->puzzle);
    m_board->setState(m_selected, m_popped, m_expansions);
}

// Takes a tap through scoring, then selection, then the check of a full pair. Scoring has to see
// the tap before the selection and the growth counts change, since it judges the board as the
// player saw it.
void BuaBuaGamePlayScreen::tapBubble(const BuaBuaBubble& bubble, const BuaBuaBoard::RenderedFrame& frame)
{
    // While feedback runs, two bubbles are still selected; refusing taps here keeps a third one
    // out of the selection.
    if (!isActive() || !m_loaded || m_legLoading || m_feedbackActive)
        return;
    // A second tap on a selected bubble is ignored; it does not undo the selection.
    if (m_popped.contains(bubble.id) || m_selected.contains(bubble.id))
        return;
    if (!m_loaded->puzzle.bubbleById(bubble.id))
        return;
    if (m_scoring) {
        // Read before the bubble is inserted below: an empty selection means this tap is the first
        // of an attempt.
        const bool opening = m_selected.isEmpty();
        const std::optional<BuaBuaScoringQuestion> question = m_scoring->tap(bubble.id, frame, m_expansions, opening);
        if (opening && m_scoring->openQuestion())
            ++m_openedQuestions;
        auto* service = question ? m_services.find<ScoringEvidenceService>() : nullptr;
        if (service && m_scoring->lastObservation()) {
            // Any difficulty other than adaptive was set by the player, and the evidence is
            // captured with that mark.
            const bool manual = m_loaded->scope.difficulty != StudyDifficulty::adaptive;
            // This try covers a capture that throws at once; a failure during the save itself is
            // absorbed by ignoreEvidenceFailure.
            try {
                if (auto saving = captureBuaBuaResponse(*service, m_loaded->session->scoring(),
                                                        *m_scoring->lastObservation(), m_loaded->difficulty, manual))
                    spawn(ignoreEvidenceFailure(std::move(*saving)), "bua-bua evidence");
            } catch (const std::exception&) {
                // Evidence that cannot be captured never disturbs play.
            }
        }
    }
    m_seen.insert(bubble.pairId);
    m_selected.insert(bubble.id);
    refresh();
    if (m_selected.size() == 2)
        checkSelectedPair();
}

// Judges the two selected bubbles, records the outcome with the session, the scoring and the
// review, and opens the feedback phase that endFeedback closes.
void BuaBuaGamePlayScreen::checkSelectedPair()
{
    // Collected in the puzzle's slot order, so a and b do not tell which bubble was tapped first.
    std::vector<const BuaBuaBubble*> chosen;
    for (const BuaBuaBubble& bubble : m_loaded->puzzle.bubbles())
        if (m_selected.contains(bubble.id))
            chosen.push_back(&bubble);
    if (chosen.size() != 2)
        return;
    const BuaBuaBubble& a = *chosen[0];
    const BuaBuaBubble& b = *chosen[1];
    const bool matched = BuaBuaPuzzle::isMatchingPair(a, b);
    GameSession& session = *m_loaded->session;
    // Two words or two answers form no question with a reply, so they leave no task record or pair
    // feedback, though the attempt still counts below.
    if (a.side != b.side) {
        const BuaBuaBubble& promptBubble = a.side == BuaBuaBubbleSide::prompt ? a : b;
        const BuaBuaBubble& answerBubble = a.side == BuaBuaBubbleSide::prompt ? b : a;
        const BuaBuaPair* pair = m_loaded->puzzle.pairById(promptBubble.pairId);
        const BuaBuaPair* answerPair = m_loaded->puzzle.pairById(answerBubble.pairId);
        // Only pairs with an English gloss count as vocabulary tasks; a pair whose answer is
        // itself in a biblical language is left out.
        if (pair && !pair->answerLanguage) {
            const QString unit = pair->sourceWord && pair->sourceWord->strongsKey ? *pair->sourceWord->strongsKey : pair->id;
            recordScopedTask(context(), session, matched, pair->promptLanguage, pair->id, LanguageSkill::vocabulary, unit);
        }
        // Feedback compares two glosses for one prompt language, so both pairs must share that
        // language and have English answers.
        if (m_scoring && pair && answerPair && pair->promptLanguage == answerPair->promptLanguage && !pair->answerLanguage
            && !answerPair->answerLanguage)
            m_scoring->recordPairFeedback(answerPair->id, toWireId(pair->promptLanguage), matched, pair->id);
    }
    m_feedbackActive = true;
    m_attempts += 1;
    if (matched) {
        m_popped.insert(a.id);
        m_popped.insert(b.id);
        m_matched.insert(a.pairId);
        recordReviewEntry(a.pairId, true);
        GameSession::Answer answer;
        answer.basePoints = m_mode == GamePlayMode::study ? 12 : 50;
        // The count includes this attempt. A match at the first try earns 24 - 1 - 0 = 23; after
        // one mismatch it is 24 - 2 - 2 = 20; after eight mismatches 24 - 9 - 16 falls below zero
        // and is held at 0.
        answer.speedBonus = std::max(0, 24 - m_attempts - pressure());
        session.recordAnswer(true, answer);
    } else {
        // Both words go down as wrong. If the two bubbles belong to the same pair, the second call
        // finds the entry and changes nothing.
        recordReviewEntry(a.pairId, false);
        recordReviewEntry(b.pairId, false);
        // A bubble without an entry starts from zero, so its first mismatch gives 1.
        m_expansions[a.id] += 1;
        m_expansions[b.id] += 1;
        GameSession::Answer answer;
        answer.wrongPenalty = m_mode == GamePlayMode::study ? 2 : 10;
        session.recordAnswer(false, answer);
    }
    refresh();
    scheduleFeedbackTimer(matched ? m_options.matchFeedback : m_options.mismatchFeedback,
                          [this, matched] { endFeedback(matched); });
}

void BuaBuaGamePlayScreen::scheduleFeedbackTimer(std::chrono::milliseconds delay, std::function<void()> action)
{
    // One feedback timer at a time: a new one replaces a pending one.
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    QPointer<BuaBuaGamePlayScreen> self(this);
    m_feedbackTimer = gameFeedbackTimer(this, delay, [self, action] {
        if (!self || !self->isActive())
            return;
        // Paused time is not feedback time: wait for the resume.
        if (self->paused()) {
            // The action was captured by value, so it survives the replacement of the timer that
            // is running it.
            self->scheduleFeedbackTimer(kPausedRetry, action);
            return;
        }
        action();
    });
}

// Ends the feedback phase, either by moving on from a cleared board or by giving the same board
// back to the player.
void BuaBuaGamePlayScreen::endFeedback(bool matched)
{
    if (!m_loaded)
        return;
    const auto& bubbles = m_loaded->puzzle.bubbles();
    // Looks at the puzzle's whole bubble list, not at what is on the board, so bubbles yet to be
    // released keep the leg open. A mismatch pops nothing and cannot clear it.
    const bool cleared = matched && std::all_of(bubbles.begin(), bubbles.end(), [&](const BuaBuaBubble& bubble) {
        return m_popped.contains(bubble.id);
    });
    if (cleared) {
        if (m_mode == GamePlayMode::study)
            spawn(loadNextStudyLeg(this, m_loaded), "bua-bua next study leg");
        else if (m_remaining <= 0)
            finish();
        else
            spawn(loadNextTimedLeg(this, m_loaded), "bua-bua next leg");
        // The feedback flag stays set on this way out, so the cleared board takes no taps until
        // installLeg resets it.
        return;
    }
    m_selected.clear();
    m_feedbackActive = false;
    refresh();
}

void BuaBuaGamePlayScreen::markPairsSeen(const QSet<QString>& pairIds)
{
    if (pairIds.isEmpty() || !isActive() || m_legLoading)
        return;
    // Bubbles shown but never tapped count as seen too, which lets recordUnpoppedPairs list them
    // at the end.
    m_seen.unite(pairIds);
}

void BuaBuaGamePlayScreen::recordReviewEntry(const QString& pairId, bool correct)
{
    const BuaBuaPair* pair = m_loaded ? m_loaded->puzzle.pairById(pairId) : nullptr;
    if (!pair)
        return;
    const QString key = buaBuaLexiconKey(*pair);
    // Entries go by lexicon key, so two pairs of the same word share one. Wrong then right stays
    // wrong, right then wrong stays right, and right then right takes the newer details but keeps
    // its place in the order.
    if (const auto known = m_review.constFind(key); known != m_review.constEnd()) {
        // A word keeps its first verdict, unless a right answer follows a right one.
        if (!(known->correct && correct))
            return;
    } else {
        m_reviewOrder << key;
    }
    GameReviewEntry entry;
    entry.label = pair->prompt;
    entry.answer = pair->answer;
    entry.correct = correct;
    if (pair->source == QLatin1String("lxx"))
        entry.detail = QStringLiteral("LXX equivalent");
    else if (pair->reference)
        entry.detail = pair->reference;
    entry.lexiconKey = key;
    entry.deckCandidate = buaBuaVocabCandidate(*pair, key);
    entry.language = pair->promptLanguage;
    m_review.insert(key, entry);
}

// Adds the pairs left over at the end as wrong, if the player has seen them. Words that already
// have a verdict keep it.
void BuaBuaGamePlayScreen::recordUnpoppedPairs()
{
    if (!m_loaded)
        return;
    // Works by pair, not by copy: once one copy of a pair is popped, its remaining copies do not
    // bring it in as wrong.
    QSet<QString> poppedPairs;
    for (const BuaBuaBubble& bubble : m_loaded->puzzle.bubbles())
        if (m_popped.contains(bubble.id))
            poppedPairs.insert(bubble.pairId);
    for (const BuaBuaPair& pair : m_loaded->puzzle.pairs())
        if (m_seen.contains(pair.id) && !poppedPairs.contains(pair.id))
            recordReviewEntry(pair.id, false);
}

std::vector<GameReviewEntry> BuaBuaGamePlayScreen::reviewEntries() const
{
    std::vector<GameReviewEntry> out;
    // The map has no order of its own, so the separate key list gives the entries in the order
    // they were first recorded.
    for (const QString& key : m_reviewOrder)
        out.push_back(m_review.value(key));
    return out;
}

// Ends the game once; later calls return at the first test. The reason is empty unless the caller
// has a special one, such as a full board.
void BuaBuaGamePlayScreen::finish(QString reason)
{
    if (m_finished || !m_loaded || !isActive())
        return;
    GameSession& session = *m_loaded->session;
    // Only a timed game that ran out its clock is marked completed, and that has to happen before
    // session.finish() draws up the result.
    if (m_mode == GamePlayMode::play && m_remaining <= 0)
        session.scoring().focusResponses().setCompleted(true);
    if (m_scoring)
        m_scoring->abandon();
    // From here isActive answers false, so late taps, frames and timers are dropped. It must
    // therefore follow the activity test above.
    m_finished = true;
    m_clock->stop();
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    // Must come before reviewEntries(), or the pairs left over would be missing from the outro.
    recordUnpoppedPairs();
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = session.finish();
    args.playEndSound = true;
    args.reviewEntries = reviewEntries();
    // A reason passed in wins over the time message, even when the clock has run out as well.
    args.endReason = reason.isEmpty() && m_remaining <= 0 ? QStringLiteral("Time is up.") : reason;
    if (m_frame.body())
        m_frame.body()->hide();
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

// True only when a tap would be taken: a leg on the board and no loading, feedback, pause or end
// in the way.
bool BuaBuaGamePlayScreen::probeReady() const
{
    return m_loaded && m_board && !m_legLoading && !m_feedbackActive && !m_finished && !m_stale && !paused();
}

QWidget* BuaBuaGamePlayScreen::probePrompt() const
{
    return probeReady() ? m_board : nullptr;
}

// Lists the visible answers to the one selected bubble: unpopped bubbles of the other side, each
// label once. The list is empty unless exactly one bubble is selected.
std::vector<GameProbeChoice> BuaBuaGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    if (!probeReady() || m_selected.size() != 1)
        return out;
    const BuaBuaBubble* asked = m_loaded->puzzle.bubbleById(*m_selected.begin());
    if (!asked)
        return out;
    QSet<QString> labels;
    bool anyRight = false;
    for (const BuaBuaRenderedBubble& shown : m_board->lastFrame().rendered) {
        const BuaBuaBubble* bubble = m_loaded->puzzle.bubbleById(shown.bubbleId);
        if (!bubble || bubble->side == asked->side || m_popped.contains(bubble->id) || labels.contains(shown.text))
            continue;
        labels.insert(shown.text);
        const bool right = BuaBuaPuzzle::isMatchingPair(*asked, *bubble);
        anyRight = anyRight || right;
        out.push_back({m_board, shown.text, right, m_board->bubbleRect(shown.bubbleId).toRect()});
    }
    // The board shows no match for it yet: no round to answer.
    if (!anyRight)
        out.clear();
    return out;
}

// Opens a round by pressing a word whose answer is on the board as well, so that probeChoices then
// has a right choice to offer.
bool BuaBuaGamePlayScreen::probeBeginPlay()
{
    if (!probeReady() || !m_selected.isEmpty())
        return false;
    const BuaBuaBoard::RenderedFrame& frame = m_board->lastFrame().rendered;
    for (const BuaBuaRenderedBubble& word : frame) {
        if (!word.isPrompt || m_popped.contains(word.bubbleId))
            continue;
        for (const BuaBuaRenderedBubble& answer : frame) {
            if (answer.isPrompt || answer.pairId != word.pairId || m_popped.contains(answer.bubbleId))
                continue;
            const QPoint at = m_board->bubbleRect(word.bubbleId).center().toPoint();
            QMouseEvent press(QEvent::MouseButtonPress, at, m_board->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            // The press goes through the board's own event handling and so takes the same path as
            // a player's tap. True means that it was sent.
            QCoreApplication::sendEvent(m_board, &press);
            return true;
        }
    }
    return false;
}

bool BuaBuaGamePlayScreen::probeEndLeg()
{
    // The result is false when finish() refused, for example before a leg is loaded or once the
    // screen is stale.
    finish();
    return m_finished;
}

void registerBuaBuaGame(GameScreens& screens)
{
    screens.add(kGameId, [](const GameBuildArgs& args) -> QWidget* { return new BuaBuaGamePlayScreen(args); });
}

} // namespace zyv

#include "moc_bua_bua_game_play_screen.cpp"
