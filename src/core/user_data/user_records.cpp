/*
 * Turns rows of the learner's progress tables into plain value structs and, for the types that
 * have `toMap`, back into column lists for saving. Reading is strict: each `fromMap` fills a local
 * struct column by column, so a bad value throws before a half-filled record can reach the caller.
 * Counters pass through one shared range check, while times, texts and ids go through the row
 * helpers. The column names are the link to the table definitions, so a renamed column has to
 * change in the schema, in `fromMap` and in `toMap` together.
 */
#include "core/user_data/user_records.h"

#include "platform/records/record_error.h"

#include <QStringList>

#include <algorithm>

namespace zyv {

using namespace rowfields;

namespace {

// Far above anything a learner earns and far below where a sum of two wraps: a stored or
// restored value outside it is a damaged row, not progress.
constexpr int64_t kUserRecordCountLimit = 1'000'000'000'000;

// Reads a required integer and accepts it only from `least` to the limit, both ends included. With
// the default `least`, 0 and 1,000,000,000,000 pass, while -1 and 1,000,000,000,001 throw an error
// that names the column.
int64_t userRecordCount(const sql::Row& row, const char* column, int64_t least = 0)
{
    const int64_t value = requireInteger(row, column);
    if (value < least || value > kUserRecordCountLimit)
        throw RecordError(QString(), QString::fromLatin1(column), QStringLiteral("is out of range"));
    return value;
}

} // namespace

UserLanguageSkill UserLanguageSkill::fromMap(const sql::Row& row)
{
    UserLanguageSkill s;
    s.language = biblicalLanguageFromId(requireText(row, "language"));
    s.skill = languageSkillFromId(requireText(row, "skill"));
    // A score may be negative, so the lower bound is passed explicitly: -25 is read here, where
    // the default bound of 0 would reject the row.
    s.score = userRecordCount(row, "score", -kUserRecordCountLimit);
    s.confidence = requireReal(row, "confidence");
    s.sampleCount = userRecordCount(row, "sample_count");
    s.lastSessionId = optionalText(row, "last_session_id");
    s.updatedAt = requireTime(row, "updated_at");
    return s;
}

ColumnValues UserLanguageSkill::toMap() const
{
    // The enumerations go out as their wire ids, the text form that `fromMap` turns back into
    // enumerators, so the stored text does not depend on the enumerators' order.
    return {{QStringLiteral("language"), toWireId(language)},
            {QStringLiteral("skill"), toWireId(skill)},
            {QStringLiteral("score"), integerValue(score)},
            {QStringLiteral("confidence"), confidence},
            {QStringLiteral("sample_count"), integerValue(sampleCount)},
            {QStringLiteral("last_session_id"), textValue(lastSessionId)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)}};
}

UserGameScore UserGameScore::fromMap(const sql::Row& row)
{
    UserGameScore s;
    // The key is optional and skips the counter range check, because it is an identifier and not
    // an amount.
    s.scoreId = optionalInteger(row, "score_id");
    s.gameId = requireText(row, "game_id");
    s.score = userRecordCount(row, "score", -kUserRecordCountLimit);
    s.correctCount = userRecordCount(row, "correct_count");
    s.totalCount = userRecordCount(row, "total_count");
    s.elapsedSeconds = userRecordCount(row, "elapsed_seconds");
    s.playedAt = requireTime(row, "played_at");
    return s;
}

ColumnValues UserGameScore::toMap() const
{
    ColumnValues out;
    // The column is left out, not written as null, when there is no key. After `copyWith(7)` the
    // list starts with score_id 7, and an insert would then use that key.
    if (scoreId)
        out.emplace_back(QStringLiteral("score_id"), integerValue(*scoreId));
    out.emplace_back(QStringLiteral("game_id"), gameId);
    out.emplace_back(QStringLiteral("score"), integerValue(score));
    out.emplace_back(QStringLiteral("correct_count"), integerValue(correctCount));
    out.emplace_back(QStringLiteral("total_count"), integerValue(totalCount));
    out.emplace_back(QStringLiteral("elapsed_seconds"), integerValue(elapsedSeconds));
    out.emplace_back(QStringLiteral("played_at"), timeValue(playedAt));
    return out;
}

// Gives the score a key by returning a changed copy; the object it is called on keeps its own
// `scoreId`.
UserGameScore UserGameScore::copyWith(int64_t newScoreId) const
{
    UserGameScore copy = *this;
    copy.scoreId = newScoreId;
    return copy;
}

QString UserGameScore::syncIdentity() const
{
    // Joins the values in a fixed order, so a score of 40 with 8 of 10 correct in 95 seconds gives
    // the game id, then |40|8|10|95| and the time. Two devices agree only if both build the text
    // alike: changing the order, the separator or the time format would make one score look like
    // two.
    return QStringList{gameId,
                       QString::number(score),
                       QString::number(correctCount),
                       QString::number(totalCount),
                       QString::number(elapsedSeconds),
                       playedAt.toIso()}
        .join(QLatin1Char('|'));
}

// The status is taken as any text the row holds and is not compared with the known values, so code
// that branches on it must cope with others.
UserLessonProgress UserLessonProgress::fromMap(const sql::Row& row)
{
    UserLessonProgress p;
    p.lessonId = requireText(row, "lesson_id");
    p.courseId = requireText(row, "course_id");
    p.status = requireText(row, "status");
    p.startedAt = optionalTime(row, "started_at", Reading::strict);
    p.completedAt = optionalTime(row, "completed_at", Reading::strict);
    p.updatedAt = requireTime(row, "updated_at");
    return p;
}

ColumnValues UserLessonProgress::toMap() const
{
    return {{QStringLiteral("lesson_id"), lessonId},
            {QStringLiteral("course_id"), courseId},
            {QStringLiteral("status"), status},
            {QStringLiteral("started_at"), timeValue(startedAt)},
            {QStringLiteral("completed_at"), timeValue(completedAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)}};
}

// `unlockedAt` stays empty for an achievement that is still locked, whereas `updatedAt` must be
// present in both cases.
UserAchievement UserAchievement::fromMap(const sql::Row& row)
{
    UserAchievement a;
    a.achievementId = requireText(row, "achievement_id");
    a.title = requireText(row, "title");
    a.description = optionalText(row, "description");
    a.unlockedAt = optionalTime(row, "unlocked_at", Reading::strict);
    a.updatedAt = requireTime(row, "updated_at");
    return a;
}

ColumnValues UserAchievement::toMap() const
{
    return {{QStringLiteral("achievement_id"), achievementId},
            {QStringLiteral("title"), title},
            {QStringLiteral("description"), textValue(description)},
            {QStringLiteral("unlocked_at"), timeValue(unlockedAt)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)}};
}

// Counters here use the default lower bound of 0, so one negative total makes the whole row
// unreadable.
UserContextProgress UserContextProgress::fromMap(const sql::Row& row)
{
    UserContextProgress p;
    p.profileId = requireText(row, "profile_id");
    p.xpTotal = userRecordCount(row, "xp_total");
    p.level = userRecordCount(row, "level");
    p.currentStreak = userRecordCount(row, "current_streak");
    p.bestStreak = userRecordCount(row, "best_streak");
    p.exploredMapElements = userRecordCount(row, "explored_map_elements");
    p.exploredTimelineEvents = userRecordCount(row, "explored_timeline_events");
    p.completedContextGames = userRecordCount(row, "completed_context_games");
    p.approvedSuggestions = userRecordCount(row, "approved_suggestions");
    p.approvedResources = userRecordCount(row, "approved_resources");
    p.updatedAt = requireTime(row, "updated_at");
    return p;
}

ColumnValues UserContextProgress::toMap() const
{
    // Totals stop at the bound a row is read back with: a total that passed it would make the row
    // unreadable, and every later save with it.
    const auto count = [](int64_t value) { return integerValue(std::clamp<int64_t>(value, 0, kUserRecordCountLimit)); };
    // Clamping turns -3 into 0 and 1,000,000,000,005 into 1,000,000,000,000, both of which
    // `fromMap` accepts. The struct itself keeps the unclamped value, so it can differ from the
    // stored one until it is read again.
    return {{QStringLiteral("profile_id"), profileId},
            {QStringLiteral("xp_total"), count(xpTotal)},
            {QStringLiteral("level"), count(level)},
            {QStringLiteral("current_streak"), count(currentStreak)},
            {QStringLiteral("best_streak"), count(bestStreak)},
            {QStringLiteral("explored_map_elements"), count(exploredMapElements)},
            {QStringLiteral("explored_timeline_events"), count(exploredTimelineEvents)},
            {QStringLiteral("completed_context_games"), count(completedContextGames)},
            {QStringLiteral("approved_suggestions"), count(approvedSuggestions)},
            {QStringLiteral("approved_resources"), count(approvedResources)},
            {QStringLiteral("updated_at"), timeValue(updatedAt)}};
}

// Replaces the level, the time and the XP total together and carries the other counters over
// unchanged. The two integers sit on either side of the time, so check their order at the call:
// the level comes first. No range is checked here; that is left to `toMap`.
UserContextProgress UserContextProgress::copyWith(int64_t newLevel, UtcTime newUpdatedAt, int64_t newXpTotal) const
{
    UserContextProgress copy = *this;
    copy.level = newLevel;
    copy.updatedAt = newUpdatedAt;
    copy.xpTotal = newXpTotal;
    return copy;
}

// An unknown `type` id throws instead of falling back to the member's default. The metadata stays
// raw text and is not parsed here, so malformed JSON does not stop the row from loading.
UserContextAchievement UserContextAchievement::fromMap(const sql::Row& row)
{
    UserContextAchievement a;
    a.achievementId = requireText(row, "achievement_id");
    a.type = contextAchievementTypeFromId(requireText(row, "type"));
    a.title = requireText(row, "title");
    a.description = optionalText(row, "description");
    a.earnedAt = requireTime(row, "earned_at");
    a.metadataJson = optionalText(row, "metadata_json");
    a.updatedAt = requireTime(row, "updated_at");
    return a;
}

// Book, chapter and verse are required but not range-checked, so a bookmark can load with a
// reference that no text contains.
UserBookmark UserBookmark::fromMap(const sql::Row& row)
{
    UserBookmark b;
    b.bookmarkId = optionalInteger(row, "bookmark_id");
    b.bookId = requireInteger(row, "book_id");
    b.chapter = requireInteger(row, "chapter");
    b.verse = requireInteger(row, "verse");
    b.label = optionalText(row, "label");
    b.note = optionalText(row, "note");
    b.createdAt = requireTime(row, "created_at");
    b.updatedAt = requireTime(row, "updated_at");
    return b;
}

} // namespace zyv
