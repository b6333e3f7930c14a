/*
 * Paints the driving view: road, roadside, marks, car with its verdict effects, dial and traffic
 * light. A track position becomes a depth t, 0 at the horizon and 1 at the car; roadY() turns t
 * into a screen row, and the road's width, bend and lane centres follow from that row, which keeps
 * things on the road aligned. paintDivavScene() leaves its render hint, pen and brush set on the
 * painter, while the car, dial and traffic light restore it. The dial's face and texts stay in the
 * caller's cache between frames.
 */
#include "games/divav/divav_scene_painter.h"

#include "games/divav/divav_backdrop.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStaticText>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace zyv {

namespace {

constexpr double kPi = 3.14159265358979323846;

double fract(double v)
{
    return v - std::floor(v);
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// A soft glow: QPainter has no blur, so a radial gradient fading out over `spread`.
void paintGlow(QPainter& p, const QPointF& centre, double radius, double spread, const QColor& colour)
{
    const double outer = radius + spread;
    if (outer <= 0)
        return;
    QRadialGradient gradient(centre, outer);
    gradient.setColorAt(0, colour);
    // Solid up to `radius`, then fading: radius 30 with spread 10 puts this stop at 0.75. The cap
    // at 0.99 keeps it apart from the clear stop at 1 when the spread is 0.
    gradient.setColorAt(std::clamp(radius / outer, 0.0, 0.99), colour);
    gradient.setColorAt(1, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, outer, outer);
}

// `foot` is the pole's lower end, and the cloth hangs from its top on the side given. The pole is
// 22 px high at depth 0 and 74 px at depth 1.
void paintFlag(QPainter& p, const QPointF& foot, double depth, bool pointsRight)
{
    const double pole = 22 + 52 * depth;
    const double clothW = 18 + 30 * depth;
    const double clothH = 12 + 20 * depth;
    p.setPen(QPen(QColor(0xFF6B4423), std::max(2.0, 2 + 2 * depth), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(foot, foot - QPointF(0, pole));
    const double left = pointsRight ? foot.x() : foot.x() - clothW;
    const QRectF cloth(left, foot.y() - pole, clothW, clothH);
    p.setPen(Qt::NoPen);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            p.setBrush((r + c) % 2 ? QColor(0xFF161616) : QColor(Qt::white));
            p.drawRect(QRectF(cloth.left() + c * clothW / 3, cloth.top() + r * clothH / 2, clothW / 3, clothH / 2));
        }
}

} // namespace

double DivavSceneGeometry::roadDepth(double y) const
{
    // Depth is linear in y: 0 at the horizon, 1 at 86% of the height, and held at 1.38 further
    // down. A view with no room below the horizon gives 0 instead of a division by zero.
    const double span = 0.86 * h - horizonY();
    if (span <= 0)
        return 0;
    return std::clamp((y - horizonY()) / span, 0.0, 1.38);
}

double DivavSceneGeometry::roadWidth(double y) const
{
    return w * (0.16 + 1.30 * roadDepth(y));
}

double DivavSceneGeometry::roadY(double t) const
{
    // The power packs far rows towards the horizon: t = 0.5 is only about 26% of the way down to
    // the car. A t above 1 runs on below the car line; a negative t is held at the horizon, as
    // pow() would give NaN for it.
    return horizonY() + (carLineY() - horizonY()) * std::pow(std::max(0.0, t), 1.92);
}

double DivavSceneGeometry::worldDepthT(double distance, double trackPosition)
{
    // A position 420 units ahead or more gives 0, one 105 ahead gives 0.75, and the car's own
    // position or anything behind it gives 1. Things that must slide past the car use the same
    // formula without the upper limit.
    return std::clamp(1 - (trackPosition - distance) / DivavRace::kViewDepth, 0.0, 1.0);
}

double DivavSceneGeometry::curveOffset(double y, double distance) const
{
    // The bend shows most at the horizon and 35% less at depth 1: a bend of 0.85 with w = 1000
    // shifts the road by 49.3 px there and about 32 px here.
    return roadBend(distance) * w * 0.058 * (1 - 0.35 * roadDepth(y));
}

double DivavSceneGeometry::roadBend(double distance)
{
    const double x = distance / 1250;
    const double i = std::floor(x);
    const double f = x - i;
    const double a = bendTarget(int(i));
    const double b = bendTarget(int(i) + 1);
    // The smoothstep weight is flat at both ends, so the bend passes from one 1250-unit stretch to
    // the next without a kink. Halfway, at distance 625, it is the mean of the two targets.
    return a + (b - a) * f * f * (3 - 2 * f);
}

double DivavSceneGeometry::bendTarget(int i)
{
    // A fixed hash of the index, not a random draw: a stretch has to bend the same way in every
    // frame. The result lies in [-0.85, 0.85].
    const double v = std::sin((i + 17) * 12.9898) * 43758.5453;
    return std::clamp(2 * fract(v) - 1, -0.85, 0.85);
}

double DivavSceneGeometry::laneCenterX(DivavLane lane, double y, double distance) const
{
    // Relies on the lanes being numbered 0, 1 and 2 from left to right, as laneLeftX() and
    // laneRightX() do.
    return w / 2 + curveOffset(y, distance) + (int(lane) - 1) * roadWidth(y) / 3;
}

double DivavSceneGeometry::laneDividerX(int k, double y, double distance) const
{
    return w / 2 + curveOffset(y, distance) - roadWidth(y) / 2 + k * roadWidth(y) / 3;
}

double DivavSceneGeometry::laneLeftX(DivavLane lane, double y, double distance) const
{
    return laneDividerX(int(lane), y, distance);
}

double DivavSceneGeometry::laneRightX(DivavLane lane, double y, double distance) const
{
    return laneDividerX(int(lane) + 1, y, distance);
}

DivavLane DivavSceneGeometry::laneForTap(double x) const
{
    // Thirds of the view, not of the drawn road, so the bend does not change what a tap means.
    // With w = 900, x = 300 and x = 600 both still count as centre.
    if (x < w / 3)
        return DivavLane::left;
    if (x > 2 * w / 3)
        return DivavLane::right;
    return DivavLane::center;
}

double DivavSceneGeometry::carLaneWidth() const
{
    return std::clamp(roadWidth(carLineY()) / 3, 180.0, 340.0);
}

QSizeF DivavSceneGeometry::carSize() const
{
    const double width = 0.58 * carLaneWidth();
    return {width, 1.1 * width};
}

double DivavSceneGeometry::carCenterX(double laneCenter) const
{
    const double half = carSize().width() / 2 + 8;
    // Too narrow for the car and its 8 px margins. Centring it also keeps clamp() from getting a
    // lower limit above its upper one, which is undefined.
    if (w < 2 * half)
        return w / 2;
    return std::clamp(laneCenter, half, w - half);
}

double DivavSceneGeometry::carLaneShift(DivavLane lane, double distance) const
{
    // Zero while the car fits on its lane's centre, otherwise how far the view's edge pushed it
    // in. The skid trails need it to start under the wheels.
    const double centre = laneCenterX(lane, carLineY(), distance);
    return carCenterX(centre) - centre;
}

QString toText(DivavCarPose pose)
{
    // Indexed by the enum's value: the names have to stay in the order of DivavCarPose, as do the
    // files in divavCarAsset() and the rows in divavCarAnchors().
    static const char* const kNames[] = {"hardLeft", "slightLeft", "center", "slightRight", "hardRight"};
    return QStringLiteral("_DivavCarPose.") + QLatin1String(kNames[int(pose)]);
}

DivavCarPose divavCarPose(double steer, DivavLane lane)
{
    // A steer beyond 0.03 either way outranks the lane; the tilt of 0.34 that DivavRace sets is
    // well past that. Otherwise the lane picks the pose.
    if (steer < -0.03)
        return DivavCarPose::hardRight;
    if (steer > 0.03)
        return DivavCarPose::hardLeft;
    switch (lane) {
    case DivavLane::left:
        return DivavCarPose::slightLeft;
    case DivavLane::right:
        return DivavCarPose::slightRight;
    case DivavLane::center:
        break;
    }
    return DivavCarPose::center;
}

QString divavCarAsset(DivavCarPose pose)
{
    static const char* const kFiles[] = {"hard_left", "slight_left", "center", "slight_right", "hard_right"};
    return QStringLiteral("assets/play/divav/car_%1.png").arg(QLatin1String(kFiles[int(pose)]));
}

const DivavCarEffectAnchors& divavCarAnchors(DivavCarPose pose)
{
    // Points and lamp sizes are fractions of the car's box, so they hold at any car size.
    static const DivavCarEffectAnchors kAnchors[] = {
        {{QPointF(0.19, 0.70), QPointF(0.67, 0.90)}, {QPointF(0.17, 0.58), QPointF(0.52, 0.69)}, QSizeF(0.11, 0.09)},
        {{QPointF(0.20, 0.70), QPointF(0.66, 0.91)}, {QPointF(0.17, 0.58), QPointF(0.52, 0.69)}, QSizeF(0.11, 0.09)},
        {{QPointF(0.30, 0.91), QPointF(0.70, 0.91)}, {QPointF(0.28, 0.69), QPointF(0.72, 0.69)}, QSizeF(0.13, 0.10)},
        {{QPointF(0.34, 0.91), QPointF(0.80, 0.70)}, {QPointF(0.48, 0.69), QPointF(0.83, 0.58)}, QSizeF(0.11, 0.09)},
        {{QPointF(0.33, 0.90), QPointF(0.81, 0.70)}, {QPointF(0.48, 0.69), QPointF(0.83, 0.58)}, QSizeF(0.11, 0.09)},
    };
    return kAnchors[int(pose)];
}

DivavScenePalette DivavScenePalette::forBrightness(bool dark)
{
    if (dark)
        return {QColor(0xFF172238), QColor(0xFF2A2F35), QColor(0xFF4E5444), QColor(0xFF3C4635), QColor(0xFF6F6541),
                QColor(0xFF202833), QColor(0xFF4B3525), QColor(0xFF1F4A2B), QColor(0xFF56504A)};
    return {QColor(0xFF9ED5FF), QColor(0xFFF8EFD0), QColor(0xFF8C8F75), QColor(0xFF6F7658), QColor(0xFFD8C98C),
            QColor(0xFF313946), QColor(0xFF76512F), QColor(0xFF2F6B3A), QColor(0xFF82776A)};
}

double divavApproachScale(double t)
{
    return 0.78 + 0.58 * std::pow(std::clamp(t, 0.0, 1.0), 1.15);
}

int divavDialReadout(double value)
{
    // A value of 4, where the needle reaches its end, reads 100. This number is not limited: 5
    // reads 125 with the needle still at its end.
    return int(std::lround(25 * value));
}

std::optional<double> divavStartLineDepth(double distance)
{
    // The line is at the car at distance 0 and disappears once it is more than 180 units behind,
    // where t passes 1.5.
    const double t = 1 + distance / 360;
    if (t < 0 || t > 1.5)
        return std::nullopt;
    return t;
}

std::optional<double> divavFinishDepth(double distance, double courseDistance)
{
    // Comes into view 420 units before the finish, reaches the car at t = 1 and is gone more than
    // 210 units past it.
    const double t = 1 - (courseDistance - distance) / DivavRace::kViewDepth;
    if (t < 0 || t > 1.5)
        return std::nullopt;
    return t;
}

QPointF divavLabelOrigin(const DivavSceneGeometry& g, DivavLane lane, double t, double distance, QSizeF size)
{
    const double y = g.roadY(t);
    double left = g.laneCenterX(lane, y, distance) - size.width() / 2;
    const double inset = 3 + 9 * t;
    // A label too wide for an outer lane spills towards the roadside: its inner edge stays `inset`
    // px inside the lane, 3 at the horizon and 12 at the car.
    if (lane == DivavLane::right)
        left = std::max(left, g.laneLeftX(lane, y, distance) + inset);
    else if (lane == DivavLane::left)
        left = std::min(left, g.laneRightX(lane, y, distance) - inset - size.width());
    double top = y - size.height() / 2;
    // Lifts the centre label clear of its neighbours: 40 px high, it ends at y - 24, while outer
    // ones of the same height start at y - 20.
    if (lane == DivavLane::center)
        top -= 1.1 * size.height();
    return {left, top};
}

void paintDivavScene(QPainter& p, const DivavSceneGeometry& g, const DivavSceneFrame& frame, DivavBackdrop& backdrop)
{
    const DivavScenePalette palette = DivavScenePalette::forBrightness(frame.dark);
    const double d = frame.distance;
    backdrop.paint(p, g, d, frame.dark, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    p.setRenderHint(QPainter::Antialiasing);

    // The road: 33 rows down each edge.
    QPolygonF road;
    const double bottom = g.h + 90;
    for (int i = 0; i < 33; ++i) {
        const double y = g.horizonY() + (bottom - g.horizonY()) * i / 32.0;
        road << QPointF(g.w / 2 + g.curveOffset(y, d) - g.roadWidth(y) / 2, y);
    }
    // Back up the right edge, so that the points go once round the outline; taken top down, the
    // sides would cross.
    for (int i = 32; i >= 0; --i) {
        const double y = g.horizonY() + (bottom - g.horizonY()) * i / 32.0;
        road << QPointF(g.w / 2 + g.curveOffset(y, d) + g.roadWidth(y) / 2, y);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(palette.road);
    p.drawPolygon(road);
    // The lane dividers, white at 0.58 over the road. Mixed with the road's colour once, an opaque
    // pen paints the same pixels, and the painter fills an opaque colour on this thread where it
    // hands a translucent one's spans (a few per row of a thin line) to its thread pool, whose
    // wake-ups cost more than the line. Only the lines' caps at the horizon stand off the road.
    std::array<QPolygonF, 2> lines;
    for (int k = 1; k <= 2; ++k) {
        const double end = g.h + 220;
        for (int i = 0; i < 49; ++i) {
            const double y = g.horizonY() + (end - g.horizonY()) * i / 48.0;
            lines[size_t(k - 1)] << QPointF(g.laneDividerX(k, y, d), y);
        }
    }
    const QColor white = withAlpha(Qt::white, 0.58);
    const QColor onRoad = QColor::fromRgbF(float(palette.road.redF() * 0.42 + 0.58), float(palette.road.greenF() * 0.42 + 0.58),
                                           float(palette.road.blueF() * 0.42 + 0.58));
    // Rounded to a whole row so that the two clips meet without overlap: opaque lines from here
    // down, translucent ones above.
    const double roadTop = std::ceil(g.horizonY());
    p.setBrush(Qt::NoBrush);
    p.save();
    p.setClipRect(QRectF(0, roadTop, g.w, g.h + 240 - roadTop), Qt::IntersectClip);
    p.setPen(QPen(onRoad, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    for (const QPolygonF& line : lines)
        p.drawPolyline(line);
    p.restore();
    p.save();
    p.setClipRect(QRectF(0, 0, g.w, roadTop), Qt::IntersectClip);
    p.setPen(QPen(white, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    for (const QPolygonF& line : lines)
        p.drawPolyline(line.constData(), 2);   // the first stretch holds all of a line above the road
    p.restore();

    // Skid trails: two wheel marks from under the car's rear wheels at the miss.
    const double carH = g.carSize().height();
    const double wheelRow = g.carLineY() + 0.32 * carH;
    // Inverts roadY(): m is the depth whose row is that of the rear wheels.
    const double m = std::pow(std::max(0.0, (wheelRow - g.horizonY()) / (g.carLineY() - g.horizonY())), 1 / 1.92);
    const double depth = DivavRace::kViewDepth;
    for (const DivavSkidTrail& trail : frame.skidTrails) {
        // Shifted so that at the miss, with d equal to trail.distance, r below comes out as m and
        // the mark starts at the wheels. As d grows it slides down the view with the road.
        const double q = trail.distance + (1 - m) * depth;
        const double length = 0.26 * depth * carH / g.h;
        const double r = 1 - (q - d) / depth;
        const double f = 1 - (q + length - d) / depth;
        // Skips a mark whose near end is still beyond the horizon or whose far end is well below
        // the car.
        if (r < -0.08 || f > 1.78)
            continue;
        const double nearY = g.roadY(r);
        const double farY = g.roadY(f);
        p.setPen(QPen(QColor(0xFF000000), 5 + 13 * g.roadDepth(nearY), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Under the car's wheels where the car stood off its lane's centre, fading into the lane.
        const double shift = g.carLaneShift(trail.lane, d);
        const double carDepth = g.roadDepth(g.carLineY());
        // The shift shrinks with the road's depth: whole at the car line, nothing at the horizon.
        const auto along = [&](double y) { return carDepth > 0 ? shift * g.roadDepth(y) / carDepth : 0.0; };
        for (int s : {-1, 1}) {
            const QPointF from(g.laneCenterX(trail.lane, farY, d) + along(farY) + s * 0.08 * g.roadWidth(farY) / 3, farY);
            const QPointF to(g.laneCenterX(trail.lane, nearY, d) + along(nearY) + s * 0.08 * g.roadWidth(nearY) / 3, nearY);
            p.drawLine(from, to);
        }
    }

    // Eight trees and rocks passing by the road.
    p.setPen(Qt::NoPen);
    for (int k = 1; k <= 8; ++k) {
        // s depends on k alone and fixes an object's phase, side and kind, so nothing needs
        // storing. From 0.5 up it stands on the right, and rocks need more than 0.68, so rocks
        // appear on the right only.
        const double s = fract(std::sin(91.713 * k) * 43758.5453);
        // Wraps every 420 units: with s = 0.25 an object is at t = 0.75 at distance 210 and starts
        // again at the horizon at 315.
        const double t = fract(d / depth + s);
        const double y = g.roadY(t);
        const double rd = g.roadDepth(y);
        const double side = s >= 0.5 ? 1 : -1;
        const double x = g.w / 2 + g.curveOffset(y, d) + side * (g.roadWidth(y) / 2 + 22 + 60 * rd);
        if (s > 0.68) {
            const double rw = 24 + 78 * std::min(rd, 1.0);
            const double rh = 15 + 45 * std::min(rd, 1.0);
            p.setBrush(palette.rock);
            p.drawEllipse(QPointF(x, y), rw / 2, rh / 2);
        } else {
            const double z = 30 + 114 * rd;
            const double trunkW = std::max(2.0, 0.12 * z);
            p.setBrush(palette.trunk);
            p.drawRect(QRectF(x - trunkW / 2, y - 0.25 * z - 0.25 * z, trunkW, 0.5 * z));
            p.setBrush(palette.crown);
            p.drawEllipse(QPointF(x, y - 0.62 * z), 0.28 * z, 0.28 * z);
        }
    }

    if (const auto t = divavStartLineDepth(d)) {
        const double y = g.roadY(*t);
        const double half = 0.84 * g.roadWidth(y) / 2;
        const double cx = g.w / 2 + g.curveOffset(y, d);
        p.setPen(QPen(withAlpha(Qt::white, 0.86), 6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(cx - half, y), QPointF(cx + half, y));
    }
    if (const auto t = divavFinishDepth(d, frame.courseDistance)) {
        const double y = g.roadY(*t);
        const double rd = g.roadDepth(y);
        const double width = 0.84 * g.roadWidth(y);
        const double height = 10 + 14 * rd;
        const double cx = g.w / 2 + g.curveOffset(y, d);
        const QRectF band(cx - width / 2, y - height / 2, width, height);
        p.setPen(Qt::NoPen);
        p.fillRect(band, Qt::white);
        p.setBrush(QColor(0xFF161616));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 18; ++c)
                if ((r + c) % 2)
                    p.drawRect(QRectF(band.left() + c * width / 18, band.top() + r * height / 2, width / 18, height / 2));
        // roadDepth() goes up to 1.38 near the bottom, but the flags stop growing at 1. Both
        // cloths point inwards over the band.
        const double flagDepth = std::min(1.0, rd);
        paintFlag(p, QPointF(band.left(), band.bottom()), flagDepth, true);
        paintFlag(p, QPointF(band.right(), band.bottom()), flagDepth, false);
    }
}

void paintDivavCar(QPainter& p, const DivavSceneGeometry& g, const DivavSceneFrame& frame, const QImage* sprite)
{
    const QSizeF size = g.carSize();
    const QRectF box(frame.carCenterX - size.width() / 2, g.carLineY() - size.height() / 2, size.width(), size.height());
    const double W = size.width();
    const double H = size.height();
    const double progress = frame.feedbackProgress;
    const bool effect = frame.feedbackCorrect && progress > 0 && progress < 1;
    // One swell and ebb per verdict: 0 at the start, 1 halfway and 0 at the end, so the car
    // returns to its own size without a jump.
    const double e = std::clamp(std::sin(kPi * progress), 0.0, 1.0);
    const DivavCarEffectAnchors& anchors = divavCarAnchors(frame.pose);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (frame.feedbackCorrect) {
        // Halfway, a right answer makes the car 0.975 times as wide and 1.08 times as high, a
        // wrong one 1.035 and 0.94.
        const double sx = *frame.feedbackCorrect ? 1 - 0.025 * e : 1 + 0.035 * e;
        const double sy = *frame.feedbackCorrect ? 1 + 0.08 * e : 1 - 0.06 * e;
        p.translate(box.center());
        p.scale(sx, sy);
        p.translate(-box.center());
    }
    // The smoke has to come before the sprite to lie behind the car. It spreads, sinks and thins
    // out: halfway, `radius` is 0.12 W and alpha 0.37.
    if (effect && *frame.feedbackCorrect) {
        QColor smoke = QColor::fromRgbF(float(0.86 - 0.3 * progress), float(0.86 - 0.3 * progress),
                                        float(0.86 - 0.3 * progress));
        const double alpha = 0.74 * (1 - progress);
        for (const QPointF& point : anchors.smoke) {
            const QPointF at(box.left() + point.x() * W, box.top() + point.y() * H);
            const double side = point.x() >= 0.5 ? 1 : -1;
            const double radius = (0.1 * progress + 0.07) * W;
            const double drop = (0.2 * progress + 0.08) * H;
            paintGlow(p, at + QPointF(0.035 * side * W, drop), radius * 0.7, radius * 0.3 + 3, withAlpha(smoke, alpha));
            paintGlow(p, at + QPointF(-0.025 * side * W, 0.75 * drop), 0.72 * radius * 0.7, 0.72 * radius * 0.3 + 3,
                      withAlpha(smoke, alpha));
        }
    }
    if (sprite && !sprite->isNull()) {
        // The sprite comes scaled to the box: drawn at whole pixels it is copied, not resampled.
        const QSizeF fitted = QSizeF(sprite->size()) / sprite->devicePixelRatio();
        const QPointF topLeft(std::round(box.center().x() - fitted.width() / 2),
                              std::round(box.center().y() - fitted.height() / 2));
        p.drawImage(topLeft, *sprite);
    }
    // The lamps go over the sprite, and their alpha follows e, so they light up and fade once per
    // wrong gate.
    if (effect && !*frame.feedbackCorrect) {
        for (const QPointF& point : anchors.lamps) {
            const QPointF at(box.left() + point.x() * W, box.top() + point.y() * H);
            const double hw = anchors.lampSize.width() * W / 2;
            const double hh = anchors.lampSize.height() * H / 2;
            paintGlow(p, at, std::max(hw, hh) + 0.018 * W, 10, withAlpha(QColor(0xFFFF1111), 0.72 * e));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(QColor(0xFFFF2222), 0.92 * e));
            p.drawRoundedRect(QRectF(at.x() - hw, at.y() - hh, 2 * hw, 2 * hh), 6, 6);
        }
    }
    p.restore();
}

QRectF divavDialBox()
{
    return {14, 112, 118, 118};
}

namespace {

// The dial without its needle and read-out, with room around the box for the shadow.
constexpr double kDialBleed = 8;

QImage dialFace(const QSizeF& size, qreal dpr)
{
    const QSizeF whole = size + QSizeF(2 * kDialBleed, 2 * kDialBleed);
    QImage image(QSize(int(std::ceil(whole.width() * dpr)), int(std::ceil(whole.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kDialBleed + size.width() / 2, kDialBleed + size.height() / 2);
    const double R = std::min(size.width(), size.height()) / 2 - 7;
    paintGlow(p, c + QPointF(0, 3), R, 5, withAlpha(Qt::black, 0.28));
    p.setPen(QPen(QColor(0xFF7A5230), 5));
    p.setBrush(QColor(0xFFFFF6DC));
    p.drawEllipse(c, R, R);
    // Qt's angles run counter-clockwise from 3 o'clock; on screen the scale starts at 150° and
    // sweeps 240° clockwise (y down).
    const QRectF arc(c.x() - (R - 11), c.y() - (R - 11), 2 * (R - 11), 2 * (R - 11));
    p.setPen(QPen(QColor(0xFFB98C52), 7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(arc, int(-150 * 16), int(-240 * 16));
    p.setPen(QPen(QColor(0xFF5A3B20), 2));
    for (int i = 0; i < 9; ++i) {
        // Ticks are 30° apart; the middle one, i = 4, is at 270°, which is straight up because y
        // grows downwards.
        const double a = (150 + 240.0 * i / 8) * kPi / 180;
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(c + dir * (R - 16), c + dir * (R - 8));
    }
    return image;
}

} // namespace

void paintDivavDial(QPainter& p, const QRectF& box, double value, bool dark, DivavDialCache& cache)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The face depends on the box size and the pixel ratio, so a change in either draws it anew.
    // One cache shared by dials of two sizes would redraw it on each switch.
    if (cache.face.isNull() || cache.size != box.size() || cache.dpr != dpr) {
        cache.face = dialFace(box.size(), dpr);
        cache.size = box.size();
        cache.dpr = dpr;
    }
    p.save();
    p.drawImage(box.topLeft() - QPointF(kDialBleed, kDialBleed), cache.face);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double R = std::min(box.width(), box.height()) / 2 - 7;
    // Same scale as the face: 0 points at 150°, 2 straight up, and 4 or more at the last tick.
    const double needle = (150 + 240 * std::clamp(value / 4, 0.0, 1.0)) * kPi / 180;
    p.setPen(QPen(QColor(0xFFD32F2F), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(std::cos(needle), std::sin(needle)) * (R - 22));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF2B2B2B));
    p.drawEllipse(c, 6, 6);
    QFont font = p.font();
    font.setPixelSize(15);
    font.setWeight(QFont::Black);
    p.setFont(font);
    p.setPen(QColor(0xFF2B2118));
    // The read-out's few values are laid out once each.
    const int readout = divavDialReadout(value);
    auto text = cache.readouts.find(readout);
    if (text == cache.readouts.end()) {
        QStaticText laidOut(QString::number(readout));
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font);
        text = cache.readouts.insert(readout, laidOut);
    }
    const QRectF line(box.left(), c.y() + 14, box.width(), 22);
    p.drawStaticText(line.center() - QPointF(text->size().width(), text->size().height()) / 2, *text);
    Q_UNUSED(dark);
    p.restore();
}

QRectF divavTrafficLightBox(double stageWidth)
{
    const double width = 44 + 2 * 10;
    const double height = 3 * 44 + 2 * 10 + 2 * 10;
    // The box is 64 by 172 px: a stage 400 px wide puts its left side at 318. These sizes have to
    // match the lamp positions in paintDivavTrafficLight().
    return {stageWidth - 18 - width, 78, width, height};
}

void paintDivavTrafficLight(QPainter& p, const QRectF& box, int step)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF1E1E22));
    p.drawRoundedRect(box, 14, 14);
    const QColor colours[] = {QColor(0xFFEF4444), QColor(0xFFFFC107), QColor(0xFF22C55E)};
    for (int i = 0; i < 3; ++i) {
        const QPointF centre(box.center().x(), box.top() + 10 + 22 + i * (44 + 10));
        // Red and amber light for their own step alone. Green stays lit from step 2 on, so it
        // still shows at 3, the step DivavRace sets when the race starts.
        const bool lit = i == 2 ? step >= 2 : step == i;
        if (lit) {
            paintGlow(p, centre, 22 + 4, 24, withAlpha(colours[i], 0.72));
            p.setBrush(colours[i]);
        } else {
            p.setBrush(QColor(0xFF5B5B60));
        }
        p.setPen(Qt::NoPen);
        p.drawEllipse(centre, 22, 22);
    }
    p.restore();
}

} // namespace zyv
