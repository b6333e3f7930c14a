// The DIVAV scene: its geometry as tables, the road's bend, car poses and anchors, the signs a
// frame shows, and taps and swipes on the stage.
#include "games/divav/divav_scene_painter.h"
#include "games/divav/divav_sign.h"
#include "games/divav/divav_stage.h"
#include "support/test_main.h"

#include <QMouseEvent>
#include <QTest>

using namespace zyv;
using namespace std::chrono_literals;

namespace tst_divav_scene {

namespace {

// A round whose right answer stands in the center lane; Hebrew answers under an English prompt,
// or (`promptLanguage` set) the other way round.
DivavRound roundOf(const QString& prompt, const QStringList& answers,
                   std::optional<BiblicalLanguage> promptLanguage = std::nullopt)
{
    // Needs at least three answers, in lane order; the second is the right one. The choices get a
    // language just when the prompt has none, which keeps to the rule that one side of a round is
    // in the original language.
    DivavRound round;
    round.key = QStringLiteral("H1");
    round.prompt = prompt;
    round.answer = answers[1];
    round.promptLanguage = promptLanguage;
    if (!promptLanguage)
        round.choiceLanguage = BiblicalLanguage::hebrew;
    for (int lane = 0; lane < 3; ++lane)
        round.choices.push_back({DivavLane(lane), answers[lane], lane == 1, round.choiceLanguage});
    return round;
}

DivavRound roundOf()
{
    return roundOf(QStringLiteral("word"), {QStringLiteral("אמר"), QStringLiteral("דבר"), QStringLiteral("שם")});
}

// A reading round: the pointed word above the road, its reading among the answers.
DivavRound hebrewPromptOf()
{
    // The vowel points and the accent below the letters push the ink further down than plain
    // letters would, which makes this the harder prompt to keep clear of the answers.
    return roundOf(QStringLiteral("לַמִּשְׁכָּ֑ן׃"),
                   {QStringLiteral("dāḇār"), QStringLiteral("lammiškān"), QStringLiteral("bərōš")},
                   BiblicalLanguage::hebrew);
}

// Where a sign's text is inked, in the stage's coordinates: its dark pixels on the light panel.
QRect inkOf(QWidget* sign)
{
    // The grabbed image is in device pixels, while widget geometry is in logical ones, so each
    // position is divided by the pixel ratio. At a ratio of 2, image column 41 becomes 20.
    const QImage image = sign->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    // Starts empty and grows by one pixel's rectangle at a time. It stays empty when nothing dark
    // is found, which callers must check, since an empty rectangle intersects nothing.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160 && qAlpha(image.pixel(x, y)) > 128)
                ink |= QRect(int(x / dpr), int(y / dpr), 1, 1);
    return ink.translated(sign->pos());
}

// A racing stage of 900 × 600, whose thirds meet at x 300 and 600, and a record of what it
// reports: a tap ends in selected, a swipe in moves. The callbacks hold a pointer to this object,
// so it must stay where it was made.
struct Gestures {
    DivavStage stage;
    std::vector<DivavLane> selected;
    std::vector<int> moves;
    quint64 time = 1000;

    Gestures()
    {
        stage.resize(900, 600);
        stage.onSelectLane = [this](DivavLane lane) { selected.push_back(lane); };
        stage.onMoveLane = [this](int step) { moves.push_back(step); };
        stage.show();
        DivavStageInputs inputs;
        inputs.racing = true;
        stage.present(inputs, 0ms);
    }
    void send(QEvent::Type type, QPointF at, quint64 after)
    {
        // Each event's time is counted on by hand in milliseconds. Drag speeds then follow from
        // the numbers in the test and not from how fast the machine runs it.
        time += after;
        QMouseEvent event(type, at, stage.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(time);
        // The event is handled before this returns, so a callback it sets off has already been
        // recorded when the next line runs.
        QCoreApplication::sendEvent(&stage, &event);
    }
    // A drag that leaves the tap's reach at once, then moves at `speed` px/s for 300 ms.
    void swipe(QPointF from, double speed)
    {
        send(QEvent::MouseButtonPress, from, 0);
        // This first jump covers 20 px in 20 ms, which is 1000 px/s. It must not count towards the
        // speed of the swipe, or the slow drag would pass as a fast one.
        QPointF at = from + QPointF(speed >= 0 ? 20 : -20, 0);
        send(QEvent::MouseMove, at, 20);
        // Six steps of 50 ms, each 0.05 of the speed: at 80 px/s that is 4 px a step, at 60 px/s 3
        // px.
        for (int i = 0; i < 6; ++i) {
            at += QPointF(speed * 0.05, 0);
            send(QEvent::MouseMove, at, 50);
        }
        send(QEvent::MouseButtonRelease, at, 0);
    }
};

} // namespace

// The geometry, pose and line tests call plain functions with numbers. The others drive a real
// DivavStage through present(), which takes the inputs and the time of the frame; eases can
// therefore be checked at exact moments without waiting. The exception is the held tap, which
// waits on the event loop.
class TestDivavScene : public QObject {
    Q_OBJECT

private slots:
    void geometry()
    {
        const DivavSceneGeometry g{1000, 660};
        QCOMPARE(g.horizonY(), 0.27 * 660);
        QCOMPARE(g.roadY(1), 0.78 * 660);
        QCOMPARE(g.roadY(0), g.horizonY());
        // Depth may go past 1: such a point lies below the car line, where the road runs on
        // towards the viewer.
        QVERIFY(g.roadY(1.2) > g.carLineY());
        QCOMPARE(g.roadWidth(g.horizonY()), 160.0);
        // The depth stops at 1.38 however far down the point lies.
        QCOMPARE(g.roadDepth(10000), 1.38);
        // On a stage 1000 wide the lane at the car line is held to 340.
        QCOMPARE(g.carLaneWidth(), 340.0);
        // The car is sized from the held lane, not from the stage: 0.58 × 340 = 197.2 wide, and
        // 1.1 times that, 216.92, high.
        QVERIFY(qFuzzyCompare(g.carSize().width(), 197.2));
        QVERIFY(qFuzzyCompare(g.carSize().height(), 216.92));
        // On a narrow stage the lane is 180. Three of these would take 540, more than the 400
        // there are, so the car keeps a readable size at the cost of fitting three abreast.
        QCOMPARE((DivavSceneGeometry{400, 660}).carLaneWidth(), 180.0);
        // The side lanes' centres lie 72 from the edges; the car box stays whole on the stage.
        QVERIFY(qFuzzyCompare(g.carCenterX(g.laneCenterX(DivavLane::left, g.carLineY(), 0)), 98.6 + 8));
        // The hold at the edges leaves a car in the center lane where it is.
        QCOMPARE(g.carCenterX(g.laneCenterX(DivavLane::center, g.carLineY(), 0)), g.laneCenterX(DivavLane::center, g.carLineY(), 0));
        // The edge limit is half the car, 98.6, plus a margin of 8, so 106.6 from either side. The
        // shift is the held centre minus the lane's own centre, here 893.4 minus the right lane's.
        QVERIFY(qFuzzyCompare(g.carLaneShift(DivavLane::right, 0), 1000 - 106.6 - g.laneCenterX(DivavLane::right, g.carLineY(), 0)));
        // The first argument is the distance driven, the second the object's place on the course.
        // Something 420 ahead has just come into view at 0, 210 ahead is halfway at 0.5, and what
        // has been passed stays at 1.
        QCOMPARE(DivavSceneGeometry::worldDepthT(100, 520), 0.0);
        QCOMPARE(DivavSceneGeometry::worldDepthT(100, 310), 0.5);
        QCOMPARE(DivavSceneGeometry::worldDepthT(100, 50), 1.0);
        const double y = g.carLineY();
        QVERIFY(qFuzzyCompare(g.laneRightX(DivavLane::left, y, 0) - g.laneLeftX(DivavLane::left, y, 0), g.roadWidth(y) / 3));
        QCOMPARE(g.laneCenterX(DivavLane::center, y, 0), g.w / 2 + g.curveOffset(y, 0));
    }

    void tapThirds_data()
    {
        // A 900 wide stage has its thirds at 300 and 600. Both borders belong to the center lane,
        // so a tap right on one never steers outwards.
        QTest::addColumn<double>("x");
        QTest::addColumn<DivavLane>("lane");
        QTest::newRow("left") << 299.0 << DivavLane::left;
        QTest::newRow("left edge of the middle") << 300.0 << DivavLane::center;
        QTest::newRow("right edge of the middle") << 600.0 << DivavLane::center;
        QTest::newRow("right") << 601.0 << DivavLane::right;
    }

    void tapThirds()
    {
        QFETCH(double, x);
        QFETCH(DivavLane, lane);
        QCOMPARE((DivavSceneGeometry{900, 600}).laneForTap(x), lane);
    }

    void bend_data()
    {
        // Each index is a point 1250 further along the course. The targets swing from side to side
        // and are cut at 0.85 either way; the first and last rows are the ones that reach the cut.
        QTest::addColumn<int>("i");
        QTest::addColumn<double>("target");
        QTest::newRow("-1 held to 0.85") << -1 << 0.85;
        QTest::newRow("0") << 0 << -0.1316087719751522;
        QTest::newRow("1") << 1 << 0.2883725021529244;
        QTest::newRow("2") << 2 << -0.35471278869954403;
        QTest::newRow("3") << 3 << 0.520754627941642;
        QTest::newRow("10 held to -0.85") << 10 << -0.85;
    }

    void bend()
    {
        QFETCH(int, i);
        QFETCH(double, target);
        QVERIFY(std::abs(DivavSceneGeometry::bendTarget(i) - target) < 1e-9);
        QVERIFY(std::abs(DivavSceneGeometry::roadBend(1250.0 * i) - target) < 1e-9);
        // Halfway between two points the bend is the mean of both. Between 0 and 1 that is
        // (-0.1316 + 0.2884) / 2, about 0.0784, at distance 625.
        const double half = (DivavSceneGeometry::bendTarget(i) + DivavSceneGeometry::bendTarget(i + 1)) / 2;
        QVERIFY(std::abs(DivavSceneGeometry::roadBend(1250.0 * i + 625) - half) < 1e-9);
        // The whole road shifts: fully at the horizon, by 0.65 at depth 1.
        const DivavSceneGeometry g{1000, 660};
        // On this stage a full bend of 1 would move the horizon by 58 px. Index 3 has 0.5208, so
        // about 30.2 px at the horizon and 0.65 of that, 19.6 px, further down.
        const double shift = g.curveOffset(g.horizonY(), 1250.0 * i);
        QVERIFY(std::abs(shift - target * 58) < 1e-6);
        QVERIFY(std::abs(g.curveOffset(0.86 * 660, 1250.0 * i) - 0.65 * shift) < 1e-6);
    }

    void scalesAndDial()
    {
        QCOMPARE(divavApproachScale(0), 0.78);
        QCOMPARE(divavApproachScale(1), 1.36);
        // Progress beyond 1 is held, so a sign does not go on growing once its gate has been
        // passed.
        QCOMPARE(divavApproachScale(3), 1.36);
        QCOMPARE(divavDialReadout(1), 25);
        QCOMPARE(divavDialReadout(4), 100);
        // The dial shows 25 for each unit of the speed ratio, rounded: 0.5 gives 12.5, shown as
        // 13.
        QCOMPARE(divavDialReadout(0.5), 13);
        QCOMPARE(divavDialReadout(0), 0);
    }

    void poses_data()
    {
        // A clear steer decides the pose, and its sprite swings the opposite way to the move. When
        // the steer is close to zero, as with 0.02, the lane decides instead, and there the side
        // does match.
        QTest::addColumn<double>("steer");
        QTest::addColumn<DivavLane>("lane");
        QTest::addColumn<DivavCarPose>("pose");
        QTest::newRow("a move right swings left") << 0.34 << DivavLane::right << DivavCarPose::hardLeft;
        QTest::newRow("a move left swings right") << -0.34 << DivavLane::left << DivavCarPose::hardRight;
        QTest::newRow("small steer: the lane") << 0.02 << DivavLane::right << DivavCarPose::slightRight;
        QTest::newRow("left lane") << 0.0 << DivavLane::left << DivavCarPose::slightLeft;
        QTest::newRow("center lane") << 0.0 << DivavLane::center << DivavCarPose::center;
    }

    void poses()
    {
        QFETCH(double, steer);
        QFETCH(DivavLane, lane);
        QFETCH(DivavCarPose, pose);
        QCOMPARE(divavCarPose(steer, lane), pose);
    }

    void spritesAndAnchors()
    {
        QCOMPARE(divavCarAsset(DivavCarPose::hardLeft), QStringLiteral("assets/play/divav/car_hard_left.png"));
        QCOMPARE(divavCarAsset(DivavCarPose::slightRight), QStringLiteral("assets/play/divav/car_slight_right.png"));
        QCOMPARE(divavCarAnchors(DivavCarPose::center).lampSize, QSizeF(0.13, 0.10));
        QCOMPARE(divavCarAnchors(DivavCarPose::hardRight).smoke[1], QPointF(0.81, 0.70));
        // The text is pinned letter for letter, with its leading underscore and type name.
        QCOMPARE(toText(DivavCarPose::slightLeft), QStringLiteral("_DivavCarPose.slightLeft"));
    }

    void startAndFinishLines_data()
    {
        // The start line shows from 0 to 180 driven; the finish from 420 before to 210 after the
        // end of the course. Both ends of each range are included, so every limit has a row on it
        // and a row one step past it.
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("finish");
        // The course ends at 5000.
        QTest::newRow("at the start: on the car line") << 0.0 << true << false;
        QTest::newRow("180 in") << 180.0 << true << false;
        QTest::newRow("past 180") << 181.0 << false << false;
        QTest::newRow("421 before the finish") << 4579.0 << false << false;
        QTest::newRow("420 before the finish") << 4580.0 << false << true;
        QTest::newRow("210 after") << 5210.0 << false << true;
        QTest::newRow("211 after") << 5211.0 << false << false;
    }

    void startAndFinishLines()
    {
        QFETCH(double, distance);
        QFETCH(bool, start);
        QFETCH(bool, finish);
        // An empty optional means that the line is not in this frame.
        QCOMPARE(divavStartLineDepth(distance).has_value(), start);
        QCOMPARE(divavFinishDepth(distance, 5000).has_value(), finish);
        // A depth of 1 is the car line, where the car stands before the start.
        QCOMPARE(*divavStartLineDepth(0), 1.0);
    }

    // Before the race: the instruction and the light; racing: the prompt, and the answers once
    // their gate is less than 420 ahead; after the last gate nothing of a round.
    void signs()
    {
        DivavStage stage;
        stage.resize(1000, 660);
        stage.show();
        DivavStageInputs inputs;
        inputs.round = roundOf();
        // The gate is near enough for its answers to be in view already, so just the missing
        // racing flag keeps them hidden in this first frame.
        inputs.activeGateDistance = 400;
        stage.present(inputs, 0ms);
        QVERIFY(stage.instructionSign()->isVisible());
        QCOMPARE(stage.instructionSign()->text(), DivavStage::kInstruction);
        QVERIFY(!stage.promptSign()->isVisible());
        QVERIFY(!stage.answerLabel(DivavLane::left)->isVisible());

        inputs.racing = true;
        stage.present(inputs, 16ms);   // the gate 400 ahead
        QVERIFY(!stage.instructionSign()->isVisible());
        QCOMPARE(stage.findChild<QLabel*>(QStringLiteral("divav-current-prompt"))->text(), QStringLiteral("word"));
        QVERIFY(stage.promptSign()->isVisible());
        QVERIFY(stage.answerLabel(DivavLane::left)->isVisible());
        auto* center = stage.findChild<QLabel*>(QStringLiteral("divav-lane-center"));
        QCOMPARE(center->text(), QStringLiteral("דבר"));
        // Plain text, so that an answer holding characters such as < or & is shown as written and
        // not read as markup.
        QCOMPARE(center->textFormat(), Qt::PlainText);
        // The center label stands higher than the other two; all three near the horizon.
        QVERIFY(center->geometry().bottom() < stage.answerLabel(DivavLane::left)->geometry().top() + 4);
        // The height 400 ahead, kept to compare with the frame 10 ahead, where the sign has to be
        // larger and in the lower part of the stage.
        const int far = stage.answerLabel(DivavLane::right)->height();
        inputs.distance = 390;
        stage.present(inputs, 32ms);
        QVERIFY(stage.answerLabel(DivavLane::right)->height() > far);
        QVERIFY(stage.answerLabel(DivavLane::right)->geometry().center().y() > 0.6 * 660);

        inputs.activeGateDistance = 900;
        stage.present(inputs, 48ms);   // 510 ahead: out of view
        QVERIFY(!stage.answerLabel(DivavLane::center)->isVisible());
        // The race still runs; the prompt goes because there is no round left to show.
        inputs.round.reset();
        stage.present(inputs, 64ms);
        QVERIFY(!stage.promptSign()->isVisible());
    }

    void answersInFrontOfThePrompt_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("hebrewPrompt");
        // The stage that a window of 900 × 600 and of 1280 × 720 leaves below the bars.
        QTest::newRow("Hebrew prompt at 900x600") << QSize(900, 512) << true;
        QTest::newRow("Hebrew prompt at 1280x720") << QSize(1280, 632) << true;
        QTest::newRow("Hebrew answers at 900x600") << QSize(900, 512) << false;
        QTest::newRow("Hebrew answers at 1280x720") << QSize(1280, 632) << false;
    }

    // Over a gate's whole approach nothing stands in front of an answer, and the prompt's text
    // stays clear above the answers, the center one rising highest near the horizon.
    void answersInFrontOfThePrompt()
    {
        QFETCH(QSize, size);
        QFETCH(bool, hebrewPrompt);
        DivavStage stage;
        stage.resize(size);
        stage.show();
        DivavStageInputs inputs;
        inputs.round = hebrewPrompt ? hebrewPromptOf() : roundOf();
        inputs.racing = true;
        inputs.countdownStep = 3;
        inputs.activeGateDistance = 2000;
        inputs.distance = 1600;
        stage.present(inputs, 0ms);
        // Measured once, before the approach, so the check below counts on the prompt keeping its
        // place and text while the gate comes nearer.
        const QRect ink = inkOf(stage.promptSign());
        // With no ink found, every later check against it would pass without testing anything.
        QVERIFY(!ink.isEmpty());
        // From the first whole step inside the 420 in view down to 6 ahead: 60 frames, 7 apart.
        for (int ahead = 419; ahead >= 0; ahead -= 7) {
            inputs.distance = 2000 - ahead;
            stage.present(inputs, std::chrono::milliseconds(2000 - ahead));
            for (DivavLane lane : {DivavLane::left, DivavLane::center, DivavLane::right}) {
                DivavSign* label = stage.answerLabel(lane);
                QVERIFY(label->isVisible());
                // Qt paints sibling widgets in the order of the children list, so whatever comes
                // after the label lies over it. Hidden children and those that are not widgets
                // cover nothing and are passed over.
                const QObjectList& stack = stage.children();
                for (qsizetype i = stack.indexOf(label) + 1; i < stack.size(); ++i) {
                    auto* above = qobject_cast<QWidget*>(stack[i]);
                    if (above && above->isVisible() && above->geometry().intersects(label->geometry()))
                        QFAIL(qPrintable(QStringLiteral("%1 ahead: %2 covers %3")
                                             .arg(ahead).arg(above->objectName(), label->objectName())));
                }
                // The label's whole panel is held against the prompt's ink alone. The two panels
                // may overlap as long as the text itself stays free.
                QVERIFY2(!label->geometry().intersects(ink),
                         qPrintable(QStringLiteral("%1 ahead: %2 at y %3 on the prompt's text down to %4")
                                        .arg(ahead).arg(label->objectName()).arg(label->y()).arg(ink.bottom())));
            }
        }
    }

    // The car eases into a new lane in 180 ms and the dial to a new speed in 520 ms.
    void eases()
    {
        DivavStage stage;
        stage.resize(1000, 660);
        DivavStageInputs inputs;
        inputs.racing = true;
        stage.present(inputs, 0ms);
        const double middle = stage.carCenterX();
        inputs.lane = DivavLane::right;
        // The frame that first sees the new lane starts the ease, so the car has not moved yet.
        stage.present(inputs, 1000ms);
        QCOMPARE(stage.carCenterX(), middle);
        // 90 of 180 ms: the car must be truly under way, neither at the old lane nor at the new
        // one.
        stage.present(inputs, 1090ms);
        QVERIFY(stage.carCenterX() > middle && stage.carCenterX() < middle + stage.geometry().roadWidth(0.78 * 660) / 3);
        stage.present(inputs, 1180ms);
        const DivavSceneGeometry g = stage.geometry();
        // At the end of the ease the car stands in the next lane, one third of the road away, but
        // drawn in as far as the stage's edge demands. The driven distance never changes here, so
        // no bend of the road adds to the shift.
        QVERIFY(qFuzzyCompare(stage.carCenterX(), g.carCenterX(middle + g.roadWidth(0.78 * 660) / 3)));
        QVERIFY(stage.carCenterX() + g.carSize().width() / 2 <= 1000);
        // The dial has had 1180 ms since the first frame, more than twice its 520 ms.
        QVERIFY(stage.dialValue() > 0.99);   // 25 at the starting speed once eased
        inputs.speedRatio = 4;
        // The first call lets the stage see the new speed and starts the ease at 1200; the second
        // comes exactly 520 ms later, when it has to be done.
        stage.present(inputs, 1200ms);
        stage.present(inputs, 1720ms);
        QCOMPARE(divavDialReadout(stage.dialValue()), 100);
        inputs.speedRatio = 0.5;
        stage.present(inputs, 1730ms);
        stage.present(inputs, 2250ms);
        QCOMPARE(divavDialReadout(stage.dialValue()), 13);
    }

    void gestures_data()
    {
        // The two slower and faster rows bracket the speed a drag needs to count as a swipe. The
        // sign of the speed gives the direction of the step.
        QTest::addColumn<double>("speed");
        QTest::addColumn<std::vector<int>>("moves");
        QTest::newRow("60 px/s does nothing") << 60.0 << std::vector<int>{};
        QTest::newRow("80 px/s moves right") << 80.0 << std::vector<int>{1};
        QTest::newRow("-80 px/s moves left") << -80.0 << std::vector<int>{-1};
    }

    // A swipe from the left third moves one lane from the car's, never first to the pressed third.
    void gestures()
    {
        QFETCH(double, speed);
        QFETCH(std::vector<int>, moves);
        Gestures g;
        g.swipe(QPointF(100, 400), speed);
        QCOMPARE(g.moves, moves);
        // The press at x 100 lies in the left third, so this would hold the left lane if the drag
        // had been taken for a tap as well.
        QVERIFY(g.selected.empty());
    }

    // Only the drag's end counts: a fast start that slows to a crawl is no swipe.
    void swipeEndSpeed()
    {
        // 200 px in the first 50 ms is 4000 px/s, then 2 px in each 100 ms is 20 px/s. The mean
        // over the whole drag would still be 816 px/s, so an average would wrongly make it a
        // swipe. It has also gone too far to be a tap.
        Gestures g;
        g.send(QEvent::MouseButtonPress, QPointF(450, 400), 0);
        g.send(QEvent::MouseMove, QPointF(650, 400), 50);
        g.send(QEvent::MouseMove, QPointF(652, 400), 100);
        g.send(QEvent::MouseMove, QPointF(654, 400), 100);
        g.send(QEvent::MouseButtonRelease, QPointF(654, 400), 0);
        QVERIFY(g.moves.empty() && g.selected.empty());
    }

    void taps()
    {
        Gestures g;
        g.send(QEvent::MouseButtonPress, QPointF(100, 400), 0);
        // A drift of 10 px stays within a tap's reach, so the release still counts as a tap.
        g.send(QEvent::MouseMove, QPointF(110, 400), 30);
        g.send(QEvent::MouseButtonRelease, QPointF(110, 400), 30);
        QCOMPARE(g.selected, std::vector<DivavLane>{DivavLane::left});
        // Held still for 100 ms: a tap before the release, and only one.
        g.send(QEvent::MouseButtonPress, QPointF(800, 400), 0);
        // The hold runs on real time, not on the timestamps sent, so the test has to let the event
        // loop run until the tap is reported.
        QTRY_COMPARE(g.selected.size(), size_t(2));
        QCOMPARE(g.selected.back(), DivavLane::right);
        // The press has been spent on that tap. Moving on by 100 px in 200 ms, which is 500 px/s,
        // must give no swipe, and the release must give no second tap.
        g.send(QEvent::MouseMove, QPointF(700, 400), 200);
        g.send(QEvent::MouseButtonRelease, QPointF(690, 400), 10);
        QCOMPARE(g.selected.size(), size_t(2));
        QVERIFY(g.moves.empty());
    }
};

// Stands inside the namespace with the class it names, and before the moc include that Q_OBJECT in
// a .cpp file needs.
ZYV_QTEST_MAIN(TestDivavScene)
} // namespace tst_divav_scene
#include "tst_divav_scene.moc"
