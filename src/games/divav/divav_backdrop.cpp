#include "games/divav/divav_backdrop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <array>
#include <cmath>

namespace zyv {

namespace {

// Ridge outlines: x as a fraction of the stage's width, y as a fraction of the horizon's height.
constexpr std::array<QPointF, 6> kFarRidge{{{-0.08, 1.0}, {0.16, 0.48}, {0.34, 0.92}, {0.52, 0.42}, {0.73, 0.88}, {1.08, 0.54}}};
constexpr std::array<QPointF, 6> kNearRidge{{{-0.08, 1.12}, {0.25, 0.73}, {0.43, 1.08}, {0.63, 0.68}, {0.82, 1.04}, {1.08, 0.82}}};
constexpr double kNearRidgeTop = 0.68;
// The largest sideways shift of a ridge, as a fraction of the stage's width: the near ridge's
// 0.875 of the bend at the horizon, at most 0.85 × 0.058.
constexpr double kMostShift = 0.875 * 0.85 * 0.058;

void paintRidge(QPainter& p, const DivavSceneGeometry& g, const std::array<QPointF, 6>& points, double baseFraction,
                const QColor& colour)
{
    QPolygonF poly;
    for (const QPointF& point : points)
        poly << QPointF(point.x() * g.w, point.y() * g.horizonY());
    poly << QPointF(g.w, baseFraction * g.h) << QPointF(0, baseFraction * g.h);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(poly);
}

QImage deviceImage(double width, double height, qreal dpr, QImage::Format format)
{
    QImage image(QSize(int(std::ceil(width * dpr)), int(std::ceil(height * dpr))), format);
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace

void DivavBackdrop::draw(const DivavSceneGeometry& g, const Key& key)
{
    m_key = key;
    const DivavScenePalette palette = DivavScenePalette::forBrightness(key.dark);
    const qreal dpr = key.dpr;
    // Whole device pixels, so that a copy at a whole-pixel shift lands on whole pixels.
    m_margin = std::ceil((kMostShift * g.w + 2) * dpr) / dpr;
    const double span = g.w + 2 * m_margin;

    // Below the far ridge the ground covers what the ridge's outline closes off, so only its
    // crest shows: the same at any shift.
    m_base = deviceImage(span, g.h, dpr, QImage::Format_RGB32);
    {
        QPainter p(&m_base);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(m_margin, 0);
        QLinearGradient sky(0, 0, 0, g.h);
        sky.setColorAt(0, palette.skyTop);
        sky.setColorAt(1, palette.skyBottom);
        p.fillRect(QRectF(-m_margin, 0, span, g.h), sky);
        paintRidge(p, g, kFarRidge, 0.34, palette.farRidge);
        p.fillRect(QRectF(-m_margin, g.horizonY(), span, g.h - g.horizonY()), palette.ground);
    }

    m_nearTop = std::floor(kNearRidgeTop * g.horizonY() * dpr) / dpr;
    m_near = deviceImage(span, g.horizonY() - m_nearTop, dpr, QImage::Format_ARGB32_Premultiplied);
    m_near.fill(Qt::transparent);
    QPainter p(&m_near);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(m_margin, -m_nearTop);
    p.setClipRect(QRectF(-m_margin, m_nearTop, span, g.horizonY() - m_nearTop));
    paintRidge(p, g, kNearRidge, 0.36, palette.nearRidge);
}

void DivavBackdrop::paint(QPainter& p, const DivavSceneGeometry& g, double distance, bool dark, qreal dpr)
{
    if (g.w <= 0 || g.h <= 0)
        return;
    const Key key{g.w, g.h, dark, dpr};
    if (!m_key || !(*m_key == key))
        draw(g, key);
    const double bend = g.curveOffset(g.horizonY(), distance);
    const auto whole = [dpr](double x) { return std::round(x * dpr) / dpr; };
    p.drawImage(QPointF(whole(0.7 * bend) - m_margin, 0), m_base);
    p.drawImage(QPointF(whole(0.875 * bend) - m_margin, m_nearTop), m_near);
}

} // namespace zyv
