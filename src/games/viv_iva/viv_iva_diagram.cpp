/*
 * Paints one round of the game as a diagram in fixed logical units and loops its animation in a
 * widget. paintVivIvaDiagram stacks three parts: the still reference scene, an answer layer with a
 * pulsing ring or a growing path, and the red heart. The round's assignment supplies positions;
 * without one, built-in tables keyed by meaning id stand in. A value from 0 to 1 drives the moving
 * parts, while no value means the finished picture of a revealed round. The still scene is cached
 * between frames, so whatever it is drawn from must also enter its key.
 */
#include "games/viv_iva/viv_iva_diagram.h"

#include "shared/widgets/app_icon.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zyv {

namespace {

constexpr double kPi = std::numbers::pi;
// A cycle value of 0.31 is half grown and 0.62 is complete; the remaining 0.38 of the cycle holds
// the finished path before the loop starts again.
constexpr double kGrowth = 0.62;   // the share of a cycle the path takes to grow
constexpr double kHeadFrom = 0.18; // progress from which the arrow carries its head

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QRectF centred(double cx, double cy, double w, double h)
{
    return {cx - w / 2, cy - h / 2, w, h};
}

QPointF pointOf(const VivIvaVisualPoint& p)
{
    return {p.x, p.y};
}

struct Paints {
    QColor fill;
    QPen outline;
    QPen boundary;
};

QColor referenceFill(const ColorScheme& scheme, const QString& style)
{
    if (style.contains(QLatin1String("transparent")))
        return withAlpha(scheme.primaryContainer, 0.22);
    if (style.contains(QLatin1String("outlined")))
        return withAlpha(scheme.surface, 0.24);
    return withAlpha(scheme.secondaryContainer, 0.54);
}

void drawDotted(QPainter& p, QPointF from, QPointF to, const QPen& outline)
{
    const QLineF line(from, to);
    const double length = line.length();
    if (length <= 0)
        return;
    p.setPen(outline);
    // Dashes of 7 units start 18 apart, leaving gaps of 11, and the last is cut at the end point:
    // a line of 40 gives 0 to 7, 18 to 25 and 36 to 40. The round pen caps lengthen each dash by
    // half the pen width at both ends.
    for (double a = 0; a < length; a += 18) {
        const double b = std::min(a + 7, length);
        p.drawLine(line.pointAt(a / length), line.pointAt(b / length));
    }
}

void drawFilled(QPainter& p, const QPolygonF& polygon, const Paints& paints)
{
    p.setBrush(paints.fill);
    p.setPen(paints.outline);
    p.drawPolygon(polygon);
}

void drawBox(QPainter& p, const QRectF& r, const Paints& paints)
{
    p.setBrush(paints.fill);
    p.setPen(paints.outline);
    p.drawRoundedRect(r, 8, 8);
    drawFilled(p, QPolygonF{{r.left(), r.top()}, {r.left() + 42, r.top() - 36}, {r.right() + 42, r.top() - 36}, {r.right(), r.top()}},
               paints);
    drawFilled(p, QPolygonF{{r.right(), r.top()}, {r.right() + 42, r.top() - 36}, {r.right() + 42, r.bottom() - 36},
                            {r.right(), r.bottom()}},
               paints);
}

void drawOpenCube(QPainter& p, const QRectF& r, const Paints& paints)
{
    const double k = 0.42 * std::min(r.width(), r.height());
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    const auto face = [&p](const QPolygonF& polygon, QRgb colour) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(colour));
        p.drawPolygon(polygon);
    };
    // The first two faces are the outer top and right side. The other three, left wall, floor and
    // back wall, are seen through the open front and so stay inside r. The colours are fixed and
    // opaque, independent of the theme.
    face({{l, t}, {l + k, t - k}, {rt + k, t - k}, {rt, t}}, 0xFFF7D98A);
    face({{rt, t}, {rt + k, t - k}, {rt + k, b - k}, {rt, b}}, 0xFFE8BD4D);
    face({{l, t}, {l + k, t}, {l + k, b - k}, {l, b}}, 0xFFB98500);
    face({{l + k, b - k}, {rt, b - k}, {rt, b}, {l, b}}, 0xFF785F00);
    face({{l + k, t}, {rt, t}, {rt, b - k}, {l + k, b - k}}, 0xFF443400);
    QPainterPath edges;
    edges.moveTo(l, t);
    edges.lineTo(rt, t);
    edges.lineTo(rt + k, t - k);
    edges.moveTo(rt, t);
    edges.lineTo(rt, b);
    edges.lineTo(l, b);
    edges.lineTo(l, t);
    edges.moveTo(l + k, t);
    edges.lineTo(l + k, b - k);
    edges.lineTo(l, b);
    edges.moveTo(l + k, b - k);
    edges.lineTo(rt, b - k);
    QPen pen = paints.outline;
    pen.setColor(withAlpha(pen.color(), pen.color().alphaF() * 0.72 / 0.7));
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(edges);
}

// Draws one reference object around r. r gives centre and scale rather than strict bounds: for 100
// by 120 the square has sides of 108, and a vertical dotted line runs 48 past either end. An
// unknown or empty shape name falls through to the box.
void drawReferenceShape(QPainter& p, const QRectF& r, const QString& shape, const ColorScheme& scheme,
                        const Paints& paints)
{
    const double w = r.width(), h = r.height(), m = std::min(w, h);
    const QPointF c = r.center();
    if (shape == QLatin1String("square")) {
        p.setBrush(paints.fill);
        p.setPen(paints.outline);
        p.drawRect(centred(c.x(), c.y(), 1.08 * m, 1.08 * m));
    } else if (shape == QLatin1String("circle")) {
        p.setBrush(paints.fill);
        p.setPen(paints.outline);
        p.drawEllipse(c, 0.54 * m, 0.54 * m);
    } else if (shape == QLatin1String("vertical_dotted_line")) {
        drawDotted(p, {c.x(), r.top() - 0.4 * h}, {c.x(), r.bottom() + 0.4 * h}, paints.outline);
    } else if (shape == QLatin1String("horizontal_dotted_line")) {
        drawDotted(p, {r.left() - 0.4 * w, c.y()}, {r.right() + 0.4 * w, c.y()}, paints.outline);
    } else if (shape == QLatin1String("vertical_dotted_parallel_lines")) {
        for (const double x : {c.x() - 24, c.x() + 24})
            drawDotted(p, {x, r.top() - 0.4 * h}, {x, r.bottom() + 0.4 * h}, paints.outline);
    } else if (shape == QLatin1String("horizontal_dotted_parallel_lines")) {
        for (const double y : {c.y() - 24, c.y() + 24})
            drawDotted(p, {r.left() - 0.4 * w, y}, {r.right() + 0.4 * w, y}, paints.outline);
    } else if (shape == QLatin1String("container")) {
        p.setBrush(withAlpha(scheme.primaryContainer, 0.18));
        p.setPen(paints.outline);
        p.drawRoundedRect(r, 8, 8);
    } else if (shape == QLatin1String("line")) {
        p.setPen(paints.outline);
        p.drawLine(QPointF(c.x(), 72), QPointF(c.x(), 380));
    } else if (shape == QLatin1String("hollow_cube_open_front")) {
        drawOpenCube(p, r, paints);
    } else {
        drawBox(p, r, paints);
    }
}

const QColor kViolet = QColor::fromRgba(0xFF7C3AED);

// The place is fixed and equals the first slot in drawOtherHearts, which therefore skips that slot
// in a heart_pair scene.
void drawReferenceHeart(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kViolet, 0.14));
    p.drawEllipse(QPointF(330, 250), 31, 31);
    QPainterPath heart;
    heart.moveTo(330, 273);
    heart.cubicTo(284, 246, 303, 214, 326, 231);
    heart.cubicTo(349, 214, 376, 246, 330, 273);
    heart.closeSubpath();
    p.setBrush(withAlpha(kViolet, 0.92));
    p.drawPath(heart);
}

void drawScene(QPainter& p, const VivIvaVisualAssignment* a, const ColorScheme& scheme, const Paints& paints)
{
    const QString scene = a ? a->scene : QString();
    const QString shape = a ? a->referenceShape : QStringLiteral("box");
    if (scene == QLatin1String("heart_pair")) {
        drawReferenceHeart(p);
    } else if (scene == QLatin1String("heart_group")) {
        // The group is the other hearts.
    } else if (scene == QLatin1String("two_shapes")) {
        for (const double x : {250.0, 510.0})
            drawReferenceShape(p, centred(x, 170, 100, 120), shape, scheme, paints);
    } else if (scene == QLatin1String("three_shapes")) {
        for (const QPointF c : {QPointF(380, 110), QPointF(240, 190), QPointF(520, 190)})
            drawReferenceShape(p, centred(c.x(), c.y(), 90, 105), shape, scheme, paints);
    } else if (scene == QLatin1String("boundary")) {
        // Ignores the assigned shape. The box spans x 235 to 325 and its slanted side reaches 367,
        // so it stays left of the boundary line that drawStill puts at 380.
        drawReferenceShape(p, centred(280, 190, 90, 110), QStringLiteral("box"), scheme, paints);
    } else {
        drawReferenceShape(p, kVivIvaReferenceRect, shape, scheme, paints);
    }
}

void drawOtherHearts(QPainter& p, const VivIvaVisualAssignment* a)
{
    if (!a)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(kViolet, 0.18));
    const QPointF positions[] = {{330, 250}, {430, 250}, {380, 168}};
    // No more than the three listed positions are used, whatever otherHearts says. In a heart_pair
    // scene a count of 1 draws nothing here, since drawScene has already drawn that heart.
    for (int i = a->scene == QLatin1String("heart_pair") ? 1 : 0; i < a->otherHearts && i < 3; ++i)
        p.drawEllipse(positions[i], 24, 24);
    if (a->scene == QLatin1String("heart_group") || a->targetAnchor == QLatin1String("group_all"))
        for (const QPointF c : {QPointF(300, 260), QPointF(360, 180), QPointF(440, 190), QPointF(500, 270)})
            p.drawEllipse(c, 22, 22);
}

void drawArrowHead(QPainter& p, QPointF tip, double angle)
{
    const auto [left, right] = vivIvaArrowHead(tip, angle);
    p.drawLine(left);
    p.drawLine(right);
}

void drawArrow(QPainter& p, QPointF a, QPointF b, double x)
{
    const QPointF tip = a + x * (b - a);
    p.drawLine(a, tip);
    if (x >= kHeadFrom)
        drawArrowHead(p, tip, std::atan2(b.y() - a.y(), b.x() - a.x()));
}

QPointF quadraticPoint(QPointF a, QPointF c, QPointF b, double t)
{
    return (1 - t) * (1 - t) * a + 2 * (1 - t) * t * c + t * t * b;
}

void drawCurve(QPainter& p, QPointF a, QPointF c, QPointF b, double x)
{
    // Sample points sit at fixed steps of 1/24 and the last is cut at x, so the part already drawn
    // keeps its shape from frame to frame. For x = 0.3, n is 8: seven steps up to 7/24, then 0.3
    // itself.
    const int n = std::max(1, int(std::ceil(24 * x)));
    QPolygonF line{a};
    for (int i = 1; i <= n; ++i)
        line << quadraticPoint(a, c, b, std::min(i / 24.0, x));
    p.drawPolyline(line);
    if (x >= kHeadFrom) {
        const QPointF end = line.last();
        const QPointF before = quadraticPoint(a, c, b, std::max(0.0, x - 0.04));
        drawArrowHead(p, end, std::atan2(end.y() - before.y(), end.x() - before.x()));
    }
}

void drawCircularPath(QPainter& p, QPointF a, QPointF c, QPointF b, double x)
{
    // Here c is a point the arc passes through, not a Bézier handle. Points on one line have no
    // circle; this is also the case for "around" without an assignment, where control and end are
    // the same point.
    const std::optional<VivIvaCircle> circle = circleThrough(a, c, b);
    if (!circle) {
        drawCurve(p, a, c, b, x);
        return;
    }
    const QPointF o = circle->centre;
    const auto angle = [o](QPointF q) { return std::atan2(q.y() - o.y(), q.x() - o.x()); };
    const double a0 = angle(a);
    const double sweep = sweepThroughControl(a0, angle(c), angle(b));
    const auto at = [&](double e) { return o + circle->radius * QPointF(std::cos(e), std::sin(e)); };
    QPolygonF arc;
    constexpr int kSteps = 64;
    for (int i = 0; i <= kSteps; ++i)
        arc << at(a0 + sweep * x * i / kSteps);
    p.drawPolyline(arc);
    if (x >= kHeadFrom) {
        const double e = a0 + sweep * x;
        // The tangent is a quarter turn from the radius, on the side the sweep runs to. Since y
        // grows downwards, a positive sweep is clockwise on screen.
        drawArrowHead(p, at(e), sweep >= 0 ? e + kPi / 2 : e - kPi / 2);
    }
}

// Expects the pen set and the brush cleared by drawAnswerLayer. The order of the cases matters: a
// circle or the id "around" comes first, then a curve, so "each" fans out into three arrows only
// when its movement is neither.
void drawSemanticPath(QPainter& p, const VivIvaRound& round, const VivIvaVisualData& data,
                      const VivIvaVisualAssignment* a, double x)
{
    // At the start of a cycle nothing is drawn; a line of zero length with round caps could leave
    // a dot.
    if (x <= 0)
        return;
    const QString& id = round.semantic.id;
    const QPointF target = vivIvaTargetCenter(id, data, a);
    const QPointF end = a ? pointOf(a->end) : target;
    const QPointF control = a ? pointOf(a->control) : target;
    const QPointF start = a ? pointOf(a->start) : fallbackVivIvaPathStart(id);
    const QString movement = a ? a->movement : QString();
    if (movement == QLatin1String("circle") || id == QLatin1String("around"))
        drawCircularPath(p, start, control, end, x);
    else if (movement == QLatin1String("curve"))
        drawCurve(p, start, control, end, x);
    else if (id == QLatin1String("each"))
        for (const QPointF to : {QPointF(210, 235), QPointF(360, 100), QPointF(510, 235)})
            drawArrow(p, start, to, x);
    else
        drawArrow(p, start, end, x);
}

void drawAnswerLayer(QPainter& p, const ColorScheme& scheme, const VivIvaRound& round, const VivIvaVisualData& data,
                     const VivIvaVisualAssignment* a, const Paints& paints, std::optional<double> value)
{
    if (round.semantic.kind == VivIvaRelationshipKind::state) {
        // A state has no path, so a ring breathes around the heart instead: radius 30 at rest, 38
        // at the peak. With no value the pulse is 1, which gives the revealed picture the widest
        // ring.
        const double pulse = vivIvaStatePulse(value);
        QPen ring(withAlpha(scheme.primary, 0.06 + 0.05 * pulse), 3);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        const double radius = 30 + 8 * pulse;
        p.drawEllipse(vivIvaTargetCenter(round.semantic.id, data, a), radius, radius);
        return;
    }
    p.setPen(paints.outline);
    p.setBrush(Qt::NoBrush);
    drawSemanticPath(p, round, data, a, vivIvaPathProgress(value));
}

void drawHeart(QPainter& p, const VivIvaRound& round, const VivIvaVisualData& data, const VivIvaVisualAssignment* a,
               std::optional<double> value)
{
    double opacity = 1;
    // Fading follows the path: at 0.31 of the cycle the opacity is 0.5, and from 0.62 on the heart
    // is gone until the loop restarts. Without a value it stays fully visible, so the revealed
    // picture shows it.
    if (a && a->heartFadesOut && value)
        opacity = 1 - vivIvaPathProgress(value);
    if (opacity <= 0)
        return;
    const QPointF c = vivIvaTargetCenter(round.semantic.id, data, a);
    p.save();
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0x22DC2626));
    p.drawEllipse(c, 28, 28);
    // QPainter has no blur: the shadow is the glyph once more, dark and a little lower.
    const QRectF glyph = centred(c.x(), c.y(), 42, 42);
    AppIcon::paint(p, glyph.translated(0, 2), QStringLiteral("favorite"), QColor::fromRgba(0x55000000));
    AppIcon::paint(p, glyph, QStringLiteral("favorite"), QColor::fromRgba(0xFFDC2626));
    // The opacity must be back at its old value before paintStill follows a heart drawn behind,
    // because an opacity below 1 makes it bypass the cache.
    p.restore();
}

} // namespace

QPointF fallbackVivIvaTargetCenter(const QString& id)
{
    static const QHash<QString, QPointF> table = [] {
        QHash<QString, QPointF> t;
        const auto put = [&t](std::initializer_list<const char*> ids, QPointF p) {
            for (const char* id : ids)
                t.insert(QString::fromLatin1(id), p);
        };
        put({"above", "up"}, {380, 72});
        put({"on", "onto"}, {380, 148});
        put({"inside", "between", "among", "into"}, {380, 230});
        put({"under", "down"}, {380, 360});
        put({"outside", "opposite", "out_of", "from_beside", "from_under", "from_before", "from_among", "through",
             "without"},
            {570, 230});
        put({"beside", "around"}, {490, 230});
        put({"near", "alongside"}, {515, 230});
        put({"before"}, {322, 314});
        put({"behind"}, {438, 136});
        put({"toward"}, {245, 230});
        put({"from"}, {190, 230});
        put({"beyond"}, {640, 230});
        put({"until"}, {360, 230});
        put({"with"}, {430, 250});
        put({"against"}, {270, 230});
        put({"instead_of"}, {330, 250});
        return t;
    }();
    return table.value(id, QPointF(380, 230));
}

// Unlisted ids start left of centre at (160, 235). For "toward" with no assignment at all, the
// arrow thus runs from there to (245, 230), its entry in the target table.
QPointF fallbackVivIvaPathStart(const QString& id)
{
    static const QHash<QString, QPointF> table = [] {
        QHash<QString, QPointF> t;
        const auto put = [&t](std::initializer_list<const char*> ids, QPointF p) {
            for (const char* id : ids)
                t.insert(QString::fromLatin1(id), p);
        };
        put({"out_of"}, {360, 235});
        put({"onto"}, {210, 92});
        put({"from", "from_beside", "from_before"}, {266, 235});
        put({"from_under"}, {360, 378});
        put({"from_among"}, {360, 252});
        put({"through"}, {125, 235});
        put({"around"}, {245, 150});
        put({"alongside"}, {185, 330});
        put({"down"}, {360, 74});
        put({"up"}, {360, 392});
        put({"beyond", "until"}, {150, 235});
        put({"instead_of"}, {270, 235});
        put({"each"}, {360, 410});
        put({"with", "without"}, {288, 330});
        return t;
    }();
    return table.value(id, QPointF(160, 235));
}

// Resolves in three stages: the caller's assignment, then the one data holds for the meaning, then
// the fixed table. Ring and heart both ask here, so they share one centre.
QPointF vivIvaTargetCenter(const QString& semanticId, const VivIvaVisualData& data,
                           const VivIvaVisualAssignment* assignment)
{
    const VivIvaVisualAssignment* a = assignment ? assignment : data.assignmentForSemantic(semanticId);
    return a ? pointOf(a->heart) : fallbackVivIvaTargetCenter(semanticId);
}

// Solves for the centre at equal distance from the three points. For (0, 0), (2, 0) and (0, 2), d
// is 8, the centre (1, 1) and the radius about 1.41.
std::optional<VivIvaCircle> circleThrough(QPointF p1, QPointF p2, QPointF p3)
{
    const double x1 = p1.x(), y1 = p1.y(), x2 = p2.x(), y2 = p2.y(), x3 = p3.x(), y3 = p3.y();
    const double d = 2 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
    // d is four times the signed area of the triangle, so a value near zero means points on one
    // line or coinciding, and dividing by it would give no usable centre.
    if (std::abs(d) < 0.001)
        return std::nullopt;
    const double q1 = x1 * x1 + y1 * y1, q2 = x2 * x2 + y2 * y2, q3 = x3 * x3 + y3 * y3;
    const QPointF centre((q1 * (y2 - y3) + q2 * (y3 - y1) + q3 * (y1 - y2)) / d,
                         (q1 * (x3 - x2) + q2 * (x1 - x3) + q3 * (x2 - x1)) / d);
    const double radius = std::hypot(centre.x() - x1, centre.y() - y1);
    if (!std::isfinite(radius) || radius < 1)
        return std::nullopt;
    return VivIvaCircle{centre, radius};
}

// Returns the signed angle from a0 to a2 on the way that passes a1. For 0, pi/2 and pi the result
// is pi; with a1 at 3pi/2 it is -pi. When a2 equals a0, s2 is 0 and the result is a full turn of
// -2pi.
double sweepThroughControl(double a0, double a1, double a2)
{
    const auto wrap = [](double angle) {
        const double r = std::fmod(angle, 2 * kPi);
        return r < 0 ? r + 2 * kPi : r;
    };
    const double s2 = wrap(a2 - a0);
    const double s1 = wrap(a1 - a0);
    return s1 > 0 && s1 < s2 ? s2 : s2 - 2 * kPi;
}

// Two strokes of 18 units run back from the tip, each pi/7 (about 26 degrees) off the shaft. For
// tip (100, 50) and angle 0 they end near (83.8, 57.8) and (83.8, 42.2).
std::pair<QLineF, QLineF> vivIvaArrowHead(QPointF tip, double angle)
{
    constexpr double kSpread = kPi / 7;
    return {QLineF(tip, tip - 18 * QPointF(std::cos(angle - kSpread), std::sin(angle - kSpread))),
            QLineF(tip, tip - 18 * QPointF(std::cos(angle + kSpread), std::sin(angle + kSpread)))};
}

double vivIvaPathProgress(std::optional<double> value)
{
    return value ? std::clamp(*value / kGrowth, 0.0, 1.0) : 1.0;
}

// Half a sine wave over the growth share: 0 at the start, 1 at 0.31 and 0 again from 0.62 to the
// end of the cycle, so the ring rests before the next beat.
double vivIvaStatePulse(std::optional<double> value)
{
    return value ? std::sin(kPi * std::clamp(*value / kGrowth, 0.0, 1.0)) : 1.0;
}

namespace {

// What does not move: the reference, its front marker, the boundary and the other hearts.
void drawStill(QPainter& p, const ColorScheme& scheme, const VivIvaRound& round, const VivIvaVisualAssignment* a,
               const Paints& paints)
{
    drawScene(p, a, scheme, paints);
    if (needsFrontMarker(round.semantic.id)) {
        const QRectF& r = kVivIvaReferenceRect;
        p.setPen(QPen(scheme.primary, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + 14, r.top() + 14), QPointF(r.left() + 14, r.bottom() - 14));
    }
    if ((a && a->showBoundary) || round.scene.referenceStyle == QLatin1String("boundary_plane")) {
        p.setPen(paints.boundary);
        p.drawLine(QPointF(380, 60), QPointF(380, 400));
    }
    drawOtherHearts(p, a);
}

// The still layer as last drawn, in device pixels: every frame of a round's loop draws the same
// reference, so it is rasterised once per round, size and theme and then only copied. The key
// holds everything the layer is drawn from, by value.
struct StillLayer {
    QString key;
    // Compared along with key: moving or resizing the diagram changes the mapping, and the image
    // fits just the one it was drawn under.
    QTransform transform;
    QPoint origin;   // where the image's top left lies on the device
    QImage image;
};

QString stillKey(const ColorScheme& scheme, const VivIvaRound& round, const VivIvaVisualAssignment* a)
{
    QStringList parts{round.semantic.id, round.scene.referenceStyle};
    if (a)
        parts << a->scene << a->referenceShape << a->targetAnchor << QString::number(a->otherHearts)
              << QString::number(int(a->showBoundary));
    else
        parts << QStringLiteral("-");
    // Colours enter by value, so a theme change alters the key. paints is left out because its
    // colours derive from these and the reference style; a new colour read by drawStill must be
    // added here.
    for (const QColor& c : {scheme.primary, scheme.primaryContainer, scheme.secondaryContainer, scheme.surface,
                            scheme.onSurface})
        parts << QString::number(c.rgba(), 16);
    return parts.join(QLatin1Char('|'));
}

// Draws the still layer through the cache when the painter allows an exact copy (a raster device,
// full opacity, plain blending); otherwise straight onto the painter.
void paintStill(QPainter& p, const ColorScheme& scheme, const VivIvaRound& round, const VivIvaVisualAssignment* a,
                const Paints& paints)
{
    QPaintEngine* engine = p.paintEngine();
    const QTransform transform = p.combinedTransform();
    // The image is copied one to one in device pixels, so a rotated mapping or a device pixel
    // ratio other than 1 also takes the direct route.
    if (!engine || engine->type() != QPaintEngine::Raster || p.opacity() < 1
        || p.compositionMode() != QPainter::CompositionMode_SourceOver || transform.isRotating()
        || p.device()->devicePixelRatio() != 1) {
        drawStill(p, scheme, round, a, paints);
        return;
    }
    // One slot is shared by all callers and has no lock, so painting must stay on one thread.
    // Diagrams with different rounds or sizes displace each other's image and rasterise it again.
    static StillLayer cache;
    const QString key = stillKey(scheme, round, a);
    const QRect area =
        transform.mapRect(QRectF(0, 0, kVivIvaDiagramWidth, kVivIvaDiagramHeight)).toAlignedRect().adjusted(-8, -8, 8, 8);
    if (cache.key != key || cache.transform != transform || cache.image.isNull()) {
        QImage full(area.size(), QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        QPainter layer(&full);
        layer.setRenderHint(QPainter::Antialiasing);
        // Moved by whole pixels only, so the layer lands on the very grid it would have been drawn on.
        layer.setTransform(transform * QTransform::fromTranslate(-area.left(), -area.top()));
        drawStill(layer, scheme, round, a, paints);
        layer.end();
        // Only the drawn part is kept, so that a frame copies no more than it must.
        int top = full.height(), bottom = -1, left = full.width(), right = -1;
        for (int y = 0; y < full.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(full.constScanLine(y));
            for (int x = 0; x < full.width(); ++x)
                if (qAlpha(row[x]) != 0) {
                    top = std::min(top, y);
                    bottom = y;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        }
        cache.key = key;
        cache.transform = transform;
        if (bottom < 0) {
            // A single transparent pixel stands for an empty layer; a null image would trip the
            // isNull test and be rasterised anew on each frame.
            cache.image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            cache.image.fill(Qt::transparent);
            cache.origin = area.topLeft();
        } else {
            const QRect used(QPoint(left, top), QPoint(right, bottom));
            cache.image = full.copy(used);
            cache.origin = area.topLeft() + used.topLeft();
        }
    }
    p.save();
    // origin is in device pixels, so window, viewport and world transform are dropped for the
    // copy. The restore brings them back for the parts that are drawn afterwards in diagram units.
    p.resetTransform();
    p.drawImage(cache.origin, cache.image);
    p.restore();
}

} // namespace

void paintVivIvaDiagram(QPainter& p, const ColorScheme& scheme, const VivIvaRound& round,
                        const VivIvaVisualData& data, std::optional<double> value)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const VivIvaVisualAssignment* a = data.assignmentForRound(round);
    Paints paints;
    paints.fill = referenceFill(scheme, round.scene.referenceStyle);
    paints.outline = QPen(withAlpha(scheme.onSurface, 0.7), 3.2, Qt::SolidLine, Qt::RoundCap);
    paints.boundary = QPen(withAlpha(scheme.onSurface, 0.34), 3.0, Qt::SolidLine, Qt::RoundCap);
    const bool behind = a && a->heartBehindReference;
    // Painting order is depth: a heart behind the reference goes first, so that the reference
    // covers it and its ring or path. Otherwise the heart comes last and lies over them.
    if (behind) {
        drawHeart(p, round, data, a, value);
        drawAnswerLayer(p, scheme, round, data, a, paints, value);
    }
    paintStill(p, scheme, round, a, paints);
    if (!behind) {
        drawAnswerLayer(p, scheme, round, data, a, paints, value);
        drawHeart(p, round, data, a, value);
    }
    p.restore();
}

VivIvaDiagram::VivIvaDiagram(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("vivIvaDiagram"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kCycleMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

VivIvaDiagram::~VivIvaDiagram() = default;

// Both pointers are shared and kept until the next call. If either is null, paintEvent draws just
// the empty frame; a null round also stops the loop. The members must be set before syncAnimation,
// which reads them.
void VivIvaDiagram::setRound(std::shared_ptr<const VivIvaRound> round, std::shared_ptr<const VivIvaVisualData> data,
                             bool revealed)
{
    m_round = std::move(round);
    m_data = std::move(data);
    m_revealed = revealed;
    syncAnimation();
    update();
}

void VivIvaDiagram::syncAnimation()
{
    if (!m_revealed && m_round) {
        // A running loop is left alone, so a new round joins the cycle where it stands instead of
        // starting at 0. A held value keeps the loop from starting.
        if (m_animation->state() != QAbstractAnimation::Running && !m_heldValue)
            m_animation->start();
    } else if (m_animation->state() == QAbstractAnimation::Running) {
        m_animation->stop();
    }
}

bool VivIvaDiagram::animating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// Being revealed outranks a held value: the result is then empty, which the painting functions
// take as the finished picture.
std::optional<double> VivIvaDiagram::animationValue() const
{
    if (m_revealed)
        return std::nullopt;
    if (m_heldValue)
        return m_heldValue;
    return m_animation->currentValue().toDouble();
}

// Freezes the picture at one moment of the cycle. The held value outlives setRound and keeps
// syncAnimation from starting the loop again.
void VivIvaDiagram::setAnimationValue(double value)
{
    m_heldValue = value;
    m_animation->stop();
    update();
}

void VivIvaDiagram::setHeightCap(int cap)
{
    cap = std::max(cap, kMinimumHeight);
    if (cap == m_heightCap)
        return;
    m_heightCap = cap;
    updateGeometry();
}

int VivIvaDiagram::heightForWidth(int width) const
{
    // The height follows the diagram's aspect ratio within 250 to 360. The cap is applied
    // afterwards, so a cap below 250 wins over that lower limit.
    const int natural = std::clamp(int(std::lround(width / (kVivIvaDiagramWidth / kVivIvaDiagramHeight))), 250, 360);
    return std::min(natural, m_heightCap);
}

QSize VivIvaDiagram::sizeHint() const
{
    return {560, heightForWidth(560)};
}

void VivIvaDiagram::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.setBrush(scheme.surface);
    p.drawRoundedRect(frame, 8, 8);
    if (!m_round || !m_data)
        return;
    // The smaller ratio fits the whole diagram without distortion, and the viewport then splits
    // the spare space evenly between the two opposite sides.
    const double scale = std::min(width() / kVivIvaDiagramWidth, height() / kVivIvaDiagramHeight);
    const QSizeF fitted(kVivIvaDiagramWidth * scale, kVivIvaDiagramHeight * scale);
    const QRect viewport(int(std::lround((width() - fitted.width()) / 2)), int(std::lround((height() - fitted.height()) / 2)),
                         int(std::lround(fitted.width())), int(std::lround(fitted.height())));
    p.setViewport(viewport);
    // From here on painting uses diagram units, whatever the widget's size. The frame is drawn
    // before this because it is measured in widget pixels.
    p.setWindow(0, 0, int(kVivIvaDiagramWidth), int(kVivIvaDiagramHeight));
    paintVivIvaDiagram(p, scheme, *m_round, *m_data, animationValue());
}

} // namespace zyv

#include "moc_viv_iva_diagram.cpp"
