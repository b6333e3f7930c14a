#pragma once

#include "games/divav/divav_race.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace zyv {

// Where things sit on a stage of w × h: the road in perspective from the horizon (0.27 h) to the
// car line (0.78 h), three lanes, bending with the distance driven.
struct DivavSceneGeometry {
    double w = 0;
    double h = 0;

    double horizonY() const { return 0.27 * h; }
    double carLineY() const { return 0.78 * h; }
    double roadDepth(double y) const;
    double roadWidth(double y) const;
    // Row of depth parameter t: 0 the horizon, 1 the car line, above 1 below it.
    double roadY(double t) const;
    static double worldDepthT(double distance, double trackPosition);
    double curveOffset(double y, double distance) const;
    static double roadBend(double distance);
    static double bendTarget(int i);
    double laneCenterX(DivavLane lane, double y, double distance) const;
    double laneDividerX(int k, double y, double distance) const;
    double laneLeftX(DivavLane lane, double y, double distance) const;
    double laneRightX(DivavLane lane, double y, double distance) const;
    DivavLane laneForTap(double x) const;
    // The lane's width on the car line, held to 180..340, and the car box it gives.
    double carLaneWidth() const;
    QSizeF carSize() const;
    // The car box kept whole on the stage: the side lanes' centres lie near the edges (the road is
    // wider than the stage at the car line), where a car drawn on them would be cut off.
    double carCenterX(double laneCenter) const;
    // How far the car of `lane` stands from the lane's centre; wheel marks follow it.
    double carLaneShift(DivavLane lane, double distance) const;
};

enum class DivavCarPose { hardLeft, slightLeft, center, slightRight, hardRight };

QString toText(DivavCarPose pose);
// A fresh steer shows the car swinging into the move (a move right shows `hardLeft`); otherwise
// the lane decides.
DivavCarPose divavCarPose(double steer, DivavLane lane);
QString divavCarAsset(DivavCarPose pose);

// Where the painted smoke and lamp light fall, as fractions of the car box: on the sprite's rear
// wheels and brake lamps.
struct DivavCarEffectAnchors {
    std::array<QPointF, 2> smoke;
    std::array<QPointF, 2> lamps;
    QSizeF lampSize;
};
const DivavCarEffectAnchors& divavCarAnchors(DivavCarPose pose);

struct DivavScenePalette {
    QColor skyTop, skyBottom, farRidge, nearRidge, ground, road, trunk, crown, rock;
    static DivavScenePalette forBrightness(bool dark);
};

// 0.78 at the horizon to 1.36 on the car line.
double divavApproachScale(double t);
// The speed dial's read-out: 25 at the starting speed, halves away from zero.
int divavDialReadout(double value);
// The start line's depth, or none once it is out of view (the first 180 units).
std::optional<double> divavStartLineDepth(double distance);
// The finish band's depth, or none outside 420 before to 210 after the finish.
std::optional<double> divavFinishDepth(double distance, double courseDistance);
// Top-left of an answer label of `size` whose gate is at depth t.
QPointF divavLabelOrigin(const DivavSceneGeometry& g, DivavLane lane, double t, double distance, QSizeF size);

// What one frame shows; the stage fills it from the race.
struct DivavSceneFrame {
    bool dark = false;
    double distance = 0;
    double courseDistance = 1500;
    std::vector<DivavSkidTrail> skidTrails;
    // The car: its eased centre x, pose and the feedback of the last gate.
    double carCenterX = 0;
    DivavCarPose pose = DivavCarPose::center;
    std::optional<bool> feedbackCorrect;
    double feedbackProgress = 0;
    double dialValue = 0;     // eased speed ratio
    int countdownStep = 0;
    bool racing = false;
};

class DivavBackdrop;

// What the speed dial keeps between frames: its face, drawn once per size, and the read-outs it
// has shown, laid out once each.
struct DivavDialCache {
    QImage face;
    QSizeF size;
    qreal dpr = 0;
    QHash<int, QStaticText> readouts;
};

// The backdrop, the road and everything on it, back to front; `sprite` is the pose's image
// already scaled to the car box (or null).
void paintDivavScene(QPainter& p, const DivavSceneGeometry& g, const DivavSceneFrame& frame, DivavBackdrop& backdrop);
void paintDivavCar(QPainter& p, const DivavSceneGeometry& g, const DivavSceneFrame& frame, const QImage* sprite);
void paintDivavDial(QPainter& p, const QRectF& box, double value, bool dark, DivavDialCache& cache);
void paintDivavTrafficLight(QPainter& p, const QRectF& box, int step);
QRectF divavDialBox();
QRectF divavTrafficLightBox(double stageWidth);

} // namespace zyv
