/*
 * Builds the profile part of a score snapshot from four progress stores. profileNow reads them one
 * after another, indexes the stored skills by a text key, and languagesFrom lays them out on a
 * fixed grid of languages and skills, filling gaps with empty entries. The static factories turn
 * stored records, or their absence, into read models, so callers get the same shape for a new
 * learner as for an established one.
 */
#include "core/progression/scoring_v2/progression_read_models.h"

#include "core/user_data/user_data_repositories.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace zyv {

namespace {
// The order here and in kSkills is the order of the entries in the result.
constexpr std::array<BiblicalLanguage, 3> kLanguages{BiblicalLanguage::hebrew, BiblicalLanguage::aramaic,
                                                     BiblicalLanguage::greek};
constexpr std::array<LanguageSkill, 4> kSkills{LanguageSkill::reading, LanguageSkill::vocabulary,
                                               LanguageSkill::morphology, LanguageSkill::comprehension};

// Walks the fixed grid rather than the stored records, so a record outside it is ignored and a
// missing one still gets an entry.
std::vector<LanguageProgressReadModel> languagesFrom(const QHash<QString, UserLanguageSkill>& stored)
{
    std::vector<LanguageProgressReadModel> languages;
    for (const BiblicalLanguage language : kLanguages) {
        LanguageProgressReadModel entry{language, {}};
        for (const LanguageSkill skill : kSkills) {
            // The key is the language id, a colon and the skill id; it must be built exactly as in
            // profileNow, or every lookup misses and the skills read as empty.
            const auto it = stored.constFind(toWireId(language) + QLatin1Char(':') + toWireId(skill));
            entry.skills.push_back(it == stored.constEnd() ? LanguageSkillReadModel::empty(language, skill)
                                                           : LanguageSkillReadModel::fromSkill(*it));
        }
        languages.push_back(std::move(entry));
    }
    return languages;
}
} // namespace

LanguageSkillReadModel LanguageSkillReadModel::fromSkill(const UserLanguageSkill& stored)
{
    return {stored.language, stored.skill, stored.score, stored.confidence, stored.sampleCount, stored.updatedAt};
}

LanguageSkillReadModel LanguageSkillReadModel::empty(BiblicalLanguage language, LanguageSkill skill)
{
    // The missing update time tells a skill that was never stored from a stored score of 0.
    return {language, skill, 0, 0.0, 0, std::nullopt};
}

ContextProgressReadModel ContextProgressReadModel::fromProgress(std::vector<UserContextAchievement> achievements,
                                                                const std::optional<UserContextProgress>& progress)
{
    ContextProgressReadModel model;
    model.achievements = std::move(achievements);
    // Achievements come from their own store, so they are kept even when there is no progress row;
    // the counters then stay at their defaults, with level 1.
    if (!progress)
        return model;
    model.xpTotal = progress->xpTotal;
    model.level = progress->level;
    model.currentStreak = progress->currentStreak;
    model.bestStreak = progress->bestStreak;
    model.exploredMapElements = progress->exploredMapElements;
    model.exploredTimelineEvents = progress->exploredTimelineEvents;
    model.completedContextGames = progress->completedContextGames;
    model.approvedSuggestions = progress->approvedSuggestions;
    model.approvedResources = progress->approvedResources;
    model.updatedAt = progress->updatedAt;
    return model;
}

ProgressionProfileReadModel ProgressionProfileReadModel::empty()
{
    // Goes through the same helpers as a stored profile, so both have the same layout.
    return {languagesFrom({}), ContextProgressReadModel::fromProgress({}, std::nullopt), {}};
}

ProgressionReadModelRepository::ProgressionReadModelRepository(std::shared_ptr<LanguageSkillRepository> skills,
                                                               std::shared_ptr<ContextProgressRepository> progress,
                                                               std::shared_ptr<ContextAchievementRepository> achievements,
                                                               std::shared_ptr<GameScoreRepository> gameScores)
    : m_skills(std::move(skills)), m_progress(std::move(progress)), m_achievements(std::move(achievements)),
      m_gameScores(std::move(gameScores))
{
}

QCoro::Task<ProgressionProfileReadModel> ProgressionReadModelRepository::profile(int recentLimit) const
{
    // The stores answer synchronously on this thread.
    co_return profileNow(recentLimit);
}

ProgressionProfileReadModel ProgressionReadModelRepository::profileNow(int recentLimit) const
{
    QHash<QString, UserLanguageSkill> stored;
    // If two records share a language and skill, the later one in the list replaces the earlier.
    for (const UserLanguageSkill& skill : m_skills->languageSkills())
        stored.insert(toWireId(skill.language) + QLatin1Char(':') + toWireId(skill.skill), skill);
    const std::optional<UserContextProgress> progress = m_progress->contextProgress();
    std::vector<UserContextAchievement> achievements = m_achievements->contextAchievements();
    const std::vector<UserGameScore> scores = m_gameScores->allGameScores();

    ProgressionProfileReadModel profile;
    profile.languages = languagesFrom(stored);
    profile.context = ContextProgressReadModel::fromProgress(std::move(achievements), progress);
    // A negative limit is raised to 0 before the cast; -1 cast directly would become a huge
    // unsigned value and select every score. With 5 scores, a limit of 3 keeps 3 and a limit of 10
    // keeps 5.
    const size_t recent = std::min(scores.size(), static_cast<size_t>(std::max(recentLimit, 0)));
    // Entries are taken from the front without sorting, so which scores count as recent rests on
    // the order allGameScores returns.
    for (size_t i = 0; i < recent; ++i)
        profile.recent.push_back({scores[i].gameId, scores[i].score, scores[i].playedAt});
    return profile;
}

} // namespace zyv
