// The DIVAV drive with its frames stepped by hand, a scripted monotonic clock and a cue recorder:
// the countdown, lane input, speeds and points, the lane arrangement, the finish bonus, stalled
// frames; then the screen's ticker, focus and a failed next study drive with its retry.
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/models/game_catalog.h"
#include "features/play/models/game_session.h"
#include "games/divav/divav_game_play_screen.h"
#include "games/divav/divav_race.h"
#include "games/divav/divav_stage.h"
#include "support/game_page_harness.h"
#include "support/divav_fixture.h"
#include "support/test_main.h"

#include <QTest>
#include <QToolButton>

#include "ui/snack_bar.h"

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;
using Cue = PlayFeedbackCue;

namespace tst_divav_race {

namespace {

// Wrong texts carry the gate number and the lane they were built in, so a test can tell where a
// text came from after the race has moved it. For gate 1 with the answer in the center, the lanes
// hold other 1.0, answer 1 and other 1.2.
DivavRound roundOf(int n, DivavLane right)
{
    DivavRound round;
    round.key = QStringLiteral("H%1").arg(n);
    round.prompt = QStringLiteral("gloss %1").arg(n);
    round.answer = QStringLiteral("answer %1").arg(n);
    round.choiceLanguage = BiblicalLanguage::hebrew;
    for (int lane = 0; lane < 3; ++lane) {
        const bool correct = DivavLane(lane) == right;
        round.choices.push_back({DivavLane(lane), correct ? round.answer : QStringLiteral("other %1.%2").arg(n).arg(lane),
                                 correct, BiblicalLanguage::hebrew});
    }
    return round;
}

// Gates stand at 400, 1122, 1844 and so on, 722 apart. Keys count from 1 while gate indexes count
// from 0, so the gate at index 4 has the key H5. The right answer starts in the same lane at each
// gate until the race arranges it.
DivavDrive driveOf(int gates, DivavLane right = DivavLane::left)
{
    DivavDrive drive;
    drive.session = std::make_shared<GameSession>(*GameCatalog::byId(QStringLiteral("divav")), PracticeOrigin());
    for (int i = 0; i < gates; ++i) {
        drive.rounds.push_back(roundOf(i + 1, right));
        drive.gateDistances.push_back(400 + 722.0 * i);
    }
    return drive;
}

// Runs a DivavRace without a screen. The arrow operator reaches the race, the dot reaches what the
// harness recorded. The hooks capture this, so the object must not be copied or moved.
struct Race {
    // Two times are kept apart: frame is what tick() receives and moves the car, clock is what the
    // race reads through its clock hook. A test can shift one without the other.
    std::chrono::milliseconds clock{0};
    std::chrono::milliseconds frame{0};
    std::vector<Cue> cues;
    std::vector<std::pair<QString, bool>> gates;
    int finishLines = 0;
    // The value each keep draw returns. This one is high, while 0 would have every draw keep the
    // right answer in the car's lane.
    double keep = 0.99;
    std::optional<std::chrono::milliseconds> startedAt;   // the clock when the race began
    // Shared with the race, which adds the keys of the words answered right, so a test can read
    // them here.
    std::shared_ptr<QSet<QString>> excluded = std::make_shared<QSet<QString>>();
    // Declared last so that it is destroyed first, while the fields its hooks write to still
    // exist.
    std::unique_ptr<DivavRace> race;

    explicit Race(DivavDrive drive, bool study = false)
    {
        DivavRace::Hooks hooks;
        hooks.cue = [this](Cue c) {
            // The engine cue marks the moment the countdown ends. Only its first sounding sets the
            // start, from which finishBonus measures the driving time.
            if (c == Cue::engineRev && !startedAt)
                startedAt = clock;
            cues.push_back(c);
        };
        hooks.gate = [this](const DivavRound& r, bool correct) { gates.emplace_back(r.key, correct); };
        hooks.finishLine = [this] { ++finishLines; };
        hooks.clock = [this] { return clock; };
        hooks.keepDraw = [this] { return keep; };
        race = std::make_unique<DivavRace>(std::move(drive), study, excluded, std::move(hooks));
    }
    DivavRace* operator->() { return race.get(); }
    // Frames every 16 ms (the clock runs along) for `span`.
    void run(std::chrono::milliseconds span, bool paused = false)
    {
        const auto end = frame + span;
        while (frame < end) {
            // The last frame is cut short so that spans add up exactly: 40 ms runs as 16, 16 and
            // 8. The clock still gains a full 16 each time, so it gets slightly ahead, 48 in this
            // case.
            frame = std::min(frame + 16ms, end);
            clock += 16ms;
            race->tick(frame, paused);
        }
    }
    // The first tick gives the countdown its starting frame. The 2600 ms that follow are just over
    // the 2550 ms it lasts, so the car has barely left the start when this returns.
    void toRace()
    {
        race->startCountdown();
        race->tick(frame, false);
        run(2600ms);
    }
    // Steers for the next gate (right or into a wrong lane) and drives through it.
    void gate(bool right)
    {
        // Asking for the round settles its lanes, so the lane steered for is the one that gets
        // judged.
        const DivavRound* round = race->activeRound();
        const DivavLane target = round->correctChoice().lane;
        // The wrong lane is the left one, or the center if the answer is on the left. The loop
        // below ends when the car has passed the gate, so the race must already be running.
        race->selectLane(right ? target : divavLaneAt(int(target) == 0 ? 1 : 0));
        const int index = race->gateIndex();
        while (race->gateIndex() == index)
            run(16ms);
    }
};

// The screen on the application's services with its drives and ticker in the test's hands.
struct Screen {
    GamePageHarness h;
    // Puts this test's screen in place of the registered one. It is filled in by open() and undone
    // when the object goes.
    std::optional<ScopedGameScreenOverride> row;
    // Points into a ticker that the screen owns, so it is valid only after the screen has been
    // built and while it lives.
    SteppedDivavTicker* ticker = nullptr;
    // One entry per drive the screen asks for, called in order. An entry may throw to make that
    // drive fail.
    std::vector<std::function<DivavRoundSet()>> legs;
    int asked = 0;
    std::vector<Cue> cues;
    GamePlayScreen* page = nullptr;
    DivavGamePlayScreen* s = nullptr;

    // Returns true only when a race was built. A load error ends the wait early and gives false,
    // but s is set by then, so a test can still read the error.
    bool open(GamePlayMode mode)
    {
        row.emplace(QStringLiteral("divav"), [this](const GameBuildArgs& args) -> QWidget* {
            DivavScreenOptions options;
            options.ticker = [this](QObject*) {
                auto manual = std::make_unique<SteppedDivavTicker>();
                ticker = manual.get();
                return manual;
            };
            options.rounds = [this](DivavDriveRequest) -> QCoro::Task<DivavRoundSet> {
                // Counted before the drive is made, so a drive that throws has used up its turn
                // and the next request goes to the next entry. As the lambda is a coroutine, both
                // exceptions come out where the task is awaited, not at the call.
                const int leg = asked++;
                if (leg >= int(legs.size()))
                    throw DivavRoundBuildException(QStringLiteral("No more drives."));
                co_return legs[size_t(leg)]();
            };
            options.cue = [this](Cue c) { cues.push_back(c); };
            return new DivavGamePlayScreen(args, std::move(options));
        });
        page = h.open(QStringLiteral("divav"), mode);
        return waitUntil([&] {
            s = page ? qobject_cast<DivavGamePlayScreen*>(page->game()) : nullptr;
            return s && (s->race() || s->loadError());
        }, std::chrono::seconds(30)) && s->race();
    }
    // Takes just the rounds; the distances and the session from driveOf are dropped, and the
    // screen makes its own drive from them.
    static DivavRoundSet gates(int n)
    {
        DivavRoundSet set;
        set.rounds = driveOf(n).rounds;
        return set;
    }
    // Keeps the lane the car is in, so the caller steers first. It stops once the last gate is
    // passed, which is still short of the finish line.
    void driveThroughGates()
    {
        while (s->race()->gateIndex() < s->race()->roundCount())
            ticker->run(160ms);
    }
};

} // namespace

class TestDivavRace : public QObject {
    Q_OBJECT

private slots:
    void countdown()
    {
        Race r(driveOf(3));
        r->startCountdown();
        QCOMPARE(r.cues, std::vector<Cue>{Cue::trafficBeep});
        // The first frame sets the zero point of the countdown. Its steps then change at 850, 1700
        // and 2550 ms, each checked on the exact millisecond, and the car drives from the last
        // one.
        r->tick(0ms, false);
        // Ticks the race at absolute times, leaving out the harness's 16 ms frames, which would
        // not land on the edges.
        const auto at = [&](std::chrono::milliseconds when) {
            r.race->tick(when, false);
            return r->countdownStep();
        };
        QCOMPARE(at(849ms), 0);
        QCOMPARE(at(850ms), 1);
        QCOMPARE(at(1699ms), 1);
        QCOMPARE(at(1700ms), 2);
        QVERIFY(!r->racing());
        QCOMPARE(at(2550ms), 3);
        QVERIFY(r->racing());
        QCOMPARE(r.cues, (std::vector<Cue>{Cue::trafficBeep, Cue::trafficBeep, Cue::trafficGreen, Cue::engineRev}));
    }

    void pauseExtendsTheCountdown()
    {
        Race r(driveOf(3));
        r->startCountdown();
        r->tick(0ms, false);
        r.run(800ms);
        r.run(3000ms, true);
        r.run(40ms);   // 840 ms counted: still red
        QCOMPARE(r->countdownStep(), 0);
        // Brings the counted time to 2540 ms, 10 short of the start. The 3000 ms of pause count
        // for nothing, or the race would have begun long before.
        r.run(1700ms);
        QVERIFY(!r->racing());
        r.run(100ms);
        QVERIFY(r->racing());
    }

    void lanesBeforeAndDuringTheRace()
    {
        Race r(driveOf(3));
        r->startCountdown();
        r->tick(0ms, false);
        // The key is taken as handled during the countdown, yet the car stays in the center lane.
        // Calling selectLane directly has no effect either.
        QVERIFY(r->handleKey(Qt::Key_Right, false));
        r->selectLane(DivavLane::left);
        QCOMPARE(r->lane(), DivavLane::center);
        r.run(2600ms);
        QVERIFY(r->racing());

        r->selectLane(DivavLane::center);   // the car's own lane: no tilt
        QCOMPARE(r->steer(), 0.0);
        QVERIFY(!r->handleKey(Qt::Key_Right, true));   // a held key's repeats
        QCOMPARE(r->lane(), DivavLane::center);
        QVERIFY(r->handleKey(Qt::Key_A, false));
        QCOMPARE(r->lane(), DivavLane::left);
        QCOMPARE(r->steer(), -DivavRace::kSteerTilt);
        // Already in the leftmost lane, so the move stops at the edge and does not wrap round.
        r->moveLane(-1);
        QCOMPARE(r->lane(), DivavLane::left);
        r.run(300ms);
        QCOMPARE(r->steer(), 0.0);
        QVERIFY(r->handleKey(Qt::Key_3, false));   // a jump over two lanes tilts as one
        QCOMPARE(r->lane(), DivavLane::right);
        QCOMPARE(r->steer(), DivavRace::kSteerTilt);
        // The tilt still stands after 240 ms and is gone after 272, so it ends somewhere between
        // the two.
        r.run(240ms);
        QCOMPARE(r->steer(), DivavRace::kSteerTilt);
        r.run(32ms);
        QCOMPARE(r->steer(), 0.0);
        // A key the race has no use for is reported as not handled, so it can go on to others.
        QVERIFY(!r->handleKey(Qt::Key_Space, false));
    }

    void speedsAndPoints()
    {
        Race r(driveOf(8));
        r.toRace();
        r.gate(true);
        QCOMPARE(r->speed(), 86.4);
        // 65 for the right answer and 4 for the speed at the gate.
        QCOMPARE(r->session().score(), int64_t(65 + 4));
        r.gate(true);
        QCOMPARE(r->speed(), 108.0);
        QCOMPARE(r->session().score(), int64_t(69 + 65 + 12 + 10));   // the session's streak bonus on top
        // Each right answer in a row raises the speed by more than the one before: 86.4 to 108 is
        // 21.6, and 108 to 136.8 is 28.8.
        r.gate(true);
        QVERIFY(qFuzzyCompare(r->speed(), 136.8));
        QCOMPARE(*r.excluded, (QSet<QString>{"H1", "H2", "H3"}));
        // 288 is the top speed, so another right answer leaves it unchanged.
        r->setSpeedForTest(288);
        r.gate(true);
        QCOMPARE(r->speed(), 288.0);
        r->setSpeedForTest(50);
        const int64_t before = r->session().score();
        // The fifth gate is missed at 50: the speed drops to 36, 18 points go and the streak
        // starts again from 0. The skid mark lies in the lane the car was in.
        r.gate(false);
        QCOMPARE(r->speed(), 36.0);
        QCOMPARE(r->session().score(), before - 18);
        QCOMPARE(r->streak(), 0);
        QCOMPARE(int(r->skidTrails().size()), 1);
        QCOMPARE(r->skidTrails()[0].lane, r->lane());
        QCOMPARE(r.gates.back(), std::make_pair(QStringLiteral("H5"), false));
        QCOMPARE(r.cues.back(), Cue::tiresScreech);
        // A missed word is not excluded, so it may come up again in a later drive.
        QVERIFY(!r.excluded->contains(QStringLiteral("H5")));
    }

    void studyPoints()
    {
        Race r(driveOf(3), true);
        r.toRace();
        r.gate(false);
        QCOMPARE(r->session().score(), int64_t(0));   // never below 0
        r.gate(true);   // at 64.8 after the miss: no speed bonus
        QCOMPARE(r->session().score(), int64_t(16));
        // A miss in study mode costs 3, taking 16 down to 13. The first miss cost nothing because
        // the score was at 0.
        r.gate(false);
        QCOMPARE(r->session().score(), int64_t(13));
    }

    void progress()
    {
        Race r(driveOf(20));
        QCOMPARE(r->progressText(), QStringLiteral("1/20"));
        r.toRace();
        for (int i = 0; i < 20; ++i)
            r.gate(i % 3 != 0);
        // The counter stays at the last gate after it has been passed and does not go to 21. With
        // no round left, the distance the car heads for is the finish line.
        QCOMPARE(r->progressText(), QStringLiteral("20/20"));
        QVERIFY(!r->activeRound());
        QCOMPARE(r->activeGateDistance(), r->courseDistance());
    }

    // The right answer never starts in the car's lane at the first four gates; after that at most
    // a fifth of the gates keep it there.
    void arrangement()
    {
        Race r(driveOf(6, DivavLane::center));
        r.keep = 0;   // every draw would keep
        // The car is in the center, where the answer was built, so the race moves it to the right.
        // The two texts change places: other 1.2 now stands in the center.
        QCOMPARE(r->roundForIndex(0)->correctChoice().lane, DivavLane::right);
        QCOMPARE(r->roundForIndex(0)->choices[2].text, QStringLiteral("answer 1"));
        QCOMPARE(r->roundForIndex(0)->choices[1].text, QStringLiteral("other 1.2"));
        // Gate 0 was asked for three times but arranged once. A second arrangement could move the
        // answer while the learner is reading it.
        QCOMPARE(r->arrangedGates(), 1);   // fixed at first use
        // A new race, so that the counts of arranged and kept gates start from nothing.
        Race fresh(driveOf(6, DivavLane::center));
        fresh.keep = 0;
        for (int i = 0; i < 4; ++i)
            QCOMPARE(fresh->roundForIndex(i)->correctChoice().lane, DivavLane::right);
        // The fifth gate is the first that may keep its answer in the car's lane: one kept out of
        // five is exactly a fifth. At the sixth, two out of six would be more, so the answer moves
        // even though the draw says keep.
        QCOMPARE(fresh->roundForIndex(4)->correctChoice().lane, DivavLane::center);
        QCOMPARE(fresh->keptGates(), 1);
        QCOMPARE(fresh->roundForIndex(5)->correctChoice().lane, DivavLane::right);

        Race side(driveOf(2, DivavLane::left));
        // Set before the first look at gate 0, because its lanes are fixed from then on. With the
        // car on the left, the answer moves to the center.
        side->setLaneForTest(DivavLane::left);
        QCOMPARE(side->roundForIndex(0)->correctChoice().lane, DivavLane::center);
    }

    // One stalled frame drives a tenth of a second at most: no gate is judged on answers the car
    // never got to see.
    void stalledFrame()
    {
        Race r(driveOf(3));
        r.toRace();
        // Stops within 5 of the first gate, which stands at 400, so that the stalled frame is the
        // one that may carry the car through it.
        while (r->distance() < 395)
            r.run(16ms);
        const double before = r->distance();
        r.frame += 5000ms;
        r->tick(r.frame, false);
        // Five seconds would have taken the car hundreds of units on. It moves 7.2, enough to pass
        // the first gate but far from the second at 1122.
        QVERIFY(qFuzzyCompare(r->distance(), before + 7.2));
        QVERIFY(r->gateIndex() <= 1);
        r.frame += 5000ms;
        // After this the next tick only notes its time and drives nothing, so the gap of 5 seconds
        // adds not even the capped 7.2.
        r->forgetLastFrame();   // a ticker started again
        r->tick(r.frame, false);
        QVERIFY(qFuzzyCompare(r->distance(), before + 7.2));
    }

    void finishBonus_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int64_t>("bonus");
        // The bonus is 5 points for each whole second under 84: 14 seconds give 70, and 74 seconds
        // give 370. At 84 or more it is 0 and does not turn negative.
        QTest::newRow("70 s") << 70 << int64_t(70);
        QTest::newRow("84 s") << 84 << int64_t(0);
        QTest::newRow("90 s") << 90 << int64_t(0);
        QTest::newRow("10.9 s counts 10") << 10 << int64_t(370);
    }

    void finishBonus()
    {
        QFETCH(int, seconds);
        QFETCH(int64_t, bonus);
        Race r(driveOf(1));
        r.toRace();
        r.gate(true);
        const int64_t points = r->session().score();
        // The monotonic clock alone counts (a wall clock set back changes nothing).
        r.clock = *r.startedAt + std::chrono::seconds(seconds) + 900ms;
        while (!r->finishing()) {
            r.frame += 16ms;
            r->tick(r.frame, false);
        }
        // A bonus of 0 is still present as a value, so an empty one means that the line has not
        // been crossed.
        QCOMPARE(*r->finishBonus(), bonus);
        QCOMPARE(r->session().score(), points + bonus);
        QCOMPARE(r->session().answeredCount(), int64_t(1));   // not an answer
        QCOMPARE(r.finishLines, 1);
        QCOMPARE(r.cues.back(), Cue::cheer);
        QVERIFY(!r->feedbackCorrect());

        // The coast: lanes stay live, the speed falls to 57.6, the car stops 520 past the line.
        const DivavLane lane = r->lane();
        // Picks a direction that stays on the road, as a move against the edge would change
        // nothing.
        r->moveLane(lane == DivavLane::left ? 1 : -1);
        QVERIFY(r->lane() != lane);
        // Far longer than the coast needs: 520 at 57.6 a second takes about 9 seconds. The
        // distance must then stay at the stop, however many frames follow.
        r.run(20s);
        QCOMPARE(r->speed(), DivavRace::kCoastSpeed);
        QCOMPARE(r->distance(), r->courseDistance() + 520);
        // Holds once the car has come to rest, until markFinished() is called. After that it is
        // false, so the end of the drive is handled a single time.
        QVERIFY(r->completeFinishCoast());
        r->markFinished();
        QVERIFY(!r->completeFinishCoast());
    }

    // The stage takes the keys once the race starts; a hidden stage stops the ticker.
    void screenFocusKeysAndTicker()
    {
        Screen t;
        t.legs = {[] { return Screen::gates(2); }};
        QVERIFY(t.open(GamePlayMode::play));
        QVERIFY(waitUntil([&] { return t.ticker->running(); }));
        QCOMPARE(t.cues, std::vector<Cue>{Cue::trafficBeep});
        t.ticker->run(2600ms);
        QVERIFY(t.s->race()->racing());
        QCOMPARE(t.s->window()->focusWidget(), t.s->stage());
        QTest::keyClick(t.s->stage(), Qt::Key_Right);
        QCOMPARE(t.s->race()->lane(), DivavLane::right);
        // The last argument marks the key as an automatic repeat. keyClick sends fresh presses, so
        // the event is built by hand, and the car must stay on the right.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(t.s->stage(), &held);
        QCOMPARE(t.s->race()->lane(), DivavLane::right);

        t.s->stage()->hide();
        QVERIFY(!t.ticker->running());
        const double at = t.s->race()->distance();
        // Time offered to the stopped ticker does not reach the race.
        t.ticker->run(2000ms);
        QCOMPARE(t.s->race()->distance(), at);
        t.s->stage()->show();
        QVERIFY(t.ticker->running());
        t.ticker->run(32ms);
        // Two frames move the car less than 10. The 2000 ms spent hidden are not caught up when
        // the stage shows again.
        QVERIFY(t.s->race()->distance() > at && t.s->race()->distance() < at + 10);
    }

    void emptyDriveFailsTheLoad()
    {
        Screen t;
        // A set without rounds is a load error, not a race of no gates. open() returns false, and
        // the screen is there to be asked for the text.
        t.legs = {[] { return DivavRoundSet(); }};
        QVERIFY(!t.open(GamePlayMode::play));
        QCOMPARE(t.s->loadError(), std::optional<QString>(DivavRoundSet::kNoRoundText));
    }

    // The next study drive fails: the finished drive stays with the notice; Retry makes the whole
    // change of leg again, carrying the score.
    void failedNextDriveAndItsRetry()
    {
        Screen t;
        // Read by reference each time the second drive is asked for, so clearing it later lets the
        // retry succeed.
        bool secondFails = true;
        t.legs = {[] { return Screen::gates(1); },
                  [&]() -> DivavRoundSet {
                      if (secondFails)
                          throw DivavRoundBuildException(QStringLiteral("The pool is gone."));
                      return Screen::gates(2);
                  },
                  [] { return Screen::gates(2); }};
        QVERIFY(t.open(GamePlayMode::study));
        QVERIFY(waitUntil([&] { return t.ticker->running(); }));
        t.ticker->run(2600ms);
        // The drive has a single gate, so steering once is enough for driveThroughGates to pass it
        // with a right answer.
        t.s->race()->selectLane(t.s->race()->activeRound()->correctChoice().lane);
        t.driveThroughGates();
        GameSession* first = t.s->session();
        QCOMPARE(first->score(), int64_t(16 + 4));
        while (!t.s->race()->finishing())
            t.ticker->run(160ms);
        // Copied as a number because the change of leg replaces the session. After the retry,
        // first serves only as an address to compare with.
        const int64_t points = first->score();   // the finish bonus included
        SnackBarHost* snacks = SnackBarHost::of(t.s);
        QVERIFY(snacks);
        QVERIFY(waitUntil([&] { return snacks->actionLabel() == QStringLiteral("Retry"); }, std::chrono::seconds(20)));
        QVERIFY2(snacks->currentText().contains(QStringLiteral("The pool is gone.")), qPrintable(snacks->currentText()));
        // The failed load has changed nothing: the same session is still in place, no load is
        // running and the ticker stands still.
        QCOMPARE(t.s->session(), first);
        QVERIFY(!t.s->loadingNextLeg() && !t.ticker->running());
        secondFails = false;
        // Turns the count back so that the retry calls the second entry again, which now gives two
        // gates.
        t.asked = 1;
        snacks->findChild<QToolButton*>(QStringLiteral("snackBarAction"))->click();
        QVERIFY(waitUntil([&] { return t.s->session() != first; }, std::chrono::seconds(20)));
        QCOMPARE(t.s->race()->roundCount(), 2);
        // The new session starts from the points of the finished drive, and its race begins with a
        // countdown of its own at step 0.
        QCOMPARE(t.s->session()->carriedScore(), points);
        QCOMPARE(t.s->race()->countdownStep(), 0);
        QVERIFY(t.ticker->running());
    }
};

ZYV_QTEST_MAIN(TestDivavRace)
} // namespace tst_divav_race
#include "tst_divav_race.moc"
