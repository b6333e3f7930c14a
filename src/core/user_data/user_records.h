#pragma once

#include "platform/records/row_fields.h"
#include "core/user_data/user_data_enums.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

// Rows of the learner's progress tables. `fromMap` throws RecordError (or NoElementError for an
// unknown enumeration id); `toMap` gives the columns in the table's order, ready for an insert.

struct UserLanguageSkill {
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    LanguageSkill skill = LanguageSkill::reading;
    int64_t score = 0;
    double confidence = 0;
    int64_t sampleCount = 0;
    std::optional<QString> lastSessionId;
    UtcTime updatedAt;

    static UserLanguageSkill fromMap(const sql::Row& row);
    ColumnValues toMap() const;
};

struct UserGameScore {
    std::optional<int64_t> scoreId;   // none until stored
    QString gameId;
    int64_t score = 0;
    int64_t correctCount = 0;
    int64_t totalCount = 0;
    int64_t elapsedSeconds = 0;
    UtcTime playedAt;

    static UserGameScore fromMap(const sql::Row& row);
    // Without `score_id` when the score has none, so the database assigns the key.
    ColumnValues toMap() const;
    UserGameScore copyWith(int64_t newScoreId) const;
    // What tells two scores apart across devices: every value but the local key.
    QString syncIdentity() const;
};

struct UserLessonProgress {
    QString lessonId;
    QString courseId;
    QString status;   // "notStarted", "inProgress" or "completed"
    std::optional<UtcTime> startedAt;
    std::optional<UtcTime> completedAt;
    UtcTime updatedAt;

    static UserLessonProgress fromMap(const sql::Row& row);
    ColumnValues toMap() const;
};

struct UserAchievement {
    QString achievementId;
    QString title;
    std::optional<QString> description;
    std::optional<UtcTime> unlockedAt;   // none while locked
    UtcTime updatedAt;

    static UserAchievement fromMap(const sql::Row& row);
    ColumnValues toMap() const;
};

struct UserContextProgress {
    QString profileId = QStringLiteral("default");
    int64_t xpTotal = 0;
    int64_t level = 0;
    int64_t currentStreak = 0;
    int64_t bestStreak = 0;
    int64_t exploredMapElements = 0;
    int64_t exploredTimelineEvents = 0;
    int64_t completedContextGames = 0;
    int64_t approvedSuggestions = 0;
    int64_t approvedResources = 0;
    UtcTime updatedAt;

    static UserContextProgress fromMap(const sql::Row& row);
    ColumnValues toMap() const;
    UserContextProgress copyWith(int64_t newLevel, UtcTime newUpdatedAt, int64_t newXpTotal) const;
};

struct UserContextAchievement {
    QString achievementId;
    ContextAchievementType type = ContextAchievementType::achievement;
    QString title;
    std::optional<QString> description;
    UtcTime earnedAt;
    std::optional<QString> metadataJson;
    UtcTime updatedAt;

    static UserContextAchievement fromMap(const sql::Row& row);
};

struct UserBookmark {
    std::optional<int64_t> bookmarkId;
    int64_t bookId = 0;
    int64_t chapter = 0;
    int64_t verse = 0;
    std::optional<QString> label;
    std::optional<QString> note;
    UtcTime createdAt;
    UtcTime updatedAt;

    static UserBookmark fromMap(const sql::Row& row);
};

} // namespace zyv
