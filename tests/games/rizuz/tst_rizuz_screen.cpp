// The colour-word game on the application's own services, over a fixed pool of colour words, with
// its clock, hint and advance shortened and a clock of the test's own for the speed bonus.
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "games/rizuz/rizuz_game_play_screen.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QCoroTimer>
#include <QTest>

#include <deque>

using namespace zyv;
using namespace zyv::test;

namespace tst_rizuz_screen {

namespace {

// The same id serves the row override, the page opened in open() and the catalogue lookup in
// expectedScore(). The score query near the end spells it out again as text, so a change of id has
// to reach both.
const QString kGame = QStringLiteral("rizuz");

// The bare key becomes the item's id, while a round's id is `lexicon-` plus that key, as
// aWordMetThreeTimesIsPartiallyCorrect() relies on.
StudyScopePoolItem colourItem(const QString& key, const QString& lemma, const QString& gloss)
{
    StudyScopePoolItem i;
    i.id = key;
    i.language = BiblicalLanguage::hebrew;
    i.prompt = lemma;
    i.answer = gloss;
    i.frequency = 20;
    return i;
}

// Colour entries as the corpus holds them.
std::vector<StudyScopePoolItem> sixColours()
{
    return {colourItem("H122A", "אָדֹם", "red"),       colourItem("H8504", "תְּכֵ֫לֶת", "blue"),
            colourItem("H3836", "לָבָן", "white"),     colourItem("H3418", "יֶ֫רֶק", "green"),
            colourItem("H7838", "שָׁחֹר", "black"),    colourItem("H713", "אַרְגָּמָן", "purple")};
}

// The items come by value because a coroutine keeps its parameters in its own frame. A reference
// could dangle if the task were suspended after the caller had returned.
QCoro::Task<StudyScopePoolResult> fixturePool(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult pool;
    pool.items = std::move(items);
    co_return pool;
}

// Shared between the test, which sets it, and the suspended capture, which polls it. Each side
// holds its own shared_ptr, so neither depends on the other's lifetime.
struct Gate {
    bool done = false;
};

// Looks at the flag every 5 ms and returns to the event loop in between, so the screen's timers go
// on running while a capture is held. A gate that is already open is passed without any wait.
QCoro::Task<> waitGate(std::shared_ptr<Gate> gate)
{
    while (!gate->done)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

// One game on its own harness. Set `items`, `options` and `holdCaptures` first and call open()
// afterwards, since open() is what hands them over. The lambdas capture `this`, so the object must
// stay where it was built.
struct Rizuz {
    GamePageHarness h;
    int64_t nowMs = 1000;
    std::vector<StudyScopePoolItem> items = sixColours();
    RizuzScreenOptions options;
    std::deque<std::shared_ptr<Gate>> gates;   // set: captures wait for the test
    // Read once, in open(). Clearing it later does not remove the capture hook already installed,
    // and later captures still get a gate.
    bool holdCaptures = false;
    std::optional<ScopedGameScreenOverride> row;
    GamePlayScreen* page = nullptr;
    RizuzGamePlayScreen* s = nullptr;

    Rizuz()
    {
        // Reads nowMs at each call, so time for the speed bonus stands still until a test moves
        // it. The round clock, the hint and the advance run on real time instead.
        options.clock = [this] { return std::chrono::milliseconds(nowMs); };
        options.seed = 11;
    }

    // The pool, the capture hook and the row override must be in place before h.open(), because
    // the row's factory builds the screen with `options` as they are then. Gives false when there
    // is no page or when the rounds have not loaded within 30 seconds.
    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        // Copies the items into the lambda, and again at each call, so the pool can be asked for
        // more than once and always gives the same words.
        options.pool = [items = items](StudyScope) { return fixturePool(items); };
        if (holdCaptures) {
            options.capture = [this](const GameHookContext& c, GameSession& session, const ScoringPromptReport& p,
                                     ScoringPromptOptions o) -> std::optional<QCoro::Task<>> {
                // The real capture is called at once, while the references passed to the hook are
                // valid. The task handed back finishes only after the gate has opened and that
                // capture, if there is one, is done.
                auto stored = captureScoringV2(c, session, p, std::move(o));
                auto gate = std::make_shared<Gate>();
                gates.push_back(gate);
                // The coroutine lambda has no captures and takes what it needs as parameters.
                // Captures would live in the lambda object, a temporary that is gone once this
                // statement ends, while parameters move into the coroutine's frame.
                return [](std::shared_ptr<Gate> gate, std::optional<QCoro::Task<>> stored) -> QCoro::Task<> {
                    co_await waitGate(gate);
                    if (stored)
                        co_await std::move(*stored);
                }(gate, std::move(stored));
            };
        }
        row.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* { return new RizuzGamePlayScreen(args, options); });
        page = h.open(kGame, mode);
        if (!page)
            return false;
        // Asks the page for its game again on each try, as the cast gives null until the screen is
        // there. `s` is usable only after open() has returned true.
        return waitUntil([&] {
            s = qobject_cast<RizuzGamePlayScreen*>(page->game());
            return s && s->controller().loaded();
        }, std::chrono::seconds(30));
    }
    RoundGameController& c() const { return s->controller(); }
    QString right() const { return s->round()->correctAnswer(); }
    QString wrong() const { return right() == RizuzRound::kYes ? RizuzRound::kNo : RizuzRound::kYes; }
    // Both conditions count: nothing is being saved before an answer either, so the first alone
    // could hold too early.
    bool settled() { return waitUntil([&] { return !c().savingAnswer() && c().roundResolved(); }); }
    // Notes the position before answering and then waits for any of three changes. The index alone
    // is not enough: a new leg or set also starts at 0, so going from round 0 to a new round 0
    // shows only in the session id or the loaded set.
    bool answerAndMoveOn(const QString& choice)
    {
        const int index = c().roundIndex();
        const auto* leg = c().loaded();
        const QString session = c().session()->sessionId();
        s->answer(choice);
        return settled() && waitUntil([&] {
            return c().roundIndex() != index || c().session()->sessionId() != session || c().loaded() != leg;
        });
    }
    int64_t score() const { return c().session()->displayScore(); }
};

// Plays the same answers, in order, through a fresh GameSession. A test therefore states the base,
// bonus or penalty of each answer and leaves it to the session to combine them.
int64_t expectedScore(const std::vector<std::pair<bool, GameSession::Answer>>& answers)
{
    GameSession ref(*GameCatalog::byId(kGame), PracticeOrigin::focusOrigin());
    for (const auto& [correct, answer] : answers)
        ref.recordAnswer(correct, answer);
    return ref.score();
}

GameSession::Answer rightAnswer(int64_t base, int64_t bonus)
{
    GameSession::Answer a;
    a.basePoints = base;
    a.speedBonus = bonus;
    return a;
}

GameSession::Answer wrongAnswer(int64_t penalty)
{
    GameSession::Answer a;
    a.wrongPenalty = penalty;
    return a;
}

} // namespace

class TestRizuzScreen : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function, so without the corpus each one is reported as
    // skipped and not as failed.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aQuickRightAnswerThenAWrongOne()
    {
        Rizuz r;
        QVERIFY(r.open());
        QCOMPARE(r.c().roundCount(), RizuzRoundSet::kRoundsPerLeg);
        QCOMPARE(r.s->frame().statusBar()->values().timer, QStringLiteral("2:00"));
        QCOMPARE(r.s->frame().statusBar()->values().progress, QStringLiteral("1/240"));
        // 2500 ms is 12.5 steps of 200 ms; the half step is dropped, and 30 less 12 leaves a bonus
        // of 18.
        r.nowMs += 2500;
        r.s->answer(r.right());
        QVERIFY(r.settled());
        // Base 60 and 30 − ⌊2500 ÷ 200⌋.
        QCOMPARE(r.score(), expectedScore({{true, rightAnswer(60, 18)}}));
        // A settled round stays on screen until the advance delay has passed, so this check has to
        // come before the wait for round 1.
        QCOMPARE(r.c().roundIndex(), 0);
        QVERIFY(waitUntil([&] { return r.c().roundIndex() == 1; }));

        // Both are read before answering, because right() and wrong() follow the current round and
        // would speak of the next one after the advance.
        const QString right = r.right();
        const QString wrong = r.wrong();
        r.s->answer(wrong);
        QVERIFY(r.settled());
        // One answer settles the round: the right one is shown, the wrong one marked.
        QCOMPARE(r.c().resolvedAnswer(), right);
        QCOMPARE(r.c().wrongAnswers(), QStringList{wrong});
        QVERIFY(!r.s->frame().choiceButton(right)->isEnabled());
        QCOMPARE(r.score(), expectedScore({{true, rightAnswer(60, 18)}, {false, wrongAnswer(25)}}));
        QVERIFY(waitUntil([&] { return r.c().roundIndex() == 2; }));
        // Both answers went to the evidence store.
        QCOMPARE(r.c().session()->scoring().captureOrder().size(), size_t(2));
    }

    void theHintComesAfterItsDelayAndMarksThePrompt()
    {
        Rizuz r;
        // Delays with room for a slow machine between a round's start and the checks below.
        r.options.hintDelay = std::chrono::milliseconds(400);
        r.options.advanceDelay = std::chrono::milliseconds(1500);
        QVERIFY(r.open());
        // Kept because the timing is looked up by the showing's key, both before and after the
        // hint appears.
        const QString first = r.c().round()->presentationKey();
        QVERIFY(!r.s->hintVisible());
        QVERIFY(!r.c().session()->scoring().timingForPresentation(first).assisted());
        QVERIFY(waitUntil([&] { return r.s->hintVisible(); }));
        QVERIFY(r.c().session()->scoring().timingForPresentation(first).assisted());
        QVERIFY(r.answerAndMoveOn(r.right()));
        // A new round starts without it, and an answer before the delay shows none.
        QVERIFY(!r.s->hintVisible());
        r.s->answer(r.right());
        QVERIFY(r.settled());
        QTest::qWait(700);   // past the hint's delay, short of the advance
        QCOMPARE(r.c().roundIndex(), 1);
        QVERIFY(!r.s->hintVisible());
        QVERIFY(!r.c().session()->scoring().timingForPresentation(r.c().loaded()->rounds.rounds[1].presentationKey()).assisted());
    }

    void pausingHoldsTheClockAndTheHint()
    {
        Rizuz r;
        // A clock second lasts 20 ms here, so two minutes take 2.4 s of real time, longer than the
        // 1.5 s hint delay that still has to run out after resuming.
        r.options.second = std::chrono::milliseconds(20);
        r.options.hintDelay = std::chrono::milliseconds(1500);
        QVERIFY(r.open());
        GamePauseAction::of(r.s)->pause();
        QVERIFY(GamePauseScope::isPaused(r.s));
        const auto held = r.s->timeLeft();
        const bool hinted = r.s->hintVisible();   // only if the round took longer than its delay to open
        QTest::qWait(400);   // twenty seconds of clock
        QCOMPARE(r.s->timeLeft(), held);
        QCOMPARE(r.s->hintVisible(), hinted);
        QCOMPARE(r.s->frame().statusBar()->values().timer,
                 formatGameTimer(std::chrono::duration_cast<std::chrono::milliseconds>(held)));
        r.page->pauseRoute()->resume();
        QVERIFY(waitUntil([&] { return r.s->timeLeft() < held; }));
        QVERIFY(waitUntil([&] { return r.s->hintVisible(); }));
    }

    void aPendingCaptureHoldsTheClockAndTheEnd()
    {
        Rizuz r;
        // 120 clock seconds of 5 ms make 600 ms, so the 800 ms wait below would see the game end
        // if the clock ran on during the capture.
        r.options.second = std::chrono::milliseconds(5);
        r.holdCaptures = true;
        QVERIFY(r.open());
        r.s->answer(r.right());
        QVERIFY(r.c().pendingAnswer());
        const auto held = r.s->timeLeft();
        QTest::qWait(800);   // more than the whole clock
        QCOMPARE(r.s->timeLeft(), held);
        QVERIFY(!r.c().finished());
        // The other choice only repeats the notice.
        r.s->answer(r.wrong());
        // Still one gate: the second answer started no capture of its own.
        QCOMPARE(r.gates.size(), size_t(1));
        r.gates.front()->done = true;
        r.holdCaptures = false;
        QVERIFY(r.settled());
        // Once saved, the clock runs out and the game ends, its answers kept.
        sql::Database& db = r.h.services.get<UserDatabase>().database();
        // Each try opens whatever gates exist, since the hook stays installed and a capture left
        // waiting would hold the clock again. One stored row means that the game ended and was
        // recorded once.
        QVERIFY(waitUntil([&] {
            for (auto& gate : r.gates)
                gate->done = true;
            return db.queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'rizuz'"))->at(0).toLongLong() == 1;
        }, std::chrono::seconds(20)));
    }

    void the240thAnswerBringsANewSetInTheSameSession()
    {
        Rizuz r;
        r.options.advanceDelay = std::chrono::milliseconds(1);
        QVERIFY(r.open());
        const QString session = r.c().session()->sessionId();
        const auto* leg = r.s->round();
        // Rounds 3, 10, 17 and so on up to 234 are answered wrongly, 34 in all, so that wrong
        // answers are shown to count towards the set as right ones do.
        for (int i = 0; i < RizuzRoundSet::kRoundsPerLeg; ++i)
            QVERIFY2(r.answerAndMoveOn(i % 7 == 3 ? r.wrong() : r.right()), qPrintable(QString::number(i)));
        QCOMPARE(r.c().session()->sessionId(), session);
        QCOMPARE(r.c().roundIndex(), 0);
        QVERIFY(r.s->round() != leg);
        QCOMPARE(r.s->frame().statusBar()->values().progress, QStringLiteral("1/240"));
        QCOMPARE(r.c().session()->answeredCount(), 240);
        // Every showing was a question of its own.
        QCOMPARE(int(r.c().session()->scoring().captureOrder().size()), 240);
        QVERIFY(!r.c().finished());
    }

    void aStudyLegEndsWithItsClockAndLeavesRightWordsOut()
    {
        Rizuz r;
        r.options.second = std::chrono::milliseconds(8);
        r.options.advanceDelay = std::chrono::milliseconds(1);
        QVERIFY(r.open(GamePlayMode::study));
        QVERIFY(!r.s->frame().statusBar()->values().timer);
        QSet<QString> rightIds;
        for (int i = 0; i < 3; ++i) {
            // The id is taken before the answer, since round() moves on with the advance.
            rightIds.insert(r.s->round()->id);
            QVERIFY(r.answerAndMoveOn(r.right()));
        }
        // Three right answers put the question line away for good.
        QVERIFY(!r.s->questionVisible());
        const QString first = r.c().session()->sessionId();
        const int64_t firstScore = r.score();
        // The new session id may show while its rounds are still loading, so the wait asks for
        // both.
        QVERIFY(waitUntil([&] { return r.c().session()->sessionId() != first && !r.c().loadingNextLeg(); },
                          std::chrono::seconds(20)));
        // The first leg ended by running its clock out, so more than a minute left means that the
        // new leg got a fresh one.
        QVERIFY(r.s->timeLeft() > std::chrono::seconds(60));
        QCOMPARE(r.c().session()->carriedScore(), firstScore);
        for (const auto& round : r.c().loaded()->rounds.rounds)
            QVERIFY2(!rightIds.contains(round.id), qPrintable(round.id));
        QVERIFY(!r.s->questionVisible());
    }

    void aWordMetThreeTimesIsPartiallyCorrect()
    {
        Rizuz r;
        r.items = {colourItem("H122A", "אָדֹם", "red"), colourItem("H8504", "תְּכֵ֫לֶת", "blue")};
        r.options.advanceDelay = std::chrono::milliseconds(1);
        QVERIFY(r.open());
        // The word of round 0 is shown in rounds 0, 2 and 4 and answered right, right, wrong,
        // which gives 2/3. The other is shown in rounds 1 and 3, both right, which gives 2/2.
        const QString word = r.s->round()->id;
        // The two words take turns: rounds 0, 2 and 4 ask the same one.
        for (const bool correct : {true, true, true, true, false}) {
            QVERIFY(r.answerAndMoveOn(correct ? r.right() : r.wrong()));
        }
        const auto entries = r.s->reviewEntries();
        QCOMPARE(entries.size(), size_t(2));
        const GameReviewEntry& entry = entries.front();
        QCOMPARE(entry.label, word == QLatin1String("lexicon-H122A") ? QStringLiteral("אָדֹם") : QStringLiteral("תְּכֵ֫לֶת"));
        QCOMPARE(entry.detail, QStringLiteral("Partially correct (2/3)"));
        // A single miss is enough for the whole entry to count as not correct.
        QVERIFY(!entry.correct);
        QCOMPARE(entries.back().detail, QStringLiteral("All correct (2/2)"));
        QVERIFY(entries.back().correct);
        // Drops the eight characters of `lexicon-` and leaves the bare key.
        QCOMPARE(entry.lexiconKey, word.mid(8));
        QCOMPARE(entry.deckCandidate->source, VocabDeckCandidateSource::game);
        QVERIFY(entry.answer.endsWith(QStringLiteral(" = red")) || entry.answer.endsWith(QStringLiteral(" = blue")));
    }
};

ZYV_TEST_MAIN(TestRizuzScreen)
} // namespace tst_rizuz_screen
#include "tst_rizuz_screen.moc"
