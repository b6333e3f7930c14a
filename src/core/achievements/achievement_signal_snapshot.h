#pragma once

#include "core/access/user_access_profile.h"
#include "core/progression/scoring_v2/score_field_key.h"
#include "core/user_data/user_records.h"
#include "platform/time/utc_time.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

// The inputs of the achievement rules, captured at one moment. With a score view the stored
// skill rows are left out and no proficiency row may be earned from them.
struct AchievementSignalSnapshot {
    std::vector<UserLanguageSkill> languageSkills;
    std::optional<ScoreFieldMap<int>> achievementScores;
    std::optional<QSet<QString>> proficiencyAwardIds;
    bool allowProficiencyAwards = false;
    std::vector<UserGameScore> gameScores;
    std::vector<UserLessonProgress> lessonProgress;
    std::optional<UserContextProgress> contextProgress;
    int64_t approvedSuggestionCount = 0;
    UserAccessProfile profile;
    UtcTime capturedAt;   // also the unlock time of every award made from it

    // The signed-in account the signals belong to; none for a guest.
    std::optional<QString> accountId() const
    {
        if (!profile.isSignedIn())
            return std::nullopt;
        return profile.userId;
    }
};

} // namespace zyv
