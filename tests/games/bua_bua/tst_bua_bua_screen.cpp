// The BUA-BUA screen on the application's own services, over fixture pools, with its clocks
// ticked by the test: points, the tap rules, review entries, leg changes and the study restart.
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/pausable_game_play_route.h"
#include "features/play/models/game_session.h"
#include "games/bua_bua/bua_bua_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"
#include "ui/snack_bar.h"

#include <QAbstractButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_bua_bua_screen {

namespace {

const QString kGame = QStringLiteral("bua-bua");

// One number gives both the id and the detail, so 68 becomes "H68" and "Gen 1:68"; the detail is
// only filler and need not be a real verse. Every word has the same frequency, so narrowing in
// these tests comes from PoolScript and not from this value.
StudyScopePoolItem word(int n, const QString& lemma, const QString& gloss)
{
    StudyScopePoolItem i;
    i.id = QStringLiteral("H%1").arg(n);
    i.prompt = lemma;
    i.answer = gloss;
    i.detail = QStringLiteral("Gen 1:%1").arg(n);
    i.frequency = 60;
    return i;
}

// Eight different words, enough for a study leg of six with two left over, which
// studyLegsAndRestart() relies on.
std::vector<StudyScopePoolItem> eightWords()
{
    return {word(1004, "בַּיִת", "house"), word(4325, "מַיִם", "water"), word(3899, "לֶחֶם", "bread"),
            word(4428, "מֶלֶךְ", "king"),  word(68, "אֶבֶן", "stone"),   word(5104, "נָהָר", "river"),
            word(2719, "חֶרֶב", "sword"),  word(2091, "זָהָב", "gold")};
}

// What the fixture pool gives: the words, or a failure the test asks for.
struct PoolScript {
    std::vector<StudyScopePoolItem> items = eightWords();
    int calls = 0;
    bool failing = false;
    int staleThrows = 0;   // the next draws that find the score context moved
    // Scopes narrowed by frequency get only this many words.
    std::optional<size_t> narrowedSize;
};

// The script and the scope are taken by value because a coroutine keeps its by-value parameters
// until it ends, while a reference could dangle if it were suspended. What it throws is held in
// the task and reaches the code that awaits it.
QCoro::Task<StudyScopePoolResult> scriptedPool(std::shared_ptr<PoolScript> script, StudyScope scope)
{
    ++script->calls;
    if (script->failing)
        throw UserFacingError(QStringLiteral("The word list could not be read."));
    // Each draw uses up one throw, so the count says how many draws in a row fail, and a test can
    // wait for zero to know they have all happened.
    if (script->staleThrows > 0) {
        --script->staleThrows;
        throw StaleScoreSnapshot();
    }
    StudyScopePoolResult pool;
    pool.items = script->items;
    // Either bound is enough to count as narrowed. A draw without bounds still gets the whole
    // list, which lets a fallback succeed after a narrowed draw came up short.
    if (script->narrowedSize && (scope.minFrequency || scope.maxFrequency))
        pool.items.resize(std::min(pool.items.size(), *script->narrowedSize));
    pool.minimumItems = 1;
    co_return pool;
}

QCoro::Task<std::vector<LexiconEntry>> noLxx(StudyScope)
{
    co_return std::vector<LexiconEntry>{};
}

// Drives one BUA-BUA page for a test. Options and script are set first, then open() builds the
// page, and after that the helpers tap bubbles and wait for the feedback to end. The lambdas
// capture this object, so it must stay where it was built and must not be copied or moved.
struct Bua {
    GamePageHarness h;
    std::shared_ptr<PoolScript> script = std::make_shared<PoolScript>();
    BuaBuaScreenOptions options;
    int64_t boardUs = 0;
    bool realPools = false;   // the pool builder's own draws from the corpus
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    BuaBuaGamePlayScreen* s = nullptr;

    Bua()
    {
        // With the clock stopped, game seconds pass only through tickClock(), so the scores and
        // times do not depend on how fast the test runs.
        options.clockRuns = false;
        // Feedback blocks taps, so it is cut to a millisecond; tests that look at the board during
        // the feedback set a longer one.
        options.matchFeedback = std::chrono::milliseconds(1);
        options.mismatchFeedback = std::chrono::milliseconds(1);
        options.seed = 11;
        // The board takes its time from boardUs, in microseconds, so it stands still until a test
        // moves that value on.
        options.boardClock = [this] { return boardUs; };
    }

    // Waits for either a loaded puzzle or a load error, so a failed load returns false at once
    // instead of using up the 30 seconds. The game widget is looked up anew on each poll because
    // it may not exist yet when the page opens.
    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        if (!realPools) {
            options.pool = [script = script](StudyScope scope) { return scriptedPool(script, std::move(scope)); };
            options.lxx = noLxx;
        }
        // The override has to be in place before h.open(), which builds the game from it. Options
        // changed after that may come too late for the screen.
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* { return new BuaBuaGamePlayScreen(args, options); });
        page = h.open(kGame, mode);
        return page && waitUntil([&] {
            s = qobject_cast<BuaBuaGamePlayScreen*>(page->game());
            return s && (s->loaded() || s->loadError());
        }, std::chrono::seconds(30)) && s->loaded();
    }
    const BuaBuaPuzzle& puzzle() const { return s->loaded()->puzzle; }
    // A bubble of the pair and side that is neither popped nor selected.
    const BuaBuaBubble* bubble(const QString& pairId, BuaBuaBubbleSide side) const
    {
        // Returns the first free copy, since a pair can have several bubbles on each side. The
        // result is null when all copies are popped or selected, and tap() needs a real bubble, so
        // callers must know a copy is left.
        for (const BuaBuaBubble& b : puzzle().bubbles())
            if (b.pairId == pairId && b.side == side && !s->poppedBubbleIds().contains(b.id)
                && !s->selectedBubbleIds().contains(b.id))
                return &b;
        return nullptr;
    }
    QString pairAt(int index) const { return puzzle().pairs().at(size_t(index)).id; }
    // A play leg repeats its words to reach forty pairs, so two positions in the list can hold the
    // same id. Searching for a different id makes sure a mismatch is one. The result is empty when
    // the leg has only one word.
    QString otherPair(const QString& pairId) const
    {
        for (const BuaBuaPair& p : puzzle().pairs())
            if (p.id != pairId)
                return p.id;
        return {};
    }
    void tap(const BuaBuaBubble* b) { s->tapBubble(*b, {}); }
    // Taps are ignored while feedback runs, so every helper that completes a pair waits here
    // before the next tap.
    bool settled() { return waitUntil([&] { return !s->feedbackActive(); }); }
    bool match(const QString& pairId)
    {
        tap(bubble(pairId, BuaBuaBubbleSide::answer));
        tap(bubble(pairId, BuaBuaBubbleSide::prompt));
        return settled();
    }
    // Needs two different pair ids; with the same id twice the taps would form a match.
    bool mismatch(const QString& a, const QString& b)
    {
        tap(bubble(a, BuaBuaBubbleSide::prompt));
        tap(bubble(b, BuaBuaBubbleSide::answer));
        return settled();
    }
    // Every pair of the leg matched, copy by copy.
    bool clearLeg()
    {
        // The address of the loaded result identifies the leg: a new leg is a new result. The next
        // one loads asynchronously after the last match, hence the wait of up to 20 seconds.
        const BuaBuaLoadResult* leg = s->loaded();
        for (const BuaBuaPair& p : leg->puzzle.pairs())
            if (!match(p.id))
                return false;
        return waitUntil([&] { return s->loaded() != leg; }, std::chrono::seconds(20));
    }
    // This is the score shown to the learner, which carries on when a study session restarts,
    // while the session's own score() begins again at zero.
    int64_t score() const { return s->session()->displayScore(); }
    // For queries that always give one row with a number first, such as COUNT(*), since the row is
    // read without a check.
    int64_t count(const QString& sql)
    {
        return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
    }
};

GameSession::Answer right(int64_t base, int64_t bonus)
{
    GameSession::Answer a;
    a.basePoints = base;
    a.speedBonus = bonus;
    return a;
}

// The penalty is given as a positive number and the session subtracts it, so wrong(10) takes 10
// points away.
GameSession::Answer wrong(int64_t penalty)
{
    GameSession::Answer a;
    a.wrongPenalty = penalty;
    return a;
}

// Replays the answers in order through a fresh GameSession, so any scoring rule the session
// applies beyond the plain sum is in the expected value too.
int64_t expected(const std::vector<std::pair<bool, GameSession::Answer>>& answers)
{
    GameSession ref(*GameCatalog::byId(kGame), PracticeOrigin::focusOrigin());
    for (const auto& [correct, answer] : answers)
        ref.recordAnswer(correct, answer);
    return ref.score();
}

} // namespace

class TestBuaBuaScreen : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so without the corpus every test is skipped rather than failed.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void playPoints()
    {
        Bua b;
        QVERIFY(b.open());
        QCOMPARE(int(b.puzzle().pairs().size()), BuaBuaGamePlayScreen::kPlayCopies);
        QCOMPARE(b.s->statusBar()->values().timer, QStringLiteral("4:00 P0"));
        QCOMPARE(b.s->statusBar()->values().progress, QStringLiteral("0/40"));
        const QString first = b.pairAt(0);
        // A gloss then its word: 50 + (24 − 1 − 0).
        QVERIFY(b.match(first));
        QCOMPARE(b.score(), int64_t(73));
        QCOMPARE(b.s->statusBar()->values().progress, QStringLiteral("1/40"));

        const QString other = b.otherPair(first);
        QVERIFY(b.mismatch(first, other));
        QVERIFY(b.mismatch(other, first));
        // Two mismatches take the pressure from 0 to 4, so each one adds 2, and each costs 10
        // points.
        QCOMPARE(b.s->pressure(), 4);
        QCOMPARE(b.score(), int64_t(73 - 20));
        b.s->tickClock();
        QCOMPARE(b.s->statusBar()->values().timer, QStringLiteral("3:59 P4"));
        // The third check with a pressure of 4: 50 + (24 − 3 − 4) = 67.
        QVERIFY(b.match(first));
        // The fourth check with a pressure of 4: 50 + (24 − 4 − 4).
        QCOMPARE(b.score(), expected({{true, right(50, 23)}, {false, wrong(10)}, {false, wrong(10)}, {true, right(50, 16)}}));
    }

    void studyPoints()
    {
        Bua b;
        QVERIFY(b.open(GamePlayMode::study));
        QCOMPARE(int(b.puzzle().pairs().size()), BuaBuaGamePlayScreen::kStudyCopies);
        QCOMPARE(b.s->studyLabel()->text(), BuaBuaGamePlayScreen::kStudyLabel);
        QVERIFY(b.match(b.pairAt(0)));
        // Study gives a base of 12 instead of 50, with the same first-check bonus of 24 − 1 − 0 =
        // 23, so 35 in all.
        QCOMPARE(b.score(), int64_t(12 + 23));
        b.s->tickClock();
        b.s->tickClock();
        // Every study second adds a point, so two ticks lift 35 to 37.
        QCOMPARE(b.score(), int64_t(12 + 23 + 2));
        QCOMPARE(b.s->studyElapsedSeconds(), 2);
        QVERIFY(b.mismatch(b.pairAt(1), b.pairAt(2)));
        // A miss costs 2 in study, not 10, which brings 37 back to 35.
        QCOMPARE(b.score(), int64_t(12 + 23 + 2 - 2));
    }

    void tapRules()
    {
        Bua b;
        // Long enough for the checks made during the feedback to run well inside it.
        b.options.mismatchFeedback = std::chrono::milliseconds(400);
        QVERIFY(b.open());
        const QString a = b.pairAt(0);
        const QString c = b.otherPair(a);
        const BuaBuaBubble* prompt = b.bubble(a, BuaBuaBubbleSide::prompt);
        b.tap(prompt);
        b.tap(prompt);   // already selected: nothing
        // The second tap neither clears the selection nor pairs the bubble with itself, so no
        // attempt is counted.
        QCOMPARE(b.s->selectedBubbleIds(), QSet<QString>{prompt->id});
        QCOMPARE(b.s->attempts(), 0);
        // Two prompts of different pairs: a mismatch; both grow.
        const BuaBuaBubble* otherPrompt = b.bubble(c, BuaBuaBubbleSide::prompt);
        b.tap(otherPrompt);
        QVERIFY(b.s->feedbackActive());
        QCOMPARE(b.s->expansions().value(prompt->id), 1);
        QCOMPARE(b.s->expansions().value(otherPrompt->id), 1);
        // During the feedback every tap is ignored.
        b.tap(b.bubble(a, BuaBuaBubbleSide::answer));
        // Still the two mismatched prompts: the tap on the gloss was dropped, not queued for
        // later.
        QCOMPARE(b.s->selectedBubbleIds().size(), 2);
        QVERIFY(b.settled());
        QVERIFY(b.s->selectedBubbleIds().isEmpty());
        QCOMPARE(b.s->attempts(), 1);
        // A popped bubble takes no tap.
        const BuaBuaBubble* answer = b.bubble(a, BuaBuaBubbleSide::answer);
        // Looked up again now that the mismatch has cleared the selection, so this may be the same
        // bubble as the first prompt.
        const BuaBuaBubble* prompt2 = b.bubble(a, BuaBuaBubbleSide::prompt);
        b.tap(answer);
        b.tap(prompt2);
        QVERIFY(b.settled());
        // The pointer was taken before the match popped this bubble; bubble() would no longer
        // return it.
        b.tap(answer);
        QVERIFY(b.s->selectedBubbleIds().isEmpty());
    }

    // A pause holds the board's clock, the countdown and the pair feedback; the resumed board
    // goes on from where it stood instead of releasing two minutes of bubbles at once.
    void aPauseHoldsTheBoard()
    {
        Bua b;
        b.options.mismatchFeedback = std::chrono::milliseconds(50);
        QVERIFY(b.open());
        b.boardUs = 5'000'000;
        // The board reads its clock only when it draws a frame, so the test waits for it to catch
        // up with the five seconds.
        QVERIFY(waitUntil([&] { return b.s->board()->boardMicroseconds() >= 5'000'000; }));
        const int64_t before = b.s->board()->boardMicroseconds();
        const size_t shown = b.s->board()->lastFrame().visible.size();
        b.tap(b.bubble(b.pairAt(0), BuaBuaBubbleSide::prompt));
        b.tap(b.bubble(b.otherPair(b.pairAt(0)), BuaBuaBubbleSide::answer));
        // Nothing waits between the second tap and the pause, so the 50 ms feedback is still
        // running when the pause begins.
        b.page->pauseRoute()->pause();
        QVERIFY(b.s->feedbackActive());
        b.boardUs += 120'000'000;
        // Six times the length of the feedback, so a feedback timer that ignored the pause would
        // have ended by now.
        QTest::qWait(300);
        QCOMPARE(b.s->board()->boardMicroseconds(), before);
        QVERIFY(b.s->feedbackActive());
        // A tick during the pause must not count: the full time is still left afterwards.
        b.s->tickClock();
        QCOMPARE(b.s->remainingSeconds(), BuaBuaGamePlayScreen::kClockSeconds);
        b.page->pauseRoute()->resume();
        b.boardUs += 16'000;
        QVERIFY(waitUntil([&] { return b.s->board()->boardMicroseconds() > before; }));
        // The clock has moved 120 seconds and 16 ms since the pause began, but only the 16 ms
        // after resuming may reach the board.
        QVERIFY(b.s->board()->boardMicroseconds() <= before + 16'000);
        QVERIFY(b.s->board()->lastFrame().visible.size() <= shown + 1);
        QVERIFY(b.settled());
    }

    // The first result of a pair decides its review entry. One pair is missed and then matched and
    // stays wrong; the other is matched and then used in a mismatch and stays right.
    void reviewEntries()
    {
        Bua b;
        QVERIFY(b.open());
        const QString missedFirst = b.pairAt(0);
        QString matchedFirst;
        for (const BuaBuaPair& p : b.puzzle().pairs())
            if (p.id != missedFirst) {
                matchedFirst = p.id;
                break;
            }
        QVERIFY(b.match(matchedFirst));
        QVERIFY(b.mismatch(missedFirst, matchedFirst));
        QVERIFY(b.match(missedFirst));
        // A pair revealed on the board and never popped is missed at the end.
        b.boardUs = 9'000'000;
        // Three seen pairs are the two already played and at least one that was never popped,
        // which the last checks need.
        QVERIFY(waitUntil([&] { return b.s->seenPairIds().size() >= 3; }));
        QSet<QString> seen = b.s->seenPairIds();
        // Ticking through the whole countdown ends the round, and only then are the pairs left on
        // the board judged.
        for (int i = 0; i < BuaBuaGamePlayScreen::kClockSeconds; ++i)
            b.s->tickClock();
        QVERIFY(b.s->finished());
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(b.h.top())) != nullptr; }));
        QHash<QString, bool> verdicts;
        for (const GameReviewEntry& e : outro->args().reviewEntries)
            verdicts.insert(*e.lexiconKey, e.correct);
        QCOMPARE(verdicts.value(missedFirst), false);
        QCOMPARE(verdicts.value(matchedFirst), true);
        seen.remove(missedFirst);
        seen.remove(matchedFirst);
        QVERIFY(!seen.isEmpty());
        // The default of true makes a pair without any entry fail this check instead of passing as
        // missed.
        for (const QString& id : seen)
            QCOMPARE(verdicts.value(id, true), false);
        // The hash keeps one verdict per key, so equal sizes prove that no pair was entered twice.
        QCOMPARE(outro->args().reviewEntries.size(), size_t(verdicts.size()));
        const GameReviewEntry& any = outro->args().reviewEntries.front();
        QVERIFY(any.deckCandidate);
        QCOMPARE(any.deckCandidate->source, VocabDeckCandidateSource::game);
    }

    void playLegsAndTheFailedLeg()
    {
        Bua b;
        // Three words still fill a leg of forty pairs, because the words are repeated.
        b.script->items.resize(3);
        QVERIFY(b.open());
        const QString session = b.s->session()->sessionId();
        QVERIFY(b.clearLeg());
        QCOMPARE(b.s->session()->sessionId(), session);   // a leg never changes the session
        QVERIFY(b.s->poppedBubbleIds().isEmpty());
        QCOMPARE(b.s->attempts(), 0);
        QCOMPARE(b.s->lastBuildStage(), QStringLiteral("initial"));
        const int64_t score = b.score();
        // Forty matches bring at least 50 points each, so 2000 is the floor, and the speed bonuses
        // must lift the score above it. The score carries over to the new leg although attempts
        // and popped bubbles start afresh.
        QVERIFY(score > 40 * 50);

        // The next leg cannot be read: the learner is told, the clock goes on, Retry loads it.
        b.script->failing = true;
        const BuaBuaLoadResult* second = b.s->loaded();
        // clearLeg() cannot be used here: it waits for a new leg, and this time none arrives.
        for (const BuaBuaPair& p : second->puzzle.pairs())
            QVERIFY(b.match(p.id));
        SnackBarHost* host = SnackBarHost::of(b.s);
        QVERIFY(host);
        QVERIFY(waitUntil([&] { return host->actionLabel() == QStringLiteral("Retry"); }));
        QVERIFY(host->currentText().contains(QStringLiteral("The word list could not be read.")));
        // The failed load leaves the cleared leg in place, so the screen still has a puzzle while
        // it offers Retry.
        QCOMPARE(b.s->loaded(), second);
        b.s->tickClock();
        QCOMPARE(b.s->remainingSeconds(), BuaBuaGamePlayScreen::kClockSeconds - 1);
        b.script->failing = false;
        QAbstractButton* retry = nullptr;
        // The button text may hold an ampersand that marks a keyboard shortcut, so it is removed
        // before comparing.
        for (QAbstractButton* button : host->findChildren<QAbstractButton*>())
            if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Retry"))
                retry = button;
        QVERIFY(retry);
        retry->click();
        QVERIFY(waitUntil([&] { return b.s->loaded() != second; }, std::chrono::seconds(20)));
        QCOMPARE(b.s->session()->sessionId(), session);
    }

    // A leg change that meets a stale score snapshot tries once more; a second one drops the change
    // without a word and leaves the cleared leg.
    void aStaleLegChangeIsRetriedOnce()
    {
        Bua b;
        b.script->items.resize(3);
        QVERIFY(b.open());
        const QString session = b.s->session()->sessionId();
        // The first draw for the next leg throws and the retry succeeds, so the leg changes as
        // usual and the session stays.
        b.script->staleThrows = 1;
        QVERIFY(b.clearLeg());
        QCOMPARE(b.script->staleThrows, 0);
        QCOMPARE(b.s->session()->sessionId(), session);

        // Now the first draw and its single retry both throw, which uses up the count and leaves
        // nothing for a third try.
        b.script->staleThrows = 2;
        const BuaBuaLoadResult* second = b.s->loaded();
        for (const BuaBuaPair& p : second->puzzle.pairs())
            QVERIFY(b.match(p.id));
        QVERIFY(waitUntil([&] { return b.script->staleThrows == 0 && !b.s->feedbackActive(); }));
        // Gives a late leg change or a message time to appear before the checks that neither did.
        QTest::qWait(50);
        QCOMPARE(b.s->loaded(), second);
        QVERIFY(b.s->selectedBubbleIds().isEmpty());
        QVERIFY(!b.s->finished());
        SnackBarHost* host = SnackBarHost::of(b.s);
        // The snack bar host may not exist at all if nothing was ever shown, and that is just as
        // good as an empty one.
        QVERIFY(!host || host->actionLabel().isEmpty());
    }

    void studyLegsAndRestart()
    {
        Bua b;
        QVERIFY(b.open(GamePlayMode::study));
        QCOMPARE(b.s->lastBuildStage(), QStringLiteral("initial"));
        QVERIFY(b.clearLeg());
        // Six of eight words matched: two are left, so the whole pool plays again.
        QCOMPARE(b.s->lastBuildStage(), QStringLiteral("exhausted-study-reset"));
        QVERIFY(b.s->matchedPairIds().isEmpty());

        const QString session = b.s->session()->sessionId();
        // Counted beforehand, so the later check asks for exactly one new row whatever the table
        // held already.
        const int64_t saved = b.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'bua-bua'");
        // A full clock of ticks closes a study session, but the game goes on: the score is saved
        // and a new session starts, both asynchronously, so each has its own wait below.
        for (int i = 0; i < BuaBuaGamePlayScreen::kClockSeconds; ++i)
            b.s->tickClock();
        const int64_t before = b.score();
        QVERIFY(waitUntil([&] { return b.s->session()->sessionId() != session && !b.s->legLoading(); },
                          std::chrono::seconds(20)));
        QVERIFY(waitUntil([&] {
            return b.count("SELECT COUNT(*) FROM game_scores WHERE game_id = 'bua-bua'") == saved + 1;
        }, std::chrono::seconds(20)));
        // The new session carries the score; the shown study time goes on.
        QCOMPARE(b.score(), before);
        // The session's own score starts at zero while the displayed score keeps the earlier
        // points, so the next saved score does not count them twice.
        QCOMPARE(b.s->session()->score(), int64_t(0));
        QCOMPARE(b.s->sessionClockSeconds(), 0);
        b.s->tickClock();
        QCOMPARE(b.score(), before + 1);
        // Two clocks run side by side: the session clock went back to 0, while the study time
        // shown counts on past the restart.
        QCOMPARE(b.s->studyElapsedSeconds(), BuaBuaGamePlayScreen::kClockSeconds + 1);
    }

    // A deck leg plays only the cards its planner picks for the leg: three to six of them.
    void aDeckLegPlaysItsPlannedCards()
    {
        Bua b;
        // The cards must come from the real pool builder, since the scripted pool ignores which
        // deck is chosen.
        b.realPools = true;
        const QStringList keys{"H430", "H1961", "H776", "H3605", "H559", "H4325", "H3117", "H8064", "H7200", "H5414"};
        b.h.studyDeck(QStringLiteral("Genesis 1"), keys);
        QVERIFY(b.open(GamePlayMode::study));
        QSet<QString> played;
        for (const BuaBuaPair& pair : b.puzzle().pairs()) {
            // Pair ids are reduced to the card they belong to, so several pairs of one card count
            // once towards the three to six.
            const QString card = StudyScopePoolResult::lexicalIdentity(pair.id);
            QVERIFY2(keys.contains(card), qPrintable(pair.id));
            QCOMPARE(pair.source.startsWith(QLatin1String("lxx")), false);
            played.insert(card);
        }
        QVERIFY2(played.size() >= 3 && played.size() <= BuaBuaGamePlayScreen::kDeckLegSize,
                 qPrintable(QString::number(played.size())));
        runTask(b.h.scopes().reset());
    }

    void difficultyFallback()
    {
        Bua b;
        StudyScope scope = b.h.scopes().scope();
        // Lexical scopes draw their targets from the learner's scores and are never narrowed.
        scope.difficulty = StudyDifficulty::easy;
        scope.formSource = StudyFormSource::context;
        scope.source = StudyScopeSource::focus;
        runTask(b.h.scopes().update(scope));
        // The easy scope asks the pool for a frequency range and gets two words, too few for a
        // leg. The draw without the range gives all eight, and the build stage names that
        // fallback.
        b.script->narrowedSize = 2;
        QVERIFY(b.open());
        QCOMPARE(b.s->lastBuildStage(), QStringLiteral("difficulty-frequency-fallback"));
        // Only the frequency range is dropped; the leg still reports the difficulty it was opened
        // with.
        QCOMPARE(b.s->loaded()->difficulty, 1);
    }
};

ZYV_TEST_MAIN(TestBuaBuaScreen)
} // namespace tst_bua_bua_screen
#include "tst_bua_bua_screen.moc"
