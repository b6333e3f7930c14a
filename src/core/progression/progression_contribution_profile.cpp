/*
 * Looks up a game's skill weights by walking short ordered lists of pairs, where the first match
 * wins.
 */
#include "core/progression/progression_contribution_profile.h"

#include <algorithm>

namespace zyv {

bool ProgressionContributionProfile::affectsLanguageSkills() const
{
    // A language whose skill list is empty does not count; preparing a result can leave such
    // entries behind.
    return std::any_of(languageSkills.begin(), languageSkills.end(),
                       [](const auto& entry) { return !entry.second.empty(); });
}

const ProgressionContributionProfile::SkillWeights* ProgressionContributionProfile::skillsFor(
    BiblicalLanguage language) const
{
    for (const auto& [lang, skills] : languageSkills)
        if (lang == language)
            return &skills;
    return nullptr;
}

std::optional<double> ProgressionContributionProfile::weight(BiblicalLanguage language, LanguageSkill skill) const
{
    if (const auto* skills = skillsFor(language))
        for (const auto& [s, w] : *skills)
            if (s == skill)
                return w;
    // No value means the skill is not listed, which differs from a listed weight of 0.
    return std::nullopt;
}

} // namespace zyv
