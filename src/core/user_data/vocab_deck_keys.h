#pragma once

#include "core/user_data/user_data_enums.h"

#include <QString>

#include <optional>

namespace zyv {

// The deck subsystem's strict key form: trimmed, upper case, inner blanks removed, then H or G,
// digits and at most one sense letter; anything else is none. Leading zeros stay (H0001).
std::optional<QString> normalizeVocabStrongsKey(const std::optional<QString>& key);

// Greek for a G key, Hebrew for any other valid key (Aramaic is never inferred); none when the
// key does not normalise.
std::optional<BiblicalLanguage> languageForVocabStrongsKey(const std::optional<QString>& key);

} // namespace zyv
