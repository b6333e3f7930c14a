#pragma once

#include "models/local_resource_version.h"
#include "core/user_data/user_database.h"
#include "core/user_data/user_records.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// The row-by-row stores of the learner's progress tables. Reads give records (none when no row
// matched); database and record errors reach the caller unchanged. Guarded writes call the guard
// around every step, so a write that outlives a change of owner stops before it commits.

class LanguageSkillRepository {
public:
    virtual ~LanguageSkillRepository() = default;
    virtual std::optional<UserLanguageSkill> languageSkill(BiblicalLanguage language, LanguageSkill skill) = 0;
    virtual std::vector<UserLanguageSkill> languageSkills() = 0;
    virtual void saveLanguageSkill(const UserLanguageSkill& skill) = 0;
    virtual void saveLanguageSkillGuarded(const UserLanguageSkill& skill, const UserDataGuard& guard) = 0;
};

class ContextProgressRepository {
public:
    virtual ~ContextProgressRepository() = default;
    virtual std::optional<UserContextProgress> contextProgress() = 0;
    virtual void saveContextProgress(const UserContextProgress& progress) = 0;
    virtual void saveContextProgressGuarded(const UserContextProgress& progress, const UserDataGuard& guard) = 0;
};

class GameScoreRepository {
public:
    virtual ~GameScoreRepository() = default;
    // Gives the score with the key the database assigned.
    virtual UserGameScore recordGameScore(const UserGameScore& score) = 0;
    virtual std::vector<UserGameScore> gameScores(const QString& gameId) = 0;
    virtual std::vector<UserGameScore> allGameScores() = 0;
    // Adds the server's scores that are not here yet (by sync identity); gives how many it inserted.
    virtual int mergeGameScoresGuarded(const std::vector<UserGameScore>& scores, const UserDataGuard& requireCurrent) = 0;
};

class LessonProgressRepository {
public:
    virtual ~LessonProgressRepository() = default;
    virtual std::optional<UserLessonProgress> lessonProgress(const QString& lessonId) = 0;
    virtual std::vector<UserLessonProgress> lessonProgressForCourse(const QString& courseId) = 0;
    virtual std::vector<UserLessonProgress> allLessonProgress() = 0;
    virtual void saveLessonProgress(const UserLessonProgress& progress) = 0;
    // The newer row wins, the local row wins ties; gives how many rows it wrote.
    virtual int mergeLessonProgressGuarded(const std::vector<UserLessonProgress>& progress,
                                           const UserDataGuard& requireCurrent) = 0;
};

class AchievementRepository {
public:
    virtual ~AchievementRepository() = default;
    virtual std::optional<UserAchievement> achievement(const QString& achievementId) = 0;
    virtual std::vector<UserAchievement> achievements() = 0;
    // False when it was already unlocked: a stored unlock time is never moved.
    virtual bool unlockAchievementGuarded(const UserAchievement& achievement, const UserDataGuard& guard) = 0;
};

class ContextAchievementRepository {
public:
    virtual ~ContextAchievementRepository() = default;
    virtual std::vector<UserContextAchievement> contextAchievements() = 0;
};

class BookmarkRepository {
public:
    virtual ~BookmarkRepository() = default;
    virtual std::vector<UserBookmark> bookmarks() = 0;
};

class ResourceVersionRepository {
public:
    virtual ~ResourceVersionRepository() = default;
    virtual std::optional<LocalResourceVersion> resourceVersion(const QString& resourceId) = 0;
    virtual std::vector<LocalResourceVersion> resourceVersions() = 0;
    // `resourceType` is the resource type's wire name.
    virtual void saveResourceVersion(const LocalResourceVersion& version, const QString& resourceType) = 0;
    // All rows or none: a version whose id has no type in the map fails the whole batch.
    virtual void saveResourceVersionBatch(const std::vector<LocalResourceVersion>& versions,
                                          const QHash<QString, QString>& resourceTypes) = 0;
    virtual void deleteResourceVersion(const QString& resourceId) = 0;
};

// Strong's keys are stored trimmed and upper-cased.
QString normalizeStrongsKey(const QString& key);

} // namespace zyv
