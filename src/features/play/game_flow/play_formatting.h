#pragma once

#include "core/user_data/user_data_enums.h"

#include <QString>

#include <chrono>

namespace zyv {

// Minutes and two-digit seconds ("1:05", "62:05"); a negative duration counts as zero and parts of
// a second are dropped.
QString formatGameTimer(std::chrono::milliseconds duration);

// Sizes of original-language prompts: Greek from 30 to 58 logical pixels by the available width,
// Hebrew and Aramaic twice as large, since their pointed script reads small at the same size.
struct OriginalLanguageGameTypography {
    static double promptFontSize(BiblicalLanguage language, double availableWidth);
};

} // namespace zyv
