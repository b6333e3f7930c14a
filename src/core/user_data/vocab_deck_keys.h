#pragma once

#include "core/user_data/user_data_enums.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// The deck subsystem's strict key form: trimmed, upper case, every blank removed (any Unicode space,
// tab or line separator, and the zero-width characters), then H or G, digits and at most one sense
// letter; anything else is none. Leading zeros stay (H0001).
std::optional<QString> normalizeVocabStrongsKey(const std::optional<QString>& key);

// Greek for a G key, Hebrew for any other valid key (Aramaic is never inferred); none when the
// key does not normalise.
std::optional<BiblicalLanguage> languageForVocabStrongsKey(const std::optional<QString>& key);

// What makes two cards one member of a deck: trimmed, upper case, and the zeros after the leading
// H or G dropped while a digit remains (h0042 → H42, H000 → H0). It neither validates nor removes
// inner blanks, so "g 0012" stays "G 0012". Planner and study scope compare cards with it.
QString deckMemberIdentity(const QString& key);

// The forms under which the lexicon may hold a key, in the order to try them: the strict key, then
// its number without leading zeros, then padded to four digits, each only when new (H0042B →
// H0042B, H42B; H42B → H42B, H0042B). Empty when the key does not normalise.
std::vector<QString> vocabStrongsLookupCandidates(const std::optional<QString>& key);

} // namespace zyv
