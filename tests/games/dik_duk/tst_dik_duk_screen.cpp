// The DIK-DUK screen within one leg, over the fixture corpus on the game hooks' services, with a
// scripted capture hook, a clock of the test's own for the speed bonus and the play clock ticked
// by hand: points and first-answer evidence, a failed save, time running out during a save, the
// word-focus switch in play mode, the tiles and the unit ids. What crosses legs (they are saved
// through the play-result service) is in tst_dik_duk_play, on the app's services.
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "features/play/parse_steps/dik_duk_code_row.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_catalog.h"
#include "features/play/models/game_session.h"
#include "games/dik_duk/dik_duk_game_play_screen.h"
#include "games/dik_duk/dik_duk_summary.h"
#include "shared/widgets/app_button.h"
#include "support/game_hooks_fixture.h"

#include <QCoroTimer>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <deque>

using namespace zyv;
using namespace zyv::test;
using Dim = MorphLabelDimension;

namespace tst_dik_duk_screen {

namespace {

// Both the screen under test and the reference session in expectedScore look up the catalogue
// entry by this id, so the expected points come from the same game's rules.
const QString kGame = QStringLiteral("dik-duk");

// Lets a test hold one save open and choose its outcome. ok is read once done is true, so a test
// that wants a failure sets ok before it sets done.
struct Gate {
    bool done = false;
    bool ok = true;
};

// Polls every 5 ms on the event loop, so the screen goes on working while the save hangs. The gate
// is passed by value, which keeps it alive in the coroutine for as long as it waits. A gate
// released with ok false throws, and that is how a failed save reaches the controller.
QCoro::Task<> waitGate(std::shared_ptr<Gate> gate)
{
    while (!gate->done)
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (!gate->ok)
        throw UserFacingError(QStringLiteral("Local progress could not be saved. Please retry."));
}

// Builds a context scope for a single language. The code goes into both the single field and the
// list so that the two agree, and proper nouns stay in, which keeps a very small corpus selection
// from shrinking further.
StudyScope scopeOf(const QString& language)
{
    StudyScope s;
    s.formSource = StudyFormSource::context;
    s.languageCode = language;
    s.languageCodes = {language};
    s.excludeProperNouns = false;
    return s;
}

// Holds the fixture, the scripted hooks and the screen for one test. The lambdas stored in options
// capture this, so the object must stay where it was built and must not be copied or moved.
struct DikDuk {
    GameHooksFixture f;
    // Time as the screen's speed bonus sees it. It moves only when a test adds to it, so the bonus
    // does not depend on how fast the machine runs.
    int64_t nowMs = 1000;
    DikDukScreenOptions options;
    // Read at each capture, so it must be set before the answer whose save is to hang.
    bool holdCaptures = false;
    // One gate per held capture, in the order of the answers. Its size also tells a test whether
    // an answer reached the capture hook at all.
    std::deque<std::shared_ptr<Gate>> gates;
    int captures = 0;
    DikDukGamePlayScreen* s = nullptr;

    explicit DikDuk(const QString& language = QStringLiteral("A"))
    {
        f.setScope(scopeOf(language));   // Daniel 2:4's one Aramaic word by default
        options.clock = [this] { return std::chrono::milliseconds(nowMs); };
        // The play countdown then moves by tick() alone, so slow loading or waiting cannot use up
        // a game's time.
        options.manualTicks = true;
        options.advanceDelay = std::chrono::milliseconds(5);
        // A fixed seed and no morphology proposal give each run the same legs.
        options.legs.seed = 3;
        options.legs.loadProposal = []() -> QCoro::Task<std::shared_ptr<const DikDukMorphologyProposal>> {
            co_return std::shared_ptr<const DikDukMorphologyProposal>();
        };
        // Calls the real capture first and holds back only its completion. A gate that fails
        // therefore throws before the real task is awaited, and the controller sees a failed save.
        // The count goes up for each call, held or not.
        options.capture = [this](const GameHookContext& c, GameSession& session, const ScoringPromptReport& p,
                                 ScoringPromptOptions o) -> std::optional<QCoro::Task<>> {
            ++captures;
            auto stored = captureScoringV2(c, session, p, std::move(o));
            if (!holdCaptures)
                return stored;
            auto gate = std::make_shared<Gate>();
            gates.push_back(gate);
            // The gate and the task are parameters, not captures, because this coroutine outlives
            // the lambda object, which is a temporary. Parameters are moved into the coroutine's
            // frame, while captures would be gone after the first suspension.
            return [](std::shared_ptr<Gate> gate, std::optional<QCoro::Task<>> stored) -> QCoro::Task<> {
                co_await waitGate(gate);
                if (stored)
                    co_await std::move(*stored);
            }(gate, std::move(stored));
        };
    }

    // Call it once per object: a QWidget keeps the first layout it is given. Adding the screen to
    // the layout makes f.game its parent, which then owns it. Returns false if no leg with a round
    // has come within 30 seconds, and the accessors below need it to have returned true.
    bool open(GamePlayMode mode)
    {
        s = new DikDukGamePlayScreen(GameBuildArgs{f.frame->services, *GameCatalog::byId(kGame), mode, std::nullopt}, options);
        f.game->setLayout(new QVBoxLayout);
        f.game->layout()->addWidget(s);
        return waitUntil([&] { return c().loaded() && s->round(); }, std::chrono::seconds(30));
    }
    RoundGameController& c() const { return s->controller(); }
    // Refers to the step shown at the moment of the call. After an advance the same call gives
    // another step, so a code needed later has to be copied first.
    const DikDukStep& step() const { return s->round()->steps[size_t(s->stepIndex())]; }
    QString right() const { return step().correctCode; }
    // Takes the first choice that is not the right one, so repeated calls on the same step name
    // the same wrong answer. An empty string means that the step has no wrong choice.
    QString wrong() const
    {
        for (const DikDukChoice& choice : step().choices)
            if (choice.code != step().correctCode)
                return choice.code;
        return {};
    }
    int64_t score() const { return c().session()->displayScore(); }
    // Waits for the save to end, whether it succeeded or failed, and returns at once if none is
    // running. The step may still be the old one afterwards, as the advance comes after its own
    // delay.
    bool settled() { return waitUntil([&] { return !c().savingAnswer(); }); }
    // Answers every open step of the shown word right, up to its Continue.
    bool solveWord()
    {
        const int round = s->roundIndex();
        const auto* leg = c().loaded();
        while (true) {
            s->answer(right());
            if (!settled())
                return false;
            if (s->stepIndex() + 1 >= int(s->round()->steps.size()))
                return c().roundResolved();
            const int at = s->stepIndex();
            if (!waitUntil([&] { return s->stepIndex() != at || s->roundIndex() != round || c().loaded() != leg; }))
                return false;
        }
    }
    // Each call of the screen's tick takes one second off the play time: 119 of them bring 120
    // down to 1.
    void tick(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            s->tick();
    }
};

// Replays the answers through a fresh session, so whatever the session adds or takes by its own
// rules is in the expected total too. Tests then state just the points the screen hands over for
// each answer. The order matters, as right and wrong answers are recorded in sequence.
int64_t expectedScore(const std::vector<std::pair<bool, GameSession::Answer>>& answers)
{
    GameSession ref(*GameCatalog::byId(kGame), PracticeOrigin::focusOrigin());
    for (const auto& [correct, answer] : answers)
        ref.recordAnswer(correct, answer);
    return ref.score();
}

// The penalty is given as a positive amount, for example 18 for a wrong first answer in play mode.
GameSession::Answer points(int64_t base, int64_t bonus, int64_t penalty = 0)
{
    GameSession::Answer a;
    a.basePoints = base;
    a.speedBonus = bonus;
    a.wrongPenalty = penalty;
    return a;
}

// Builds the code G:NNS with two fixed slots and three open ones on steps 0 to 2. The first two
// open slots share the letter N, so a tile that showed its neighbour's answer by matching letters,
// not steps, would be caught.
DikDukRound tileRound()
{
    DikDukRound r;
    auto open = [](const char* text, Dim d, int step) {
        DikDukMorphSlot s;
        s.text = QString::fromLatin1(text);
        s.isFixed = false;
        s.stepIndex = step;
        s.dimension = d;
        return s;
    };
    DikDukMorphSlot language;
    language.text = QStringLiteral("G");
    DikDukMorphSlot colon;
    colon.text = QStringLiteral(":");
    r.codeSlots = {language, colon, open("N", Dim::partOfSpeech, 0), open("N", Dim::grammaticalCase, 1),
                   open("S", Dim::number, 2)};
    return r;
}

} // namespace

// The screen tests each build their own DikDuk, so no score, clock or gate carries over. The tile
// and unit id tests call static functions and need no screen.
class TestDikDukScreen : public QObject {
    Q_OBJECT

private slots:
    // The first answer of a step is captured and counts, wrong or right; a retry after a wrong one
    // scores from the step's first showing and is not captured.
    void firstAnswersCaptureAndScore()
    {
        DikDuk d;
        QVERIFY(d.open(GamePlayMode::play));
        QCOMPARE(d.s->frame().statusBar()->values().timer, QStringLiteral("120s"));
        // 219 ms after the first showing, a right answer earns 45 points and a speed bonus of 24.
        d.nowMs += 219;
        d.s->answer(d.right());
        QVERIFY(d.settled());
        QCOMPARE(d.score(), expectedScore({{true, points(45, 24)}}));
        QCOMPARE(d.captures, 1);
        // The next step appears after the advance delay. Without this wait the wrong answer below
        // could still meet the solved step.
        QVERIFY(waitUntil([&] { return d.s->stepIndex() == 1; }));
        const QString wrong = d.wrong();
        d.s->answer(wrong);
        QVERIFY(d.settled());
        QCOMPARE(d.captures, 2);
        QCOMPARE(d.c().wrongAnswers(), QStringList{wrong});
        QVERIFY(!d.c().roundResolved());
        QCOMPARE(d.s->codeRow()->tiles()[size_t(d.step().slotIndices[0])].state, DikDukTileState::wrong);
        // The retry comes 5280 ms after this step was first shown, too late for a speed bonus: it
        // earns the base 45 and 0 on top. The wrong answer before it cost 18.
        d.nowMs += 5280;
        d.s->answer(d.right());
        QVERIFY(d.settled());
        QCOMPARE(d.captures, 2);
        QCOMPARE(d.score(), expectedScore({{true, points(45, 24)}, {false, points(0, 0, 18)}, {true, points(45, 0)}}));
        // Two first answers, one record each, stored under their question keys.
        QCOMPARE(d.c().session()->scoring().captureOrder().size(), size_t(2));
        // Three answers were given, but the retry adds no response of its own.
        QCOMPARE(d.s->firstResponses().size(), 2);
    }

    void studyPoints()
    {
        DikDuk d;
        QVERIFY(d.open(GamePlayMode::study));
        // Study mode runs without a time limit, so the status bar has no timer value at all.
        QVERIFY(!d.s->frame().statusBar()->values().timer);
        d.s->answer(d.wrong());
        QVERIFY(d.settled());
        // The retry still earns a bonus when it is quick: 440 ms from the first showing gives 10
        // points plus 22, after a penalty of 2 for the miss.
        d.nowMs += 440;
        d.s->answer(d.right());
        QVERIFY(d.settled());
        QCOMPARE(d.score(), expectedScore({{false, points(0, 0, 2)}, {true, points(10, 22)}}));
    }

    // A failed save shows the notice and takes only the same answer until it is saved.
    void aFailedCaptureTakesOnlyTheSameAnswer()
    {
        DikDuk d;
        d.holdCaptures = true;
        QVERIFY(d.open(GamePlayMode::play));
        const QString wrong = d.wrong();
        d.s->answer(wrong);
        QVERIFY(waitUntil([&] { return d.gates.size() == 1; }));
        // The failure is set before the release, so the waiting coroutine finds both when it next
        // looks.
        d.gates[0]->ok = false;
        d.gates[0]->done = true;
        QVERIFY(waitUntil([&] { return d.f.snackText() == RoundGameController::kSaveErrorText; }));
        // The failed answer is kept as pending and is not yet marked wrong, because nothing is
        // applied before its save succeeds.
        QCOMPARE(d.c().pendingAnswer(), wrong);
        QVERIFY(d.c().wrongAnswers().isEmpty());
        // A different answer is turned away before it reaches the capture hook, so there is still
        // one gate.
        d.s->answer(d.right());
        QCOMPARE(d.gates.size(), size_t(1));
        QVERIFY(d.c().wrongAnswers().isEmpty());
        // Giving the same answer again starts a new capture with a gate of its own, whose ok is
        // true by default. Once that one is released the answer counts as wrong and nothing is
        // pending.
        d.s->answer(wrong);
        QVERIFY(waitUntil([&] { return d.gates.size() == 2; }));
        d.gates[1]->done = true;
        QVERIFY(waitUntil([&] { return d.c().wrongAnswers() == QStringList{wrong}; }));
        QVERIFY(!d.c().pendingAnswer());
    }

    // The clock runs out while an answer saves: the answer is not applied, the word's morphology
    // shows with "Finish", which ends the game.
    void timeUpDuringACapture()
    {
        DikDuk d;
        d.holdCaptures = true;
        QVERIFY(d.open(GamePlayMode::play));
        const int64_t before = d.score();
        d.s->answer(d.right());
        QVERIFY(waitUntil([&] { return d.gates.size() == 1; }));
        // 119 ticks leave one second and the game still runs. The next tick ends it while the
        // first capture is still held at its gate.
        d.tick(119);
        QCOMPARE(d.s->secondsLeft(), 1);
        QVERIFY(!d.s->timeUp());
        d.tick(1);
        QVERIFY(d.s->timeUp());
        // The save itself succeeds here. The score stays as it was because the time had run out
        // before the answer could be applied.
        d.gates[0]->done = true;
        QVERIFY(d.settled());
        QCOMPARE(d.score(), before);
        QVERIFY(!d.c().roundResolved());
        QCOMPARE(d.s->summary()->title()->text(), QStringLiteral("Time. Morphology:"));
        QCOMPARE(d.s->summary()->code()->accessibleName(), d.s->round()->morphologyCode);
        QVERIFY(d.s->continueButton()->isVisible());
        QCOMPARE(d.s->continueButton()->text(), QStringLiteral("Finish"));
        // The whole code is revealed, so no open tile may be left current, pending or wrong.
        for (const DikDukTile& tile : d.s->codeRow()->tiles())
            QVERIFY(tile.state == DikDukTileState::fixed || tile.state == DikDukTileState::solved);
        // An answer after the end does not reach the capture hook, so no second gate appears.
        d.s->answer(d.right());
        QCOMPARE(d.gates.size(), size_t(1));
        d.s->continueButton()->click();
        QVERIFY(d.c().finished());
    }

    void wordFocusNeedsStudyMode()
    {
        DikDuk d;
        QVERIFY(d.open(GamePlayMode::play));
        auto* toggle = d.s->wordFocus()->toggle();
        QVERIFY(!toggle->isEnabled());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Study mode only"));
        // Calls the action directly, past the disabled button, to show that the screen itself
        // refuses it in play mode: no key is set and no new leg starts to load.
        d.s->toggleWordFocus();
        QVERIFY(!d.s->wordFocusKey());
        QVERIFY(!d.c().loadingNextLeg());
        // A word without a key in study mode says so.
        d.s->wordFocus()->setState(false, false, QString(), QStringLiteral("No Strong\u2019s key available"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("No Strong\u2019s key available"));
    }

    void tiles_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("revealed");
        QTest::addColumn<bool>("wrong");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("states");   // per tile: F fixed, S solved, W wrong, C current, P pending
        // The tile texts with a bar after each tile from the colon up to the last but one. When
        // only the first N is shown, the tiles G, colon, N, empty, empty give G:|N||.
        QTest::addColumn<QString>("texts");
        QTest::newRow("first step") << 0 << false << false << false << "FFCPP" << "G:|||";
        QTest::newRow("first step wrong") << 0 << false << true << false << "FFWPP" << "G:|||";
        // Both flags are set, as after a miss that was then put right: the solved state wins over
        // the wrong one.
        QTest::newRow("first step right") << 0 << true << true << false << "FFSPP" << "G:|N||";
        // Step 0 lies before the current step, so it counts as solved without being revealed,
        // while the second N stays hidden.
        QTest::newRow("second step") << 1 << false << false << false << "FFSCP" << "G:|N||";
        QTest::newRow("revealed") << 1 << false << false << true << "FFSSS" << "G:|N|N|S";
    }

    // An open tile never shows its text before it is solved; a tile without a letter is narrow.
    void tiles()
    {
        QFETCH(int, current);
        QFETCH(bool, revealed);
        QFETCH(bool, wrong);
        QFETCH(bool, all);
        QFETCH(QString, states);
        QFETCH(QString, texts);
        const auto tiles = DikDukMorphCodeRow::tilesFor(tileRound(), current,
                                                        revealed ? std::optional<QString>(QStringLiteral("N"))
                                                                 : std::nullopt,
                                                        wrong, all);
        QString shown, written;
        for (size_t i = 0; i < tiles.size(); ++i) {
            // The enum's number picks the letter, so the string must follow the order of the
            // enumerators in DikDukTileState.
            shown += QString("FSWCP").at(int(tiles[i].state));
            written += tiles[i].text + (i >= 1 && i + 1 < tiles.size() ? QStringLiteral("|") : QString());
        }
        QCOMPARE(shown, states);
        QCOMPARE(written, texts);
        QCOMPARE(tiles[0].width, DikDukMorphCodeRow::kTileWidth);
        QCOMPARE(tiles[1].width, DikDukMorphCodeRow::kNarrowTileWidth);
    }

    void unitIds_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("unit");
        QTest::newRow("part of speech") << "Part of speech" << "V" << "part-of-speech:V";
        // Each space and the slash turn into a hyphen of their own and are not merged, hence three
        // in a row. The label goes to lower case while the code keeps its case, as the V above
        // shows.
        QTest::newRow("stem") << "Stem / binyan" << "q" << "stem---binyan:q";
    }

    void unitIds()
    {
        QFETCH(QString, label);
        QFETCH(QString, code);
        QFETCH(QString, unit);
        DikDukStep step;
        step.dimensionLabel = label;
        step.correctCode = code;
        QCOMPARE(DikDukGamePlayScreen::unitIdFor(step), unit);
    }
};

ZYV_TEST_MAIN(TestDikDukScreen)
} // namespace tst_dik_duk_screen
#include "tst_dik_duk_screen.moc"
