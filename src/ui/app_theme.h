#pragma once

#include "settings/display_settings.h"

#include <QColor>
#include <QPalette>

class QWidget;

namespace zyv {

// The theme's small body text against its medium body text (12 against 14 pixels).
inline constexpr qreal kSmallBodyScale = 12.0 / 14.0;

// The colours a screen paints with: a scheme generated from a seed colour, with the surface set to
// the reader's background and a fixed secondary colour.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer, surfaceContainerHighest;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor outline, outlineVariant, error, onError, errorContainer, onErrorContainer;
    // What a game marks as in focus or alike (a crossword's entry, the cells of one letter, a word
    // button's rest): the secondary container in the light theme, a cool blue in the dark one,
    // where the secondary container's red-brown reads like an error.
    QColor highlightContainer, onHighlightContainer;

    static ColorScheme fromSeed(QColor seed, bool dark);
};

struct ThemeData {
    ColorScheme scheme;
    QColor background;
    QPalette palette;
    bool isDark() const { return scheme.dark; }
};

class AppTheme {
public:
    static ThemeData light(const DisplaySettings& settings);
    static ThemeData dark(const DisplaySettings& settings);
    // The theme that the settings' theme mode selects now.
    static ThemeData current(const DisplaySettings& settings);
    // The theme last applied to the window (screens read it for custom painting).
    static const ThemeData& active();
    static void setActive(const ThemeData& theme);
};

// Blends two palettes; 0 gives `from`, 1 gives `to`.
QPalette blendPalettes(const QPalette& from, const QPalette& to, double t);

} // namespace zyv
