#pragma once

#include "core/user_data/user_data_enums.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

// One skill a result moved.
struct LanguageSkillProgressionChange {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::reading;
    double weight = 0.0;
    int64_t previousScore = 0;
    int64_t newScore = 0;
    int64_t previousSampleCount = 0;
    int64_t newSampleCount = 0;

    bool operator==(const LanguageSkillProgressionChange&) const = default;
};

// What a result did to the context XP and level.
struct ContextProgressionChange {
    int64_t previousXp = 0;
    int64_t newXp = 0;
    int64_t previousLevel = 1;
    int64_t newLevel = 1;
    int64_t xpGained = 0;             // context-knowledge XP included
    int64_t contextKnowledgeXp = 0;   // the part of xpGained the context-knowledge reward gave

    bool operator==(const ContextProgressionChange&) const = default;
};

// Everything the progression update changed for one result.
struct ProgressionApplicationResult {
    QString gameId;
    QString sessionId;
    std::vector<LanguageSkillProgressionChange> languageChanges;
    std::optional<ContextProgressionChange> contextChange;

    bool changedLanguageSkills() const { return !languageChanges.empty(); }
};

} // namespace zyv
