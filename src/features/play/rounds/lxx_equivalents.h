#pragma once

#include "core/user_data/user_data_enums.h"
#include "models/lexicon_entry.h"

#include <QString>

#include <optional>

namespace zyv {

// The first part of an entry's lxx text (split at commas, semicolons and Arabic commas) that has
// text; empty when none has.
QString firstLxxEquivalent(const std::optional<QString>& lxx);

// The languages of the two sides of an LXX pair follow the entry: the corpus lists Greek
// equivalents under Hebrew and Aramaic entries, and Hebrew ones under a Greek entry.
BiblicalLanguage lxxLemmaLanguage(const LexiconEntry& entry);
BiblicalLanguage lxxEquivalentLanguage(const LexiconEntry& entry);

} // namespace zyv
