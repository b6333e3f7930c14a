/*
 * Runs one memory-card board after another from load to outro. Static coroutines draw a pool,
 * build a puzzle and pair it with a session; installBoard then makes that result the current
 * board. A tap goes through tapCard to checkSelectedPair, which scores the pair and starts a
 * feedback timer, and afterFeedback either reopens the board or ends it. The flags m_busy,
 * m_boardDone, m_loadingNext and m_finished gate these steps, and refresh redraws the widgets from
 * the state after it changes. The probe methods at the end play the same board through tapCard.
 */
#include "games/zozizo/zozizo_game_play_screen.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/vocab_deck_keys.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_load_outcome.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/zozizo/zozizo_card_grid.h"
#include "games/zozizo/zozizo_registration.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// Both the registration key and the id under which the frozen scope is read.
const QString kGameId = QStringLiteral("zozizo");

// The pool with every item and no planned targets: what a deck's trial board is built from.
StudyScopePoolResult unplannedPool(const StudyScopePoolResult& pool)
{
    StudyScopePoolResult out;
    out.type = pool.type;
    out.items = pool.items;
    out.minimumItems = 1;
    return out;
}

// The review's key of a pair: its Strong's key, without "lxx:"; empty for none.
QString zozizoLexiconKey(const ZozizoPair& pair)
{
    QString key = pair.id.trimmed();
    if (key.startsWith(QLatin1String("lxx:"), Qt::CaseInsensitive))
        key = key.mid(4);
    if (key.isEmpty())
        return {};
    // A key the normaliser does not accept is kept in upper case, so spellings that differ only in
    // case still share one review entry. A vocabulary pair and an LXX pair can also meet on one
    // key, as the prefix is gone by now.
    return normalizeVocabStrongsKey(key).value_or(key.toUpper());
}

// Gives no candidate when the key cannot be normalised, so a review entry filed under the
// upper-case fallback carries none. The language comes from the key first and from the left-hand
// text only if the key does not tell.
std::optional<VocabDeckCandidate> zozizoVocabCandidate(const ZozizoPair& pair, const QString& key)
{
    const std::optional<QString> strongs = normalizeVocabStrongsKey(key);
    if (!strongs)
        return std::nullopt;
    VocabDeckCandidate candidate;
    candidate.strongsKey = *strongs;
    candidate.language = languageForVocabStrongsKey(strongs).value_or(pair.leftLanguage);
    candidate.lemma = pair.leftText;
    candidate.gloss = pair.rightText;
    candidate.source = VocabDeckCandidateSource::game;
    return candidate;
}

// Each language of the board once, in order of first appearance.
std::vector<BiblicalLanguage> puzzleLanguages(const ZozizoPuzzle& puzzle)
{
    std::vector<BiblicalLanguage> out;
    const auto note = [&](BiblicalLanguage language) {
        if (std::find(out.begin(), out.end(), language) == out.end())
            out.push_back(language);
    };
    for (const ZozizoPair& pair : puzzle.pairs) {
        note(pair.leftLanguage);
        if (pair.rightLanguage)
            note(*pair.rightLanguage);
    }
    return out;
}

} // namespace

// The load starts in the body, after the initialiser list, because a QCoro task runs at once up to
// its first suspension and the load reads the services, metadata and options.
ZozizoGamePlayScreen::ZozizoGamePlayScreen(const GameBuildArgs& args, ZozizoScreenOptions options)
    : QWidget(nullptr), m_services(args.services), m_metadata(args.metadata), m_mode(args.mode),
      m_options(std::move(options)), m_frame(this, args.metadata, args.mode)
{
    setObjectName(QStringLiteral("zozizoGame"));
    spawn(runFirstLoad(this), "zozizo load");
}

// Defined here because the header only forward declares GameFeedbackTimer, and unique_ptr needs
// the full type to delete it.
ZozizoGamePlayScreen::~ZozizoGamePlayScreen()
{
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
}

GameSession* ZozizoGamePlayScreen::session() const
{
    return m_loaded ? m_loaded->session.get() : nullptr;
}

bool ZozizoGamePlayScreen::mounted() const
{
    return isGameWidgetMounted(this);
}

GameHookContext ZozizoGamePlayScreen::context()
{
    return GameHookContext{m_services, QPointer<QWidget>(this)};
}

StudyScope ZozizoGamePlayScreen::scope() const
{
    return frozenGameScope(m_services, kGameId);
}

// The predicate turns false once the screen is deleted, unmounted or finished. It holds a
// QPointer, so a guard that outlives the screen reads null and not a dangling pointer.
std::shared_ptr<GameLoadGuard> ZozizoGamePlayScreen::loadGuard()
{
    QPointer<ZozizoGamePlayScreen> self(this);
    return std::make_shared<GameLoadGuard>([self] { return self && self->mounted() && !self->m_finished; },
                                           gameLoadGuardOptions(m_services));
}

QCoro::Task<StudyScopePoolResult> ZozizoGamePlayScreen::drawPool(StudyScope scope)
{
    return drawPairGamePool(m_services, m_options.pool, kPoolLimit, std::move(scope));
}

QCoro::Task<std::vector<LexiconEntry>> ZozizoGamePlayScreen::drawLxx(StudyScope scope)
{
    return drawPairGameLxx(m_services, m_options.lxx, kPoolLimit, std::move(scope));
}

ZozizoPuzzle ZozizoGamePlayScreen::drawBoard(const StudyScopePoolResult& pool, const QSet<QString>& excluded,
                                             const std::vector<LexiconEntry>& lxx, int pairCount)
{
    ZozizoPoolBuildOptions options;
    options.excludedPairIds = excluded;
    options.lxxEntries = lxx;
    options.pairCount = pairCount;
    std::optional<std::mt19937> seeded;
    if (m_options.seed) {
        // Each call takes a new serial, even one whose board then fails to build. With seed 100
        // the first draw uses 101 and the second 102; a deck's trial board counts too, so its real
        // board is the second draw. The generator is a local that options only points to, so it
        // must live until fromPool returns.
        seeded.emplace(*m_options.seed + uint32_t(++m_boardSerial));
        options.random = &*seeded;
    }
    return ZozizoPuzzle::fromPool(pool, options);
}

// Draws from the scope narrowed to the difficulty, then gives way one step at a time when no board
// can be built: first it drops the exclusions, or, if there were none, it goes back to the full
// scope. A failure of the second attempt goes to the caller.
QCoro::Task<ZozizoPuzzle> ZozizoGamePlayScreen::buildPuzzle(QPointer<ZozizoGamePlayScreen> self, int difficulty,
                                                            StudyScope scope, std::shared_ptr<GameLoadGuard> guard)
{
    const StudyScope narrowed = pairGameDifficultyScope(scope, difficulty);
    StudyScopePoolResult pool = co_await guard->wait(self->drawPool(narrowed));
    const std::vector<LexiconEntry> lxx = co_await guard->wait(self->drawLxx(narrowed));
    // Focus study keeps the pairs already found off the next boards.
    const bool excluding = self->m_mode == GamePlayMode::study && scope.source == StudyScopeSource::focus;
    const QSet<QString> excluded = excluding ? self->m_matchedPairs : QSet<QString>();

    if (scope.source == StudyScopeSource::deck) {
        // The deck's planner picks among the cards that can share a fair board.
        const ZozizoPuzzle trial = self->drawBoard(unplannedPool(pool), {}, {}, int(pool.items.size()));
        if (!self || !self->mounted())
            throw StaleScoreSnapshot();
        QSet<QString> identities;
        for (const ZozizoPair& pair : trial.pairs)
            identities.insert(StudyScopePoolResult::lexicalIdentity(pair.id));
        pool = scheduleBoardPool(self->context(), scope, pool, kPairCount, identities, kDeckMinimumTargets);
        guard->check();
    }

    try {
        co_return self->drawBoard(pool, excluded, lxx, kPairCount);
    } catch (const ZozizoPuzzleBuildException&) {
        // With no exclusions and a scope that narrowing left unchanged, a second draw would have
        // nothing to relax. The other cases fall out of the handler first, since co_await is not
        // allowed inside a catch block.
        if (excluded.isEmpty() && narrowed == scope)
            throw;
    }
    if (!excluded.isEmpty()) {
        // Every pair of the pool was found: start over from the whole pool.
        self->m_matchedPairs.clear();
        co_return self->drawBoard(pool, {}, lxx, kPairCount);
    }
    // Too few pairs at this difficulty's frequencies: the scope as the learner set it.
    const StudyScopePoolResult wide = co_await guard->wait(self->drawPool(scope));
    const std::vector<LexiconEntry> wideLxx = co_await guard->wait(self->drawLxx(scope));
    co_return self->drawBoard(wide, {}, wideLxx, kPairCount);
}

QCoro::Task<std::shared_ptr<const ZozizoLoadResult>> ZozizoGamePlayScreen::load(QPointer<ZozizoGamePlayScreen> self)
{
    if (!self)
        throw StaleScoreSnapshot();
    std::shared_ptr<GameLoadGuard> guard = self->loadGuard();
    const StudyScope scope = self->scope();
    const GameMetadata metadata = self->m_metadata;
    // The order is fixed by what each step needs: the session gives the difficulty for the puzzle,
    // and the puzzle gives the languages for the session's copy that is kept.
    std::unique_ptr<GameSession> created =
        co_await guard->wait(gameSessionFactory(self->m_services).create(metadata, scope));
    ZozizoPuzzle puzzle = co_await guard->wait(buildPuzzle(self, created->difficulty(), scope, guard));

    std::shared_ptr<GameSession> session = created->copyForLanguages(puzzleLanguages(puzzle));
    guard->check();
    co_return std::make_shared<const ZozizoLoadResult>(ZozizoLoadResult{std::move(session), std::move(puzzle)});
}

QCoro::Task<> ZozizoGamePlayScreen::runFirstLoad(QPointer<ZozizoGamePlayScreen> self)
{
    GameLoadOutcome<std::shared_ptr<const ZozizoLoadResult>> loaded = co_await awaitGameLoad(load(self));
    // A stale load: the page is being rebuilt or left, nothing to show.
    if (loaded.stale || !self || !self->mounted())
        co_return;
    if (loaded.failure) {
        self->m_loadError = loaded.failure;
        self->m_frame.showBody(new GameStartError(self->m_services, *loaded.failure, self));
        co_return;
    }
    if (!*loaded.value)
        co_return;
    // The view has to exist before the board goes in: installBoard fills m_grid only if it is
    // there, and refresh returns early without the status header.
    self->m_frame.showBody(self->buildGameView());
    self->installBoard(std::move(*loaded.value));
}

QWidget* ZozizoGamePlayScreen::buildGameView()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("zozizoBody"));
    m_column = new QVBoxLayout(view);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);

    m_header = GameStatusHeader::add(m_column, view, m_mode);

    m_instruction = styledLabel(kInstruction, GameTextStyle::titleMedium, view);
    m_instruction->setAlignment(Qt::AlignCenter);
    m_column->addWidget(m_instruction);
    m_done = new AppButton(QStringLiteral("Done"), QStringLiteral("check"), AppButton::Style::filled, view);
    m_done->setObjectName(QStringLiteral("zozizo-final-done"));
    // Takes the place of the instruction when the board is done; refresh shows exactly one of the
    // two.
    m_done->hide();
    connect(m_done, &QPushButton::clicked, this, &ZozizoGamePlayScreen::continueAfterFinalMatch);
    m_column->addWidget(m_done, 0, Qt::AlignHCenter);

    m_grid = new ZozizoCardGrid(view);
    connect(m_grid, &ZozizoCardGrid::tapped, this, &ZozizoGamePlayScreen::tapCard);
    m_column->addWidget(m_grid, 1);
    return view;
}

// Resets what belongs to one board. m_matchedPairs, m_review and m_reviewOrder are left alone on
// purpose: they run across study boards, for the exclusions and for the outro's review.
void ZozizoGamePlayScreen::installBoard(std::shared_ptr<const ZozizoLoadResult> board)
{
    m_loaded = std::move(board);
    m_selected.clear();
    m_matchedCards.clear();
    m_seen.clear();
    m_busy = false;
    m_boardDone = false;
    m_loadingNext = false;
    m_attempts = 0;
    if (m_grid)
        m_grid->setPuzzle(m_loaded->puzzle);
    refresh();
}

// Derives the whole view from the state, so callers change the fields first and call this last.
// Resize events can come before the first board is loaded, hence the early return.
void ZozizoGamePlayScreen::refresh()
{
    if (!m_loaded || !m_header.status)
        return;
    // Only a low landscape area is tight: 800 by 500 gets the margin of 10, while 400 by 500 keeps
    // 16.
    const bool tight = height() < 520 && width() > height();
    const int margin = tight ? 10 : 16;
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(tight ? 4 : 8);

    GameStatusBar::Values values;
    values.compact = true;
    values.score = m_loaded->session->displayScore();
    values.level = m_loaded->session->difficulty();
    // Matched cards are counted singly, so four of them on a six-pair board show as 2/6.
    values.progress = QStringLiteral("%1/%2").arg(m_matchedCards.size() / 2).arg(m_loaded->puzzle.pairs.size());
    values.timer = QString::number(m_attempts);
    m_header.status->setValues(values);
    m_header.setLoadingNext(m_loadingNext, QStringLiteral("Loading next study prompts..."));
    m_instruction->setVisible(!m_boardDone);
    m_done->setVisible(m_boardDone);
    if (!m_grid)
        return;
    for (ZozizoCardTile* tile : m_grid->tiles()) {
        const QString& id = tile->card().id;
        // Matched is tested first because a pair just found stays in m_selected until its feedback
        // ends, and so is in both sets.
        tile->setFace(m_matchedCards.contains(id) ? ZozizoCardTile::Face::matched
                      : m_selected.contains(id)   ? ZozizoCardTile::Face::selected
                                                  : ZozizoCardTile::Face::down);
    }
}

void ZozizoGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

// Turns one card, and the second one triggers the check. m_busy stays set through the feedback, so
// a third card cannot be turned while two are showing. Matched or already turned cards are
// ignored, which keeps a double tap from counting as a pair.
void ZozizoGamePlayScreen::tapCard(const ZozizoCard& card)
{
    if (!m_loaded || m_busy || m_boardDone || m_finished || m_loadingNext)
        return;
    if (m_matchedCards.contains(card.id) || m_selected.contains(card.id))
        return;
    m_selected.insert(card.id);
    refresh();
    if (m_selected.size() == 2)
        checkSelectedPair();
}

// Scores the two turned cards. They are gathered in board order, not tap order, so a and b do not
// tell which was turned first.
void ZozizoGamePlayScreen::checkSelectedPair()
{
    const ZozizoPuzzle& puzzle = m_loaded->puzzle;
    std::vector<const ZozizoCard*> chosen;
    for (const ZozizoCard& card : puzzle.cards)
        if (m_selected.contains(card.id))
            chosen.push_back(&card);
    if (chosen.size() != 2)
        return;
    const ZozizoCard& a = *chosen[0];
    const ZozizoCard& b = *chosen[1];
    const bool match = isMatchingPair(a, b);
    // Must be read before the two cards are added to m_seen below, or every miss would look like a
    // repeat.
    const bool seenBefore = m_seen.contains(a.id) || m_seen.contains(b.id);
    GameSession& session = *m_loaded->session;

    // A match yields one id and is recorded once; a miss yields two, and each vocabulary word
    // among them is recorded as wrong, even on a first look.
    QStringList pairIds{a.pairId};
    if (b.pairId != a.pairId)
        pairIds << b.pairId;
    for (const QString& pairId : pairIds) {
        const ZozizoPair* pair = puzzle.pairById(pairId);
        // The scoring hooks know vocabulary; the LXX pairs are practice of their own.
        if (pair && pair->kind == ZozizoPairKind::vocabulary)
            recordScopedTask(context(), session, match, pair->leftLanguage, pair->id, LanguageSkill::vocabulary,
                             pair->id);
    }

    m_busy = true;
    m_attempts += 1;
    m_seen.insert(a.id);
    m_seen.insert(b.id);
    if (match) {
        m_matchedCards.insert(a.id);
        m_matchedCards.insert(b.id);
        m_matchedPairs.insert(a.pairId);
        recordReviewEntry(puzzle, a.pairId, true);
        GameAnswer answer;
        answer.basePoints = m_mode == GamePlayMode::study ? 12 : 55;
        // m_attempts already includes this try, and misses count too. A match on the first try
        // gets 19, on the sixth 14, and from the twentieth on 0. The count starts again with each
        // board.
        answer.speedBonus = std::max(0, 20 - m_attempts);
        session.recordAnswer(true, answer);
    } else if (seenBefore) {
        // Only a miss with a card seen earlier costs points and enters the review. Two cards
        // turned for the first time pass without either, as the learner could not have known them.
        recordReviewEntry(puzzle, a.pairId, false);
        recordReviewEntry(puzzle, b.pairId, false);
        GameAnswer answer;
        answer.wrongPenalty = m_mode == GamePlayMode::study ? 2 : 12;
        session.recordAnswer(false, answer);
    }
    // Six pairs make twelve cards, so the match that brings the set to twelve is the final one.
    const bool finalMatch = match && size_t(m_matchedCards.size()) == puzzle.cards.size();
    refresh();
    const std::chrono::milliseconds delay = finalMatch ? std::chrono::milliseconds(0)
                                            : match    ? m_options.matchFeedback
                                                       : m_options.missFeedback;
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    QPointer<ZozizoGamePlayScreen> self(this);
    const std::shared_ptr<const ZozizoLoadResult> board = m_loaded;
    // The callback keeps the board it was started for and compares it with m_loaded, so a late
    // timer cannot act on a board installed since.
    m_feedbackTimer = gameFeedbackTimer(this, delay, [self, board, finalMatch] {
        if (self && self->mounted() && !self->m_finished && self->m_loaded == board)
            self->afterFeedback(finalMatch);
    });
}

// After the last match, study mode goes straight to the next leg and leaves m_busy set, which
// blocks taps until a board is installed or the load fails. Play mode waits for the Done button.
// After other pairs both cards leave the selection: matched ones stay face up, missed ones turn
// down.
void ZozizoGamePlayScreen::afterFeedback(bool finalMatch)
{
    if (finalMatch) {
        m_loaded->session->scoring().focusResponses().setCompleted(true);
        if (m_mode == GamePlayMode::study) {
            spawn(loadNextStudyLeg(this), "zozizo next study board");
            return;
        }
        m_busy = false;
        m_boardDone = true;
        refresh();
        return;
    }
    m_selected.clear();
    m_busy = false;
    refresh();
}

void ZozizoGamePlayScreen::continueAfterFinalMatch()
{
    if (!m_boardDone || m_finished || m_loadingNext)
        return;
    if (m_mode == GamePlayMode::play)
        finish();
    else
        spawn(loadNextStudyLeg(this), "zozizo next study board");
}

// Completes the current session, loads a board and swaps it in. The old board stays in m_loaded
// until then, so a failure leaves something to show and to retry from.
QCoro::Task<> ZozizoGamePlayScreen::loadNextStudyLeg(QPointer<ZozizoGamePlayScreen> self)
{
    if (!self || !self->m_loaded || self->m_loadingNext || self->m_finished)
        co_return;
    self->m_loadingNext = true;
    self->m_boardDone = false;
    self->refresh();
    // Holds the old board and its session through the awaits and past the swap of m_loaded.
    const std::shared_ptr<const ZozizoLoadResult> current = self->m_loaded;
    std::exception_ptr failure;
    try {
        co_await completeStudySession(self->context(), *current->session);
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        std::shared_ptr<const ZozizoLoadResult> next = co_await load(self);
        if (!self || !self->mounted() || self->m_finished)
            co_return;
        // The score is carried over before the board is installed, because installBoard ends in a
        // refresh that displays it.
        next->session->carryStudyScore(*current->session);
        self->installBoard(std::move(next));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->mounted())
        co_return;
    // The finished board stays on screen, all its cards face up, with a Retry.
    self->m_selected.clear();
    self->m_seen.clear();
    self->m_busy = false;
    self->m_boardDone = false;
    // Has to be cleared before Retry can work, as the leg returns at once while this is set. Retry
    // runs the leg from the top, completeStudySession included.
    self->m_loadingNext = false;
    self->refresh();
    showStudyContinuationFailure(self->context(), *current->session, failure, [self] {
        if (self)
            spawn(loadNextStudyLeg(self), "zozizo next study board");
    });
}

// Files one result per lexicon key. An existing entry is rewritten only when both the old and the
// new result are correct; it then takes the newer pair's text and detail but keeps its place in
// m_reviewOrder.
void ZozizoGamePlayScreen::recordReviewEntry(const ZozizoPuzzle& puzzle, const QString& pairId, bool correct)
{
    const ZozizoPair* pair = puzzle.pairById(pairId);
    if (!pair)
        return;
    const QString key = zozizoLexiconKey(*pair);
    if (key.isEmpty())
        return;
    if (const auto known = m_review.constFind(key); known != m_review.constEnd()) {
        // A word keeps its first result: a pair missed once and found later stays wrong.
        if (!(known->correct && correct))
            return;
    } else {
        m_reviewOrder << key;
    }
    GameReviewEntry entry;
    entry.label = pair->leftText;
    entry.answer = pair->rightText;
    entry.correct = correct;
    if (pair->kind == ZozizoPairKind::lxx)
        entry.detail = QStringLiteral("LXX equivalent");
    entry.lexiconKey = key;
    entry.deckCandidate = zozizoVocabCandidate(*pair, key);
    entry.language = pair->leftLanguage;
    m_review.insert(key, entry);
}

// Follows m_reviewOrder because QHash has no order of its own.
std::vector<GameReviewEntry> ZozizoGamePlayScreen::reviewEntries() const
{
    std::vector<GameReviewEntry> out;
    for (const QString& key : m_reviewOrder)
        out.push_back(m_review.value(key));
    return out;
}

// Ends the game once; m_finished is set first, so later calls return and pending loads and timers
// find it set.
void ZozizoGamePlayScreen::finish()
{
    if (m_finished || !m_loaded)
        return;
    m_finished = true;
    if (m_feedbackTimer)
        m_feedbackTimer->cancel();
    // Pairs of this board with no review entry yet are added as wrong, which matters when the game
    // ends early: with four of six found and no counted miss, the other two are added here. This
    // has to come before reviewEntries is read below.
    for (const ZozizoPair& pair : m_loaded->puzzle.pairs) {
        const QString key = zozizoLexiconKey(pair);
        if (!key.isEmpty() && !m_review.contains(key))
            recordReviewEntry(m_loaded->puzzle, pair.id, false);
    }
    GameOutroArgs args;
    args.metadata = m_metadata;
    args.result = m_loaded->session->finish();
    args.playEndSound = true;
    args.reviewEntries = reviewEntries();
    replaceGameRoute(this, makeGameOutroRoute(m_services, std::move(args)));
}

void registerZozizoGame(GameScreens& screens)
{
    screens.add(kGameId, [](const GameBuildArgs& args) -> QWidget* { return new ZozizoGamePlayScreen(args); });
}

QWidget* ZozizoGamePlayScreen::probePrompt() const
{
    if (!m_loaded || m_selected.size() != 1 || !m_grid)
        return nullptr;
    return m_grid->tile(*m_selected.begin());
}

// Gives the single turned card while the board accepts taps, else null. The pointer leads into the
// current puzzle, so it holds only as long as that board is loaded.
const ZozizoCard* ZozizoGamePlayScreen::probeTurnedCard() const
{
    if (!m_loaded || m_busy || m_boardDone || m_finished || m_loadingNext || m_selected.size() != 1)
        return nullptr;
    for (const ZozizoCard& card : m_loaded->puzzle.cards)
        if (m_selected.contains(card.id))
            return &card;
    return nullptr;
}

// Offers each card that is neither matched nor turned, with only the partner marked right. With
// twelve cards, four matched and one turned, that makes seven choices.
std::vector<GameProbeChoice> ZozizoGamePlayScreen::probeChoices() const
{
    // A miss counts only once a card of it has been seen: a turned card seen before asks.
    std::vector<GameProbeChoice> out;
    const ZozizoCard* turned = probeTurnedCard();
    if (!turned || !m_seen.contains(turned->id) || !m_grid)
        return out;
    for (const ZozizoCard& card : m_loaded->puzzle.cards) {
        if (card.id == turned->id || m_matchedCards.contains(card.id))
            continue;
        // isVisibleTo asks whether the tile would show if this screen were shown, so a hidden
        // window does not empty the list.
        if (ZozizoCardTile* tile = m_grid->tile(card.id); tile && tile->isVisibleTo(this))
            out.push_back({tile, card.text, isMatchingPair(*turned, card), {}});
    }
    return out;
}

// Makes one tap towards a state where probeChoices has something to ask. On a fresh board the
// first call turns a card and the second a non-partner, a miss without penalty; after the feedback
// the third turns a card now seen. From there it returns false, as the choice is open.
bool ZozizoGamePlayScreen::probeBeginPlay()
{
    if (!m_loaded || m_busy || m_boardDone || m_finished || m_loadingNext)
        return false;
    const auto open = [this](const ZozizoCard& card) { return !m_matchedCards.contains(card.id) && !m_selected.contains(card.id); };
    const std::vector<ZozizoCard>& cards = m_loaded->puzzle.cards;
    if (m_selected.isEmpty()) {
        // A card seen before, else a first look at any.
        for (const ZozizoCard& card : cards)
            if (open(card) && m_seen.contains(card.id)) {
                tapCard(card);
                return true;
            }
        for (const ZozizoCard& card : cards)
            if (open(card)) {
                tapCard(card);
                return true;
            }
        return false;
    }
    // A first look at a card turns a second one that does not match it.
    const ZozizoCard* turned = probeTurnedCard();
    if (!turned || m_seen.contains(turned->id))
        return false;
    // Returns false below if the partner is the only card left to turn.
    for (const ZozizoCard& card : cards)
        if (open(card) && !isMatchingPair(*turned, card)) {
            tapCard(card);
            return true;
        }
    return false;
}

// A finished board goes on as the Done button would; any other ends the game here, with the open
// pairs reviewed as wrong. The result tells whether the whole game is over, not just the board.
bool ZozizoGamePlayScreen::probeEndLeg()
{
    if (m_boardDone)
        continueAfterFinalMatch();
    else
        finish();
    return m_finished;
}

} // namespace zyv

#include "moc_zozizo_game_play_screen.cpp"
