#include "ui/app_theme.h"

#include "ui/color_contrast.h"

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

// A tone of the seed's hue: 0 is black, 100 white, with the chroma tapering at the extremes.
QColor tone(const QColor& seed, double toneValue, double chromaScale = 1.0)
{
    float h = 0, s = 0, l = 0, a = 1;
    seed.getHslF(&h, &s, &l, &a);
    if (h < 0)
        h = 0;
    const double lightness = std::clamp(toneValue / 100.0, 0.0, 1.0);
    const double taper = 1.0 - std::pow(std::abs(lightness - 0.5) * 2.0, 3.0);
    const double sat = std::clamp(s * chromaScale * (0.35 + 0.65 * taper), 0.0, 1.0);
    return QColor::fromHslF(h, static_cast<float>(sat), static_cast<float>(lightness));
}

// The primary colour is both text on the page (links, text buttons) and the fill under the labels
// of filled buttons: it keeps its hue and moves just far enough to read on the page, and the label
// on it takes whichever ink reads there. Outlines (a field's edge, a check box) stand out from it.
void makeReadableOnPage(ColorScheme& c, const QColor& page)
{
    constexpr double kText = 4.5, kControl = 3.0;
    // A label's glyph edges never cover a pixel fully, so the fill keeps a little more than the
    // text rule from its label: at exactly 4.5:1 the label's fullest pixels read below it.
    constexpr double kLabelOnFill = kText + 0.1;
    c.primary = withContrast(c.primary, page, kText);
    // Text buttons stand on cards too (the surface containers), a shade off the page.
    c.primary = withContrast(c.primary, c.surfaceContainer, kText);
    if (contrastRatio(c.onPrimary, c.primary) < kLabelOnFill) {
        c.onPrimary = contrastRatio(QColor(Qt::white), c.primary) >= contrastRatio(QColor(Qt::black), c.primary)
                          ? QColor(Qt::white)
                          : QColor(Qt::black);
        c.primary = withContrast(c.primary, c.onPrimary, kLabelOnFill);
    }
    c.onSurfaceVariant = withContrast(c.onSurfaceVariant, page, kText);
    c.outline = withContrast(c.outline, page, kControl);
    c.error = withContrast(c.error, page, kText);
    c.tertiary = withContrast(c.tertiary, page, kText);
}

ThemeData build(const DisplaySettings& settings, Brightness brightness, QColor seed, QColor secondary)
{
    const bool dark = brightness == Brightness::dark;
    ThemeData theme;
    theme.background = settings.effectiveBackgroundColor(brightness);
    theme.scheme = ColorScheme::fromSeed(seed, dark);
    theme.scheme.surface = theme.background;
    theme.scheme.secondary = secondary;
    theme.scheme.onSecondary = secondary.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
    theme.scheme.secondaryContainer = tone(secondary, dark ? 30 : 90, 0.6);
    theme.scheme.onSecondaryContainer = tone(secondary, dark ? 90 : 10, 0.6);
    if (!dark) {
        theme.scheme.highlightContainer = theme.scheme.secondaryContainer;
        theme.scheme.onHighlightContainer = theme.scheme.onSecondaryContainer;
    }
    // Text must read on the learner's own background, whatever colour they chose.
    if (theme.background.lightnessF() < 0.5)
        theme.scheme.onSurface = tone(seed, 92, 0.08);
    else
        theme.scheme.onSurface = tone(seed, 10, 0.08);
    const QColor surfaceShift = theme.background.lightnessF() < 0.5 ? theme.background.lighter(135)
                                                                    : theme.background.darker(104);
    theme.scheme.surfaceContainer = surfaceShift;
    theme.scheme.surfaceContainerHighest = theme.background.lightnessF() < 0.5 ? theme.background.lighter(175)
                                                                                 : theme.background.darker(112);
    makeReadableOnPage(theme.scheme, theme.background);

    QPalette p;
    const auto& c = theme.scheme;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, theme.background);
        p.setColor(group, QPalette::WindowText, c.onSurface);
        p.setColor(group, QPalette::Base, theme.background);
        p.setColor(group, QPalette::AlternateBase, c.surfaceContainer);
        p.setColor(group, QPalette::Text, c.onSurface);
        p.setColor(group, QPalette::Button, c.surfaceContainer);
        p.setColor(group, QPalette::ButtonText, c.onSurface);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::LinkVisited, c.primary.darker(120));
        p.setColor(group, QPalette::ToolTipBase, c.surfaceVariant);
        p.setColor(group, QPalette::ToolTipText, c.onSurfaceVariant);
        p.setColor(group, QPalette::PlaceholderText, c.onSurfaceVariant);
        p.setColor(group, QPalette::BrightText, c.error);
        p.setColor(group, QPalette::Light, c.surfaceContainer.lighter(120));
        p.setColor(group, QPalette::Midlight, c.surfaceContainer.lighter(110));
        p.setColor(group, QPalette::Mid, c.outline);
        p.setColor(group, QPalette::Dark, c.outline.darker(120));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    QColor disabledText = c.onSurface;
    disabledText.setAlphaF(0.38f);
    p.setColor(QPalette::Disabled, QPalette::Window, theme.background);
    p.setColor(QPalette::Disabled, QPalette::Base, theme.background);
    p.setColor(QPalette::Disabled, QPalette::Button, c.surfaceContainer);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    theme.palette = p;
    return theme;
}

ThemeData& activeTheme()
{
    static ThemeData theme;
    return theme;
}

} // namespace

ColorScheme ColorScheme::fromSeed(QColor seed, bool dark)
{
    ColorScheme c;
    c.dark = dark;
    c.primary = tone(seed, dark ? 80 : 40);
    c.onPrimary = tone(seed, dark ? 20 : 100);
    c.primaryContainer = tone(seed, dark ? 30 : 90);
    c.onPrimaryContainer = tone(seed, dark ? 90 : 10);
    c.secondary = tone(seed, dark ? 80 : 40, 0.35);
    c.onSecondary = tone(seed, dark ? 20 : 100, 0.35);
    c.surface = tone(seed, dark ? 6 : 98, 0.05);
    c.onSurface = tone(seed, dark ? 90 : 10, 0.05);
    c.surfaceVariant = tone(seed, dark ? 30 : 90, 0.15);
    c.onSurfaceVariant = tone(seed, dark ? 80 : 30, 0.15);
    c.surfaceContainer = tone(seed, dark ? 12 : 94, 0.05);
    c.outline = tone(seed, dark ? 60 : 50, 0.12);
    c.outlineVariant = tone(seed, dark ? 30 : 80, 0.12);
    c.secondaryContainer = tone(seed, dark ? 30 : 90, 0.35);
    c.onSecondaryContainer = tone(seed, dark ? 90 : 10, 0.35);
    c.surfaceContainerHighest = tone(seed, dark ? 22 : 90, 0.05);
    c.error = dark ? QColor(0xFF, 0xB4, 0xAB) : QColor(0xBA, 0x1A, 0x1A);
    c.onError = dark ? QColor(0x69, 0x00, 0x05) : QColor(Qt::white);
    c.errorContainer = dark ? QColor(0x93, 0x00, 0x0A) : QColor(0xFF, 0xDA, 0xD6);
    c.onErrorContainer = dark ? QColor(0xFF, 0xDA, 0xD6) : QColor(0x41, 0x00, 0x02);
    // The tertiary roles mark what is right (a correct answer, a word already played): a fixed
    // green in both brightnesses, apart from the seed's hue and from the error colours.
    const QColor tertiarySeed = QColor::fromHslF(140.0f / 360.0f, 0.55f, 0.4f);
    c.tertiary = tone(tertiarySeed, dark ? 80 : 40, 0.6);
    c.onTertiary = tone(tertiarySeed, dark ? 20 : 100, 0.6);
    c.tertiaryContainer = tone(tertiarySeed, dark ? 30 : 88, 1.0);
    c.onTertiaryContainer = tone(tertiarySeed, dark ? 90 : 10, 1.0);
    // A cool blue in the dark theme, apart from the error reds, the seed's hue and the green above.
    const QColor highlightSeed = QColor::fromHslF(205.0f / 360.0f, 0.55f, 0.45f);
    c.highlightContainer = dark ? tone(highlightSeed, 30, 0.8) : c.secondaryContainer;
    c.onHighlightContainer = dark ? tone(highlightSeed, 92, 0.8) : c.onSecondaryContainer;
    return c;
}

ThemeData AppTheme::light(const DisplaySettings& settings)
{
    return build(settings, Brightness::light, QColor::fromRgba(0xFFFF9800), QColor::fromRgba(0xFF795548));
}

ThemeData AppTheme::dark(const DisplaySettings& settings)
{
    return build(settings, Brightness::dark, QColor::fromRgba(0xFFCFA6FF), QColor::fromRgba(0xFFFFAB91));
}

ThemeData AppTheme::current(const DisplaySettings& settings)
{
    switch (settings.themeMode()) {
    case ThemeMode::light:
        return light(settings);
    case ThemeMode::dark:
        return dark(settings);
    case ThemeMode::system:
        break;
    }
    return DisplaySettings::platformBrightness() == Brightness::dark ? dark(settings) : light(settings);
}

const ThemeData& AppTheme::active() { return activeTheme(); }
void AppTheme::setActive(const ThemeData& theme) { activeTheme() = theme; }

QPalette blendPalettes(const QPalette& from, const QPalette& to, double t)
{
    QPalette out = to;
    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            out.setColor(group, role, mix(from.color(group, role), to.color(group, role)));
        }
    }
    return out;
}

} // namespace zyv
