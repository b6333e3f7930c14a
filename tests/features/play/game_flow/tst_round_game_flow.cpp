// The shared round skeleton on a small four-choice game in the application's own services: a
// scripted capture hook decides when (and whether) each answer's evidence is stored.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/models/game_session.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"
#include "support/test_main.h"

#include <QCoroTimer>
#include <QTest>

#include <deque>

using namespace zyv;
using namespace zyv::test;

namespace tst_round_game_flow {

namespace {

const QString kGame = QStringLiteral("ruror");
const QString kCouldNotBuild = QStringLiteral("Could not build rounds for this scope.");

// One scripted save. The test sets ok and done, and the coroutine in waitGate polls them, so a
// test decides when an answer's save ends and whether it fails.
struct Gate {
    bool done = false;
    bool ok = true;
};

// Takes the shared_ptr by value, so the coroutine keeps the gate alive after release() has popped
// it from the deque. A gate that is already done is passed without any wait, which lets one opened
// gate serve several later calls.
QCoro::Task<> waitGate(std::shared_ptr<Gate> gate)
{
    while (!gate->done)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // ok is read only once done is seen, so whoever opens the gate must set ok first.
    if (!gate->ok)
        throw UserFacingError(QStringLiteral("Local progress could not be saved. Please retry."));
}

// What the test decides for the game: its rounds per leg, the evidence answers and the clock.
struct Script {
    int roundsPerLeg = 2;
    bool evidence = true;           // the hook stores evidence (else there is no service)
    bool roundEvidence = true;      // the rounds send evidence at all
    bool emptyLeg = false;
    // Calls count from 0, the leg built at start. With 2, the scheduled leg and the first build of
    // the next one run normally, and the retry fails.
    int failLegsFrom = -1;          // every leg build from this call on fails
    std::shared_ptr<Gate> legGate;  // holds later leg builds while set
    int64_t nowMs = 1000;
    bool timesPrompts = true;
    // One entry per leg build, in call order. buildLeg also uses its size as the call number, so
    // nothing else may add to it.
    std::vector<QSet<QString>> exclusionsSeen;
    std::vector<QString> captured;  // the choice of each captured answer
    std::vector<QString> reasons;   // and its reason
    bool timedPoints = false;       // right answers score by the game's own rule
    bool legHooks = false;          // the game's own steps at the end of a leg
    bool goOn = true;
    int beforeNextCalls = 0;
    int finishFailures = 0;
    int finishCalls = 0;
    // Gates of captures not yet released, oldest first. The capture hook appends and
    // Play::release() takes from the front.
    std::deque<std::shared_ptr<Gate>> gates;

    // Built from the script's fields when the game is constructed, so a test must set timesPrompts
    // and timedPoints before Play::open().
    RoundGamePolicy policy() const
    {
        RoundGamePolicy p;
        // Study gives 16 for a right answer, takes 4 for a wrong one, and adds a bonus of up to 32
        // that drops by one for each full 220 ms. Play uses 75 and 28 with the same bonus, and its
        // last value, 45, is the cost of giving up.
        p.study = {16, 4, 32, std::chrono::milliseconds(220)};
        p.play = {75, 28, 32, std::chrono::milliseconds(220), 45};
        p.couldNotBuildText = kCouldNotBuild;
        p.timesPrompts = timesPrompts;
        // Left unset otherwise, so that the other tests run on the policy's base points and speed
        // bonus.
        if (timedPoints)
            p.rightAnswerPoints = [](bool firstTry, std::chrono::milliseconds elapsed) {
                GameSession::Answer a;
                a.basePoints = firstTry ? 1000 - elapsed.count() : 20;
                a.progressionCreditOverride = firstTry ? 1.0 : 0.5;
                return a;
            };
        return p;
    }
};

// Stands in for a real game's leg builder. It records what the controller asked for, waits or
// fails as scripted, then returns rounds r1, r2 and so on, less the excluded ones. The request is
// taken by value because the coroutine may suspend and outlive the caller's copy.
QCoro::Task<RoundGameRounds> buildLeg(Script* script, RoundGameLegRequest request)
{
    // Read before the push, so the first build is call 0. The request is also recorded before any
    // wait or failure, which lets a test see that a held or failing build has begun.
    const int call = int(script->exclusionsSeen.size());
    script->exclusionsSeen.push_back(request.exclusions);
    if (call > 0 && script->legGate)
        co_await waitGate(script->legGate);
    if (script->failLegsFrom >= 0 && call >= script->failLegsFrom)
        throw RoundGameBuildError(QStringLiteral("Only 0 matching items. Broaden Study Scope and try again."));
    RoundGameRounds out;
    for (int i = 0; i < script->roundsPerLeg && !script->emptyLeg; ++i) {
        RoundGameRound round;
        round.id = QStringLiteral("r%1").arg(i + 1);
        // The ids are the same in every leg, so excluding r1 and r2 leaves a two-round leg with
        // nothing. That is how nextStudyLeg makes its second build fail.
        if (request.exclusions.contains(round.id))
            continue;
        round.language = BiblicalLanguage::hebrew;
        round.choices = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        round.correctText = QStringLiteral("a");
        out.rounds.push_back(round);
    }
    // Running out through exclusions throws, while emptyLeg returns an empty list without an
    // error. The controller has to handle both.
    if (!script->emptyLeg && out.rounds.empty())
        throw RoundGameBuildError(QStringLiteral("Only 0 matching items. Broaden Study Scope and try again."));
    // The choice travels as promptText, which is how the capture hook below can log what was
    // picked. Returning nullopt means the round has no evidence, so the hook is not expected to
    // run.
    out.capture = [script](size_t, const QString& choice, bool correct) -> std::optional<RoundGameCapture> {
        if (!script->roundEvidence)
            return std::nullopt;
        RoundGameCapture c;
        c.prompt.choiceCount = 4;
        c.prompt.contentId = QStringLiteral("H430");
        c.prompt.correct = correct;
        c.prompt.promptText = choice;
        return c;
    };
    out.giveUpCapture = [script](size_t) -> std::optional<RoundGameCapture> {
        if (!script->roundEvidence)
            return std::nullopt;
        RoundGameCapture c;
        c.prompt.choiceCount = 4;
        c.prompt.contentId = QStringLiteral("H430");
        c.prompt.correct = false;   // the controller clears it
        c.prompt.promptText = QStringLiteral("(skip)");
        return c;
    };
    co_return out;
}

// Has no suspension point, so the decision is ready as soon as it is called.
QCoro::Task<bool> beforeNext(Script* script)
{
    ++script->beforeNextCalls;
    co_return script->goOn;
}

// The call is counted before the wait, and the short wait leaves time for a test to advance again
// while the step is still running.
QCoro::Task<> beforeFinish(Script* script)
{
    ++script->finishCalls;
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // The counter drops on every call. With finishFailures at 1, the first call sees 1 and throws,
    // and the second sees 0 and succeeds.
    if (script->finishFailures-- > 0)
        throw UserFacingError(QStringLiteral("Unable to save the completed verse."));
}

// The smallest game widget that can host a controller: it has no page content, only hooks wired to
// the script. Tests drive the controller directly. The script is held as a raw pointer and must
// outlive the widget.
class RoundTestGame final : public QWidget {
public:
    RoundTestGame(const GameBuildArgs& args, Script* script)
    {
        RoundGameController::Hooks hooks;
        // Time comes only from the script, so bonuses are exact however slow the machine is.
        // Timers such as scheduleAdvance still run in real time.
        hooks.clock = [script] { return std::chrono::milliseconds(script->nowMs); };
        hooks.capture = [script](const GameHookContext&, GameSession&, const ScoringPromptReport& prompt,
                                 ScoringPromptOptions options) -> std::optional<QCoro::Task<>> {
            // Logged before the evidence check, so captured also counts answers for which the hook
            // then reports no service.
            script->captured.push_back(prompt.promptText);
            // The suffix marks a prompt that arrives with no right or wrong verdict, as a give-up
            // does.
            script->reasons.push_back(prompt.correct ? options.reason : options.reason + QStringLiteral("/none"));
            if (!script->evidence)
                return std::nullopt;
            auto gate = std::make_shared<Gate>();
            script->gates.push_back(gate);
            return waitGate(gate);
        };
        // Without these hooks the controller follows its default path at the end of a leg. They
        // must be set before the construction below, which moves hooks away.
        if (script->legHooks) {
            hooks.beforeNextStudyLeg = [script] { return beforeNext(script); };
            hooks.beforeFinish = [script] { return beforeFinish(script); };
        }
        controller = new RoundGameController(args.services, this, args.metadata, args.mode, script->policy(),
                                             [script](RoundGameLegRequest r) { return buildLeg(script, std::move(r)); },
                                             std::move(hooks));
        controller->start();
    }
    RoundGameController* controller = nullptr;
};

struct Play {
    Script script;
    GamePageHarness h;
    std::optional<ScopedGameScreenOverride> standIn;
    RoundGameController* c = nullptr;

    // Puts RoundTestGame in place of the real game, opens the page and waits for the first leg.
    // Set the script before calling it. It returns true for a failed load too, since it waits only
    // for loading to end; tests of load errors rely on that.
    bool open(GamePlayMode mode = GamePlayMode::play)
    {
        standIn.emplace(kGame, [this](const GameBuildArgs& args) -> QWidget* { return new RoundTestGame(args, &script); });
        GamePlayScreen* screen = h.open(kGame, mode);
        if (!screen)
            return false;
        return waitUntil([&] {
            // The page may not have created its game yet, so c is looked up again on each poll and
            // stays null until then.
            auto* game = dynamic_cast<RoundTestGame*>(screen->game());
            c = game ? game->controller : nullptr;
            return c && !c->loading();
        }, std::chrono::seconds(30));
    }
    // Ends the oldest waiting save. There must be one, as front() on an empty deque is undefined.
    // The controller reacts only when the event loop runs, so call settled() before checking
    // results.
    void release(bool ok = true)
    {
        auto gate = script.gates.front();
        script.gates.pop_front();
        gate->ok = ok;
        gate->done = true;
    }
    bool settled() { return waitUntil([&] { return !c->savingAnswer(); }); }
    int64_t score() const { return c->session()->displayScore(); }
};

// Replays the answers on a fresh session and returns its score. Since the reference uses
// GameSession itself, these tests check which answers the controller records, and with what
// values, rather than the session's own arithmetic.
int64_t expectedScore(const std::vector<std::pair<bool, GameSession::Answer>>& answers)
{
    GameSession ref(*GameCatalog::byId(kGame), PracticeOrigin::focusOrigin());
    for (const auto& [correct, answer] : answers)
        ref.recordAnswer(correct, answer);
    return ref.score();
}

GameSession::Answer right(int64_t base, int64_t bonus)
{
    GameSession::Answer a;
    a.basePoints = base;
    a.speedBonus = bonus;
    return a;
}

GameSession::Answer wrong(int64_t penalty)
{
    GameSession::Answer a;
    a.wrongPenalty = penalty;
    return a;
}

} // namespace

// Each test opens its own page but shares the stored data, so the order of the slots matters where
// scores are counted. Most tests follow one pattern: set the script, open, act on the controller,
// release any held save, then compare with a replayed score.
class TestRoundGameFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test in the class, not just this function.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void speedBonus_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("bonus");
        // The bonus is 32 less the whole 220 ms steps elapsed, kept between 0 and 32. So 219 ms is
        // still step 0, 220 ms gives 31, and 60000 ms is 272 steps, which stops at 0. A negative
        // time counts as no time.
        QTest::newRow("instant") << 0 << 32;
        QTest::newRow("one step less a ms") << 219 << 32;
        QTest::newRow("one step") << 220 << 31;
        QTest::newRow("past K") << 60000 << 0;
        QTest::newRow("clock set back") << -5000 << 32;
    }
    void speedBonus()
    {
        QFETCH(int, elapsed);
        QFETCH(int, bonus);
        QCOMPARE(roundSpeedBonus(Script().policy().play, std::chrono::milliseconds(elapsed)), int64_t(bonus));
    }

    void twoQuickTapsTakeOnlyTheFirst()
    {
        Play p;
        QVERIFY(p.open());
        // Two full steps of 220 ms, so the bonus expected at the end is 32 - 2 = 30.
        p.script.nowMs += 440;
        p.c->answer(QStringLiteral("a"));
        p.c->answer(QStringLiteral("b"));
        QCOMPARE(p.script.captured.size(), size_t(1));
        QVERIFY(p.c->savingAnswer());
        // Nothing is scored until the save has succeeded.
        QCOMPARE(p.score(), 0);
        p.release();
        QVERIFY(p.settled());
        QCOMPARE(p.c->resolvedAnswer(), QStringLiteral("a"));
        QVERIFY(p.c->wrongAnswers().isEmpty());
        QCOMPARE(p.score(), expectedScore({{true, right(75, 30)}}));
    }

    // After a failed save the first choice stays pinned: only the same choice may be sent again,
    // so a player can't swap the answer after an error. The retry calls the capture hook a second
    // time.
    void failedCaptureThenAnotherTap_data()
    {
        QTest::addColumn<QString>("retry");
        QTest::newRow("the other choice") << QStringLiteral("b");
        QTest::newRow("the same choice") << QStringLiteral("a");
    }
    void failedCaptureThenAnotherTap()
    {
        QFETCH(QString, retry);
        Play p;
        QVERIFY(p.open());
        p.c->answer(QStringLiteral("a"));
        p.release(false);
        QVERIFY(p.settled());
        QCOMPARE(p.h.snackText(), RoundGameController::kSaveErrorText);
        QCOMPARE(p.c->pendingAnswer(), QStringLiteral("a"));
        QCOMPARE(p.c->session()->answeredCount(), 0);
        // 10000 ms is 45 steps and would leave no bonus if measured again. The expected 32 shows
        // that the bonus of the first tap is kept for the retry.
        p.script.nowMs += 10000;   // the first bonus stays
        p.c->answer(retry);
        if (retry != QStringLiteral("a")) {
            // The other choice is ignored entirely: no second capture, no wrong mark and no
            // recorded answer.
            QCOMPARE(p.script.captured.size(), size_t(1));
            QVERIFY(p.c->wrongAnswers().isEmpty());
            QCOMPARE(p.c->session()->answeredCount(), 0);
            QVERIFY(!p.c->roundResolved());
            return;
        }
        QCOMPARE(p.script.captured.size(), size_t(2));
        p.release();
        QVERIFY(p.settled());
        QVERIFY(p.c->roundResolved());
        QVERIFY(!p.c->pendingAnswer());
        QCOMPARE(p.score(), expectedScore({{true, right(75, 32)}}));
    }

    // Evidence can be absent in two ways: the hook returns nullopt, or the round has no capture to
    // send. Either way the answer must count within the call, with no saving state, so this test
    // never releases a gate or waits.
    void withoutEvidenceTheAnswerAppliesAtOnce_data()
    {
        QTest::addColumn<bool>("service");
        QTest::newRow("no evidence service") << false;
        QTest::newRow("a round without evidence") << true;
    }
    void withoutEvidenceTheAnswerAppliesAtOnce()
    {
        QFETCH(bool, service);
        Play p;
        p.script.evidence = service;
        p.script.roundEvidence = !service;
        QVERIFY(p.open());
        p.c->answer(QStringLiteral("a"));
        QVERIFY(!p.c->savingAnswer());
        QVERIFY(p.c->roundResolved());
        QCOMPARE(p.score(), expectedScore({{true, right(75, 32)}}));
    }

    void promptTiming_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::newRow("timed") << true;
        QTest::newRow("untimed game") << false;
    }
    void promptTiming()
    {
        QFETCH(bool, timed);
        Play p;
        p.script.timesPrompts = timed;
        QVERIFY(p.open());
        QCOMPARE(p.c->promptTiming() != nullptr, timed);
    }

    // The first try is b, so only b reaches the hook. The later picks apply at once, which is why
    // they need no release. The right answer still earns the full 32 because the script's clock
    // never moves.
    void onlyTheFirstTryIsCaptured()
    {
        Play p;
        QVERIFY(p.open());
        p.c->answer(QStringLiteral("b"));
        p.release();
        QVERIFY(p.settled());
        p.c->answer(QStringLiteral("b"));   // already wrong: nothing
        p.c->answer(QStringLiteral("c"));
        p.c->answer(QStringLiteral("a"));
        QCOMPARE(p.script.captured, (std::vector<QString>{QStringLiteral("b")}));
        QCOMPARE(p.c->wrongAnswers(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(p.c->resolvedAnswer(), QStringLiteral("a"));
        QCOMPARE(p.score(), expectedScore({{false, wrong(28)}, {false, wrong(28)}, {true, right(75, 32)}}));
    }

    void aGivenUpRoundStoresItsSkipFirst()
    {
        Play p;
        QVERIFY(p.open());
        int gaveUp = 0;
        QObject::connect(p.c, &RoundGameController::gaveUp, p.c, [&] { ++gaveUp; });
        p.c->giveUp();
        QVERIFY(p.c->savingAnswer());
        p.c->giveUp();   // busy: nothing more
        p.c->answer(QStringLiteral("a"));
        // One entry shows that both calls made during the save were dropped, and that the skip
        // went out without a verdict.
        QCOMPARE(p.script.reasons, (std::vector<QString>{QStringLiteral("skip/none")}));
        p.release(false);
        QVERIFY(p.settled());
        QCOMPARE(p.h.snackText(), RoundGameController::kGiveUpSaveErrorText);
        QVERIFY(!p.c->roundResolved());
        QCOMPARE(p.c->session()->answeredCount(), 0);
        QVERIFY(!p.c->pendingAnswer());   // a failed give-up pins nothing
        // As nothing is pinned, giving up again starts a new capture with its own gate, which the
        // next release() ends.
        p.c->giveUp();
        p.release();
        QVERIFY(p.settled());
        QCOMPARE(gaveUp, 1);
        QVERIFY(p.c->roundResolved());
        QCOMPARE(p.c->resolvedAnswer(), QStringLiteral("a"));
        QCOMPARE(p.score(), expectedScore({{false, wrong(45)}}));
    }

    // The miss has already sent this round's evidence, so the give-up resolves at once. Both costs
    // apply: 28 for the miss and 45 for giving up.
    void aGiveUpAfterAMissSendsNothing()
    {
        Play p;
        QVERIFY(p.open());
        p.c->answer(QStringLiteral("b"));
        p.release();
        QVERIFY(p.settled());
        p.c->giveUp();
        QCOMPARE(p.script.captured.size(), size_t(1));
        QVERIFY(p.c->roundResolved());
        QCOMPARE(p.score(), expectedScore({{false, wrong(28)}, {false, wrong(45)}}));
    }

    void theGamesOwnPointsForARightAnswer()
    {
        Play p;
        p.script.evidence = false;
        p.script.timedPoints = true;
        QVERIFY(p.open());
        p.c->delayRoundStart(std::chrono::milliseconds(300));   // an example page was open
        // The delay moves the start of the round by 300 ms, so 500 ms on the clock counts as 200,
        // and the game's rule gives 1000 - 200 = 800. The rule sets no speed bonus, and none is
        // expected.
        p.script.nowMs += 500;
        p.c->answer(QStringLiteral("a"));
        GameSession::Answer first;
        first.basePoints = 800;
        first.progressionCreditOverride = 1.0;
        QCOMPARE(p.score(), expectedScore({{true, first}}));
        p.c->advance();
        // A miss makes the next right answer a later try, so the rule gives 20 points and half
        // credit whatever the time.
        p.c->answer(QStringLiteral("b"));
        p.c->answer(QStringLiteral("a"));
        GameSession::Answer later;
        later.basePoints = 20;
        later.progressionCreditOverride = 0.5;
        QCOMPARE(p.score(), expectedScore({{true, first}, {false, wrong(28)}, {true, later}}));
    }

    void theThirdWrongAnswerReveals()
    {
        Play p;
        p.script.evidence = false;
        QVERIFY(p.open());
        for (const char* choice : {"b", "c"}) {
            p.c->answer(QString::fromLatin1(choice));
            QVERIFY(!p.c->roundResolved());
        }
        // The third miss uses up the last wrong choice of the four. The round then resolves to the
        // right answer although it was never picked, and takes no more answers.
        p.c->answer(QStringLiteral("d"));
        QVERIFY(p.c->roundResolved());
        QCOMPARE(p.c->resolvedAnswer(), QStringLiteral("a"));
        QCOMPARE(p.c->wrongAnswers().size(), 3);
        QVERIFY(!p.c->canAnswer(QStringLiteral("a")));
    }

    void aScheduledAdvanceRunsOnceForItsRound()
    {
        Play p;
        p.script.evidence = false;
        p.script.roundsPerLeg = 3;
        QVERIFY(p.open());
        p.c->answer(QStringLiteral("a"));
        p.c->scheduleAdvance(std::chrono::milliseconds(30));
        p.c->scheduleAdvance(std::chrono::milliseconds(60));   // replaces the first
        // 40 ms lies after the first timer's due time and before the second's, so staying on round
        // 0 shows that the first was cancelled.
        QTest::qWait(40);
        QCOMPARE(p.c->roundIndex(), 0);
        QVERIFY(waitUntil([&] { return p.c->roundIndex() == 1; }));
        // Left by hand before it fires: the timer armed for round 2 does not skip round 3.
        p.c->answer(QStringLiteral("a"));
        p.c->scheduleAdvance(std::chrono::milliseconds(30));
        p.c->advance();
        // Well past the 30 ms timer. Had it still fired, the index would have moved beyond 2 or
        // the leg would have ended.
        QTest::qWait(80);
        QCOMPARE(p.c->roundIndex(), 2);
    }

    void aDoubleAdvanceOpensOneOutro()
    {
        Play p;
        p.script.evidence = false;
        QVERIFY(p.open());
        p.c->answer(QStringLiteral("a"));
        p.c->advance();
        p.c->answer(QStringLiteral("a"));
        // The first advance may end the game and destroy the controller, so the second goes
        // through a guarded pointer.
        QPointer<RoundGameController> c(p.c);
        // Must be set before the advances: a second outro pushed over the first would show up as
        // this warning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("not on top")));
        c->advance();
        if (c)
            c->advance();
        sql::Database& db = p.h.services.get<UserDatabase>().database();
        auto stored = [&db] {
            return db.queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'ruror'"))->at(0).toLongLong();
        };
        QVERIFY(waitUntil([&] { return stored() > 0; }, std::chrono::seconds(20)));
        // Leaves time for a second outro to store its own row, which the count below would then
        // show.
        QTest::qWait(200);
        QCOMPARE(stored(), 1);
    }

    // An empty first leg that throws nothing must still end as a load error, with the policy's own
    // text.
    void theEmptyScheduledLegFailsTheLoad()
    {
        Play p;
        p.script.emptyLeg = true;
        QVERIFY(p.open());
        QCOMPARE(p.c->loadError(), kCouldNotBuild);
        QVERIFY(!p.c->loaded());
    }

    void nextStudyLeg_data()
    {
        QTest::addColumn<bool>("secondFails");
        QTest::newRow("retried without exclusions") << false;
        QTest::newRow("then the notice") << true;
    }
    // The builds run in this order: call 0 makes r1 and r2, call 1 excludes both and throws, and
    // call 2 retries with no exclusions. The gate holds call 1 so that the loading state can be
    // checked; once opened it stays open, so call 2 doesn't wait.
    void nextStudyLeg()
    {
        QFETCH(bool, secondFails);
        Play p;
        p.script.evidence = false;
        p.script.legGate = std::make_shared<Gate>();
        if (secondFails)
            p.script.failLegsFrom = 2;
        QVERIFY(p.open(GamePlayMode::study));
        p.c->answer(QStringLiteral("a"));
        p.c->advance();
        p.c->answer(QStringLiteral("b"));
        p.c->answer(QStringLiteral("a"));
        const int64_t firstLeg = p.score();
        QCOMPARE(firstLeg, expectedScore({{true, right(16, 32)}, {false, wrong(4)}, {true, right(16, 32)}}));
        const GameSession* previous = p.c->session();
        p.c->advance();
        QVERIFY(p.c->loadingNextLeg());
        QVERIFY(waitUntil([&] { return p.script.exclusionsSeen.size() == 2; }));
        // Answers while the next leg loads are ignored.
        p.c->answer(QStringLiteral("a"));
        QCOMPARE(p.score(), firstLeg);
        p.script.legGate->done = true;
        QVERIFY(waitUntil([&] { return !p.c->loadingNextLeg(); }));
        const QSet<QString> both{QStringLiteral("r1"), QStringLiteral("r2")};
        QCOMPARE(p.script.exclusionsSeen, (std::vector<QSet<QString>>{{}, both, {}}));
        // Cleared by the retry that built the leg; kept when that failed too.
        QCOMPARE(p.c->studyExclusions(), secondFails ? both : QSet<QString>());
        if (secondFails) {
            QVERIFY(p.h.snackText().startsWith(QStringLiteral("The previous session was saved. Unable to prepare the next session: ")));
            // When the retry fails too, the finished leg's session stays in place and no new one
            // is started.
            QCOMPARE(p.c->session(), previous);
            QVERIFY(!p.c->roundResolved());
            return;
        }
        QVERIFY(p.c->session() != previous);
        QCOMPARE(p.c->roundIndex(), 0);
        // The new session starts from the first leg's total, so the score shown goes on from there
        // instead of dropping to zero.
        QCOMPARE(p.c->session()->carriedScore(), firstLeg);
        p.c->answer(QStringLiteral("a"));
        QCOMPARE(p.score(), firstLeg + expectedScore({{true, right(16, 32)}}));
    }

    void studyLegsEndWhereTheGameSays()
    {
        Play p;
        p.script.evidence = false;
        p.script.legHooks = true;
        p.script.goOn = false;
        p.script.roundsPerLeg = 1;
        QVERIFY(p.open(GamePlayMode::study));
        const GameSession* first = p.c->session();
        p.c->answer(QStringLiteral("a"));
        p.c->advance();
        // Both conditions are needed: the hook's count rises before the controller has dealt with
        // its answer.
        QVERIFY(waitUntil([&] { return p.script.beforeNextCalls == 1 && !p.c->loadingNextLeg(); }));
        QCOMPARE(p.c->session(), first);
        QCOMPARE(p.script.exclusionsSeen.size(), size_t(1));   // no further leg was built
    }

    // Last: its outro stores a score in the shared home, which the outro test above counts.
    void aFailedFinishStepStaysOnTheLastRound()
    {
        Play p;
        p.script.evidence = false;
        p.script.legHooks = true;
        p.script.finishFailures = 1;
        p.script.roundsPerLeg = 1;
        QVERIFY(p.open());
        p.c->answer(QStringLiteral("a"));
        p.c->advance();
        // The finish step uses the same busy flag as loading a leg, and that flag makes the second
        // advance below do nothing.
        QVERIFY(p.c->loadingNextLeg());
        p.c->advance();   // while the step runs: nothing more
        QVERIFY(waitUntil([&] { return p.script.finishCalls == 1 && !p.c->loadingNextLeg(); }));
        QVERIFY(!p.c->finished());
        QPointer<RoundGameController> c(p.c);
        c->advance();
        // A successful finish may close the page and delete the controller, so a null pointer
        // counts as finished too.
        QVERIFY(waitUntil([&] { return !c || c->finished(); }));
        // One failed call and one successful retry. The advance made while the step was running
        // added none.
        QCOMPARE(p.script.finishCalls, 2);
    }
};

ZYV_QTEST_MAIN(TestRoundGameFlow)
} // namespace tst_round_game_flow
#include "tst_round_game_flow.moc"
