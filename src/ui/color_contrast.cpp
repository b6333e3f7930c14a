/*
 * Measures how readable one colour is on another, and shifts a colour's lightness until it reads
 * well enough. relativeLuminance feeds contrastRatio, which withContrast calls again for each
 * lightness it tries. The functions share no state, and mixColors stands apart from the others.
 */
#include "ui/color_contrast.h"

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

double linearise(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

} // namespace

double relativeLuminance(const QColor& color)
{
    return 0.2126 * linearise(color.redF()) + 0.7152 * linearise(color.greenF()) + 0.0722 * linearise(color.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withContrast(const QColor& color, const QColor& background, double ratio)
{
    if (contrastRatio(color, background) >= ratio)
        return color;
    // At luminance 0.179 white and black contrast equally with the background: 1.05 / 0.229 and
    // 0.229 / 0.05 are both about 4.6. Below it white has more room, above it black.
    const bool lighten = relativeLuminance(background) < 0.179;
    const QColor hsl = color.toHsl();
    const double hue = hsl.hslHueF(), saturation = hsl.hslSaturationF();
    double lightness = hsl.lightnessF();
    const double end = lighten ? 1.0 : 0.0;
    // Small steps: the first lightness that passes keeps the colour as close to its own as it can.
    for (int step = 1; step <= 100; ++step) {
        const double l = lightness + (end - lightness) * step / 100.0;
        QColor candidate = QColor::fromHslF(float(hue), float(saturation), float(l));
        if (contrastRatio(candidate, background) >= ratio)
            return candidate;
    }
    // Step 100 has already tried the end itself, so this is reached only when even white or black
    // misses the ratio.
    return lighten ? QColor(Qt::white) : QColor(Qt::black);
}

QColor mixColors(const QColor& from, const QColor& to, double t)
{
    const auto at = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

} // namespace zyv
