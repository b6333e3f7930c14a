#pragma once

#include "core/user_data/user_data_enums.h"

#include <QHashFunctions>

#include <compare>

namespace zyv {

// The key of one scored field: a language and a skill. Every per-field map of the scoring engine
// is keyed by it.
struct ScoreFieldKey {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::reading;

    auto operator<=>(const ScoreFieldKey&) const = default;
};

inline size_t qHash(const ScoreFieldKey& key, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(key.language), static_cast<int>(key.skill));
}

} // namespace zyv
