#pragma once

#include "core/user_data/user_data_enums.h"
#include "core/user_data/user_records.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ContextAchievementRepository;
class ContextProgressRepository;
class GameScoreRepository;
class LanguageSkillRepository;

// The stored legacy score of one field (0..999).
struct LanguageSkillReadModel {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::reading;
    int64_t score = 0;
    double confidence = 0.0;
    int64_t sampleCount = 0;
    std::optional<UtcTime> updatedAt;

    static LanguageSkillReadModel fromSkill(const UserLanguageSkill& stored);
    static LanguageSkillReadModel empty(BiblicalLanguage language, LanguageSkill skill);
};

// One language's four skills: reading, vocabulary, morphology, comprehension.
struct LanguageProgressReadModel {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::vector<LanguageSkillReadModel> skills;
};

struct ContextProgressReadModel {
    int64_t xpTotal = 0;
    int64_t level = 1;
    int64_t currentStreak = 0;
    int64_t bestStreak = 0;
    int64_t exploredMapElements = 0;
    int64_t exploredTimelineEvents = 0;
    int64_t completedContextGames = 0;
    int64_t approvedSuggestions = 0;
    int64_t approvedResources = 0;
    std::vector<UserContextAchievement> achievements;
    std::optional<UtcTime> updatedAt;

    // The defaults above stand in for a missing row.
    static ContextProgressReadModel fromProgress(std::vector<UserContextAchievement> achievements,
                                                 const std::optional<UserContextProgress>& progress);
};

// One recent game score; readers only count the list.
struct RecentProgressContributionReadModel {
    QString gameId;
    int64_t score = 0;
    UtcTime playedAt;
};

// What a score snapshot knows of the learner besides the retained evidence. Always three
// languages (Hebrew, Aramaic, Greek), each with its four skills.
struct ProgressionProfileReadModel {
    std::vector<LanguageProgressReadModel> languages;
    ContextProgressReadModel context;
    std::vector<RecentProgressContributionReadModel> recent;

    // Every skill empty, the context at its defaults, nothing recent.
    static ProgressionProfileReadModel empty();
};

// Reads the profile part of a score snapshot from the progress stores.
class ProgressionReadModelRepository {
public:
    ProgressionReadModelRepository(std::shared_ptr<LanguageSkillRepository> skills,
                                   std::shared_ptr<ContextProgressRepository> progress,
                                   std::shared_ptr<ContextAchievementRepository> achievements,
                                   std::shared_ptr<GameScoreRepository> gameScores);

    // Store failures reach the caller. `recentLimit`: how many of the newest game scores to keep.
    QCoro::Task<ProgressionProfileReadModel> profile(int recentLimit) const;
    ProgressionProfileReadModel profileNow(int recentLimit) const;

private:
    std::shared_ptr<LanguageSkillRepository> m_skills;
    std::shared_ptr<ContextProgressRepository> m_progress;
    std::shared_ptr<ContextAchievementRepository> m_achievements;
    std::shared_ptr<GameScoreRepository> m_gameScores;
};

} // namespace zyv
