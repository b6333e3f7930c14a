/*
 * Turns a play duration into clock text and a prompt's available width into a font size, both
 * clamped.
 */
#include "features/play/game_flow/play_formatting.h"

#include <algorithm>

namespace zyv {

QString formatGameTimer(std::chrono::milliseconds duration)
{
    const auto seconds = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double OriginalLanguageGameTypography::promptFontSize(BiblicalLanguage language, double availableWidth)
{
    const double base = std::clamp(availableWidth * 0.14, 42.0, 86.0);
    // For width 400, base is 56, Greek about 37.3, the others 74.7.
    const double greek = std::clamp(base / 1.5, 30.0, 58.0);
    return language == BiblicalLanguage::greek ? greek : 2 * greek;
}

} // namespace zyv
