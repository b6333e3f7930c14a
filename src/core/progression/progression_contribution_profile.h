#pragma once

#include "core/user_data/user_data_enums.h"

#include <optional>
#include <utility>
#include <vector>

namespace zyv {

// How much a finished game moves the learner's progress: per language, a weight (0..1) for each
// skill it trains, and the weight of its context XP. Both levels keep the catalog's order, so the
// progression walks them in a fixed order (a hash would not).
struct ProgressionContributionProfile {
    using SkillWeights = std::vector<std::pair<LanguageSkill, double>>;

    // A language the game does not train has no entry.
    std::vector<std::pair<BiblicalLanguage, SkillWeights>> languageSkills;
    double contextWeight = 0.0;

    // No language entries and no context weight.
    static ProgressionContributionProfile empty() { return {}; }

    // True when some language has a skill map with at least one entry, whatever its weights.
    bool affectsLanguageSkills() const;
    // The skill map of a language, or none when the language has no entry.
    const SkillWeights* skillsFor(BiblicalLanguage language) const;
    std::optional<double> weight(BiblicalLanguage language, LanguageSkill skill) const;

    bool operator==(const ProgressionContributionProfile&) const = default;
};

} // namespace zyv
