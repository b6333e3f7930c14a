/*
 * Derives a family of colours from one hue per level and paints a round, numbered badge with them.
 * The fills share hueFor and differ in saturation and lightness, so changing a hue there shifts
 * them together. The widget's paintEvent goes through the same static paint that other painted
 * widgets can call, which keeps both looking alike.
 */
#include "features/play/cantillation/cantillation_level_badge.h"

#include "ui/app_theme.h"
#include "ui/color_contrast.h"

#include <QPainter>

namespace zyv {

namespace {

QColor hsl(int level, double saturation, double lightness)
{
    // fromHslF takes the hue as a fraction of the circle, so 214 degrees becomes about 0.594.
    return QColor::fromHslF(float(DiveveLevelStyle::hueFor(level) / 360.0), float(saturation), float(lightness), 1.0f);
}

} // namespace

double DiveveLevelStyle::hueFor(int level)
{
    switch (level) {
    case 1: return 0;
    case 2: return 30;
    case 3: return 54;
    case 4: return 128;
    default: return 214;
    }
}

QColor DiveveLevelStyle::colorFor(int level, bool dark)
{
    return dark ? hsl(level, 0.78, 0.34) : hsl(level, 0.86, 0.44);
}

QColor DiveveLevelStyle::domainFillColorFor(int level, bool dark)
{
    return dark ? hsl(level, 0.74, 0.31) : hsl(level, 0.88, 0.74);
}

QColor DiveveLevelStyle::missedDomainFillColorFor(int level, bool dark)
{
    // Missed phrases recede towards the background in either theme: darker than the normal band in
    // dark mode (0.25 against 0.31), lighter in light mode (0.82 against 0.74).
    return dark ? hsl(level, 0.56, 0.25) : hsl(level, 0.72, 0.82);
}

QColor DiveveLevelStyle::textColorFor(const QColor& background)
{
    return relativeLuminance(background) > 0.42 ? QColor(Qt::black) : QColor(Qt::white);
}

DizoVizLevelBadge::DizoVizLevelBadge(int level, QWidget* parent) : QWidget(parent), m_level(level)
{
    setFixedSize(kSize, kSize);
    setAccessibleName(QStringLiteral("Level %1").arg(level));
}

void DizoVizLevelBadge::setLevel(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    // The accessible name carries the number, so it has to change with the level.
    setAccessibleName(QStringLiteral("Level %1").arg(level));
    update();
}

void DizoVizLevelBadge::paint(QPainter& painter, const QRectF& rect, int level, bool dark, const QFont& base)
{
    // The painter may belong to another widget, so its pen, brush, font and hints are put back at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = DiveveLevelStyle::colorFor(level, dark);
    QColor border(Qt::white);
    border.setAlphaF(0.8f);
    painter.setPen(QPen(border, 2));
    painter.setBrush(fill);
    // The 2-pixel border is centred on the ellipse's edge; the inset of 1 keeps its outer half
    // inside the rectangle.
    painter.drawEllipse(rect.adjusted(1, 1, -1, -1));
    QFont font = base;
    font.setBold(true);
    // The text grows with the disc, 14 pixels at the usual 32, and does not drop below 10 in small
    // ones.
    font.setPixelSize(std::max(10, int(rect.height() * 0.45)));
    painter.setFont(font);
    painter.setPen(DiveveLevelStyle::textColorFor(fill));
    painter.drawText(rect, Qt::AlignCenter, QString::number(level));
    painter.restore();
}

void DizoVizLevelBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_level, AppTheme::active().isDark(), font());
}

} // namespace zyv

#include "moc_cantillation_level_badge.cpp"
