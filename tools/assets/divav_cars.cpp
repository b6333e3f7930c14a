// Draws DIVAV's five car sprites: the learner's car seen from behind, on a transparent canvas of
// 512 × 563 (the car box's 1 : 1.1), its body tilted by the pose. The brake lamps (unlit) sit on
// the pose's lamp centres at its lamp size and the rear wheels on its smoke points, so that the
// game's painted lamp glow and tyre smoke fall on them.
//
//   zyv_divav_cars OUT_DIR      (assets/play/divav/)
//
// Run offscreen (QT_QPA_PLATFORM=offscreen); the same input gives the same pictures.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 563;

struct Pose {
    const char* file;
    std::array<QPointF, 2> wheels;   // the smoke points, left then right
    std::array<QPointF, 2> lamps;
    QSizeF lampSize;
};

// Fractions of the box; they are the game's effect anchors.
const std::array<Pose, 5> kPoses = {{
    {"car_hard_left.png", {QPointF(0.19, 0.70), QPointF(0.67, 0.90)}, {QPointF(0.17, 0.58), QPointF(0.52, 0.69)}, {0.11, 0.09}},
    {"car_slight_left.png", {QPointF(0.20, 0.70), QPointF(0.66, 0.91)}, {QPointF(0.17, 0.58), QPointF(0.52, 0.69)}, {0.11, 0.09}},
    {"car_center.png", {QPointF(0.30, 0.91), QPointF(0.70, 0.91)}, {QPointF(0.28, 0.69), QPointF(0.72, 0.69)}, {0.13, 0.10}},
    {"car_slight_right.png", {QPointF(0.34, 0.91), QPointF(0.80, 0.70)}, {QPointF(0.48, 0.69), QPointF(0.83, 0.58)}, {0.11, 0.09}},
    {"car_hard_right.png", {QPointF(0.33, 0.90), QPointF(0.81, 0.70)}, {QPointF(0.48, 0.69), QPointF(0.83, 0.58)}, {0.11, 0.09}},
}};

const QColor kBody(0xFF2E6FD8);
const QColor kBodyDark(0xFF1D4C9E);
const QColor kGlassTop(0xFF9FC4E8);
const QColor kGlassBottom(0xFF37506E);
const QColor kTyre(0xFF1B1B1E);
const QColor kLampUnlit(0xFF8E1B1B);
const QColor kLampRim(0xFF4A0D0D);

QPointF px(const QPointF& fraction)
{
    return {fraction.x() * kWidth, fraction.y() * kHeight};
}

// The affine map (least squares over the four anchors) from the straight car to a pose.
QTransform poseTransform(const Pose& straight, const Pose& pose)
{
    const QPointF from[4] = {px(straight.lamps[0]), px(straight.lamps[1]), px(straight.wheels[0]), px(straight.wheels[1])};
    const QPointF to[4] = {px(pose.lamps[0]), px(pose.lamps[1]), px(pose.wheels[0]), px(pose.wheels[1])};
    // Solve [x y 1] · [a c e; b d f] ≈ [x' y'] by the normal equations.
    double m[3][3] = {}, rx[3] = {}, ry[3] = {};
    for (int i = 0; i < 4; ++i) {
        const double v[3] = {from[i].x(), from[i].y(), 1};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += v[r] * v[c];
            rx[r] += v[r] * to[i].x();
            ry[r] += v[r] * to[i].y();
        }
    }
    const auto solve = [&](const double* rhs, double* out) {
        double a[3][4];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                a[r][c] = m[r][c];
            a[r][3] = rhs[r];
        }
        for (int c = 0; c < 3; ++c) {
            int pivot = c;
            for (int r = c + 1; r < 3; ++r)
                if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                    pivot = r;
            for (int k = 0; k < 4; ++k)
                std::swap(a[c][k], a[pivot][k]);
            for (int r = 0; r < 3; ++r) {
                if (r == c)
                    continue;
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < 4; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        for (int r = 0; r < 3; ++r)
            out[r] = a[r][3] / a[r][r];
    };
    double ax[3], ay[3];
    solve(rx, ax);
    solve(ry, ay);
    return QTransform(ax[0], ay[0], ax[1], ay[1], ax[2], ay[2]);
}

QPolygonF polygon(std::initializer_list<QPointF> fractions);

// The pose's map, shrunk about the anchors' centre where the body would leave the canvas: the
// lamps and tyres stay on their anchors, drawn apart from the body.
QTransform bodyTransform(const Pose& straight, const Pose& pose)
{
    const QTransform map = poseTransform(straight, pose);
    QPolygonF outline = polygon({{0.25, 0.27}, {0.75, 0.27}, {0.92, 0.58}, {0.92, 0.88}, {0.08, 0.88}, {0.08, 0.58}});
    const QRectF box = map.map(outline).boundingRect();
    const QRectF canvas(6, 6, kWidth - 12, kHeight - 12);
    QPointF centre;
    for (int i = 0; i < 2; ++i)
        centre += px(pose.lamps[i]) + px(pose.wheels[i]);
    centre /= 4;
    double scale = 1;
    const auto fit = [&](double edge, double limit) {
        const double reach = edge - centre.x();
        if (std::abs(reach) > 1e-6 && std::abs(reach) > std::abs(limit - centre.x()))
            scale = std::min(scale, std::abs(limit - centre.x()) / std::abs(reach));
    };
    fit(box.left(), canvas.left());
    fit(box.right(), canvas.right());
    const auto fitY = [&](double edge, double limit) {
        const double reach = edge - centre.y();
        if (std::abs(reach) > 1e-6 && std::abs(reach) > std::abs(limit - centre.y()))
            scale = std::min(scale, std::abs(limit - centre.y()) / std::abs(reach));
    };
    fitY(box.top(), canvas.top());
    fitY(box.bottom(), canvas.bottom());
    QTransform shrink;
    shrink.translate(centre.x(), centre.y());
    shrink.scale(scale, scale);
    shrink.translate(-centre.x(), -centre.y());
    return map * shrink;
}

QPolygonF polygon(std::initializer_list<QPointF> fractions)
{
    QPolygonF out;
    for (const QPointF& f : fractions)
        out << px(f);
    return out;
}

// The angle of the line through the two lamps: lamps and tyres turn with the body.
double tilt(const Pose& pose)
{
    const QPointF d = px(pose.lamps[1]) - px(pose.lamps[0]);
    return std::atan2(d.y(), d.x()) * 180 / M_PI;
}

void drawRounded(QPainter& p, const QPointF& centre, const QSizeF& size, double angle, double radius,
                 const QBrush& fill, const QPen& pen)
{
    p.save();
    p.translate(centre);
    p.rotate(angle);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), radius, radius);
    p.restore();
}

QImage drawCar(const Pose& pose)
{
    const Pose& straight = kPoses[2];
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double angle = tilt(pose);

    // The shadow on the road under the wheels.
    const QPointF wheelsMid = (px(pose.wheels[0]) + px(pose.wheels[1])) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.save();
    p.translate(wheelsMid + QPointF(0, 0.03 * kHeight));
    p.rotate(angle * 0.8);
    p.drawEllipse(QPointF(0, 0), 0.40 * kWidth, 0.045 * kHeight);
    p.restore();

    // Tyres first: the body covers their upper half.
    const double wheelLength = QLineF(px(pose.wheels[0]), px(pose.wheels[1])).length() / QLineF(px(straight.wheels[0]), px(straight.wheels[1])).length();
    for (const QPointF& wheel : pose.wheels)
        drawRounded(p, px(wheel), QSizeF(0.15 * kWidth * std::clamp(wheelLength, 0.8, 1.1), 0.13 * kHeight), angle, 14,
                    kTyre, Qt::NoPen);

    p.save();
    p.setTransform(bodyTransform(straight, pose));
    // Cabin and rear window.
    QLinearGradient cabin(0, 0.26 * kHeight, 0, 0.62 * kHeight);
    cabin.setColorAt(0, kBody.lighter(112));
    cabin.setColorAt(1, kBody);
    p.setBrush(cabin);
    p.setPen(QPen(kBodyDark, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath upper;
    upper.addPolygon(polygon({{0.25, 0.27}, {0.75, 0.27}, {0.88, 0.60}, {0.12, 0.60}}));
    upper.closeSubpath();
    p.drawPath(upper);
    QLinearGradient glass(0, 0.31 * kHeight, 0, 0.54 * kHeight);
    glass.setColorAt(0, kGlassTop);
    glass.setColorAt(1, kGlassBottom);
    p.setBrush(glass);
    p.setPen(QPen(QColor(0xFF16365F), 3));
    p.drawPolygon(polygon({{0.29, 0.31}, {0.71, 0.31}, {0.80, 0.54}, {0.20, 0.54}}));
    // A highlight across the glass.
    p.setPen(QPen(QColor(255, 255, 255, 90), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(px({0.36, 0.36}), px({0.30, 0.49}));
    // The lower body and the bumper.
    QLinearGradient lower(0, 0.58 * kHeight, 0, 0.92 * kHeight);
    lower.setColorAt(0, kBody);
    lower.setColorAt(1, kBodyDark);
    p.setBrush(lower);
    p.setPen(QPen(kBodyDark, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(px({0.08, 0.58}), px({0.92, 0.88})), 26, 26);
    p.setBrush(QColor(0xFF2A2D33));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(px({0.12, 0.82}), px({0.88, 0.89})), 12, 12);
    // The number plate.
    p.setBrush(QColor(0xFFF4F1E6));
    p.setPen(QPen(QColor(0xFF3A3A3A), 2));
    p.drawRoundedRect(QRectF(px({0.40, 0.735}), px({0.60, 0.80})), 5, 5);
    p.restore();

    // The brake lamps, unlit, exactly where the game paints their light.
    const QSizeF lamp(pose.lampSize.width() * kWidth, pose.lampSize.height() * kHeight);
    for (const QPointF& at : pose.lamps)
        drawRounded(p, px(at), lamp, angle, 9, kLampUnlit, QPen(kLampRim, 3));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zyv_divav_cars OUT_DIR\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    for (const Pose& pose : kPoses) {
        const QString path = out.filePath(QString::fromLatin1(pose.file));
        if (!drawCar(pose).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
