/*
 * Stores and reads back a user's language skills, context progress, game scores and lesson
 * progress as rows of the user database. Reads pass through readOne or readAll, which turn rows
 * into records; saves turn a record into a column map and hand it to insertRow. Skills and context
 * progress choose their connection through executor(), while scores and lessons take it from the
 * user database on each call. The guarded calls ask the caller's guard again around their database
 * steps, and since its result is not looked at, throwing is its only way to stop them.
 */
#include "core/user_data/sqlite_progress_repositories.h"

#include "platform/records/record_error.h"

#include "platform/sqlite/database.h"

#include <QSet>

namespace zyv {

using detail::readAll;
using detail::readOne;

namespace {
// The save paths take the table name from these constants, but the SELECT texts spell it out, so a
// renamed table has to be changed in both places.
const QString kLanguageSkills = QStringLiteral("language_skills");
const QString kContextProgress = QStringLiteral("context_progress");
const QString kGameScores = QStringLiteral("game_scores");
const QString kLessonProgress = QStringLiteral("lesson_progress");
} // namespace

// The row replaces the stored one as a whole; nothing is merged column by column.
void detail::guardedReplace(UserDatabase& db, const QString& table, const ColumnValues& row,
                            const UserDataGuard& guard, sql::Database* boundTransaction)
{
    guard();
    // The owner's transaction is already open, so none is started here. If the second guard
    // throws, the row is already written on that connection, and the owner must let the exception
    // end its transaction instead of committing.
    if (boundTransaction) {
        rowfields::insertRow(*boundTransaction, table, row, true);
        guard();
        return;
    }
    sql::Database& conn = db.database();
    conn.transaction([&] {
        // Asked again because things may have changed between the first check and the start of the
        // transaction.
        guard();
        rowfields::insertRow(conn, table, row, true);
        guard();
    });
}

// Language skills

SqliteLanguageSkillRepository::SqliteLanguageSkillRepository(UserDatabase& db, sql::Database* boundTransaction)
    : m_db(db), m_transaction(boundTransaction)
{
}

// Chosen anew on each call. The bound connection is a plain pointer that is not owned here, so it
// must outlive the calls made through this repository.
sql::Database& SqliteLanguageSkillRepository::executor() { return m_transaction ? *m_transaction : m_db.database(); }

std::optional<UserLanguageSkill> SqliteLanguageSkillRepository::languageSkill(BiblicalLanguage language,
                                                                               LanguageSkill skill)
{
    // A row that fromMap rejects throws to the caller here, whereas languageSkills() leaves such a
    // row out and goes on.
    return readOne<UserLanguageSkill>(executor(),
                                      QStringLiteral("SELECT * FROM language_skills WHERE language=? AND skill=? LIMIT 1"),
                                      {toWireId(language), toWireId(skill)});
}

std::vector<UserLanguageSkill> SqliteLanguageSkillRepository::languageSkills()
{
    return readAll<UserLanguageSkill>(executor(),
                                      QStringLiteral("SELECT * FROM language_skills ORDER BY language ASC, skill ASC"));
}

void SqliteLanguageSkillRepository::saveLanguageSkill(const UserLanguageSkill& skill)
{
    rowfields::insertRow(executor(), kLanguageSkills, skill.toMap(), true);
}

void SqliteLanguageSkillRepository::saveLanguageSkillGuarded(const UserLanguageSkill& skill, const UserDataGuard& guard)
{
    detail::guardedReplace(m_db, kLanguageSkills, skill.toMap(), guard, m_transaction);
}

// Context progress

SqliteContextProgressRepository::SqliteContextProgressRepository(UserDatabase& db, sql::Database* boundTransaction)
    : m_db(db), m_transaction(boundTransaction)
{
}

sql::Database& SqliteContextProgressRepository::executor() { return m_transaction ? *m_transaction : m_db.database(); }

std::optional<UserContextProgress> SqliteContextProgressRepository::contextProgress()
{
    // A row out of range (a damaged file, an old import) reads as no progress: the next context
    // game writes a sound one in its place instead of failing to save, or wrapping.
    try {
        // There is a single progress row, under the fixed profile id "default".
        return readOne<UserContextProgress>(executor(),
                                            QStringLiteral("SELECT * FROM context_progress WHERE profile_id=? LIMIT 1"),
                                            {QStringLiteral("default")});
    } catch (const RecordError& error) {
        // Only a RecordError counts as no progress; other exceptions still reach the caller.
        UnreadableRecords::note(QStringLiteral("context progress"), error);
        return std::nullopt;
    }
}

// contextProgress() finds the row again only if the map carries the profile id "default".
void SqliteContextProgressRepository::saveContextProgress(const UserContextProgress& progress)
{
    rowfields::insertRow(executor(), kContextProgress, progress.toMap(), true);
}

void SqliteContextProgressRepository::saveContextProgressGuarded(const UserContextProgress& progress,
                                                                 const UserDataGuard& guard)
{
    detail::guardedReplace(m_db, kContextProgress, progress.toMap(), guard, m_transaction);
}

// Game scores

UserGameScore SqliteGameScoreRepository::recordGameScore(const UserGameScore& score)
{
    // The last argument is false for a plain insert, so a new result is added beside the earlier
    // ones and does not replace one.
    const int64_t id = rowfields::insertRow(m_db.database(), kGameScores, score.toMap(), false);
    return score.copyWith(id);
}

std::vector<UserGameScore> SqliteGameScoreRepository::gameScores(const QString& gameId)
{
    return readAll<UserGameScore>(m_db.database(),
                                  QStringLiteral("SELECT * FROM game_scores WHERE game_id=? ORDER BY played_at DESC"),
                                  {gameId});
}

std::vector<UserGameScore> SqliteGameScoreRepository::allGameScores()
{
    return readAll<UserGameScore>(m_db.database(), QStringLiteral("SELECT * FROM game_scores ORDER BY played_at DESC"));
}

// Adds the scores whose syncIdentity() is not stored yet and returns how many were added. With A
// and B stored, merging B, C, C inserts C once and returns 1.
int SqliteGameScoreRepository::mergeGameScoresGuarded(const std::vector<UserGameScore>& scores,
                                                      const UserDataGuard& requireCurrent)
{
    requireCurrent();
    sql::Database& db = m_db.database();
    int inserted = 0;
    db.transaction([&] {
        requireCurrent();
        // Read inside the transaction, so that the comparison and the inserts work on the same
        // state.
        const auto local = readAll<UserGameScore>(db, QStringLiteral("SELECT * FROM game_scores"));
        requireCurrent();
        QSet<QString> known;
        for (const auto& score : local)
            known.insert(score.syncIdentity());
        for (const auto& incoming : scores) {
            const QString identity = incoming.syncIdentity();
            if (known.contains(identity))
                continue;
            // Noted before the insert, so that a second copy later in the same list is skipped
            // too.
            known.insert(identity);
            // The incoming id may already belong to a different local score, so the copy goes in
            // without one.
            UserGameScore fresh = incoming;
            fresh.scoreId.reset();   // a new local key
            rowfields::insertRow(db, kGameScores, fresh.toMap(), false);
            requireCurrent();
            ++inserted;
        }
        requireCurrent();
    });
    return inserted;
}

// Lesson progress

std::optional<UserLessonProgress> SqliteLessonProgressRepository::lessonProgress(const QString& lessonId)
{
    return readOne<UserLessonProgress>(m_db.database(),
                                       QStringLiteral("SELECT * FROM lesson_progress WHERE lesson_id=? LIMIT 1"),
                                       {lessonId});
}

std::vector<UserLessonProgress> SqliteLessonProgressRepository::lessonProgressForCourse(const QString& courseId)
{
    return readAll<UserLessonProgress>(
        m_db.database(), QStringLiteral("SELECT * FROM lesson_progress WHERE course_id=? ORDER BY updated_at DESC"),
        {courseId});
}

std::vector<UserLessonProgress> SqliteLessonProgressRepository::allLessonProgress()
{
    return readAll<UserLessonProgress>(m_db.database(),
                                       QStringLiteral("SELECT * FROM lesson_progress ORDER BY updated_at DESC"));
}

// Overwrites without comparing times; only mergeLessonProgressGuarded() keeps a newer stored row.
void SqliteLessonProgressRepository::saveLessonProgress(const UserLessonProgress& progress)
{
    rowfields::insertRow(m_db.database(), kLessonProgress, progress.toMap(), true);
}

// For each lesson the later updatedAt wins, and a tie keeps the local row. With 10:00 stored, an
// incoming 10:00 is skipped and an incoming 10:01 replaces it.
int SqliteLessonProgressRepository::mergeLessonProgressGuarded(const std::vector<UserLessonProgress>& progress,
                                                               const UserDataGuard& requireCurrent)
{
    requireCurrent();
    sql::Database& db = m_db.database();
    int written = 0;
    db.transaction([&] {
        requireCurrent();
        for (const auto& incoming : progress) {
            // Looked up inside the loop, so a lesson listed twice is compared with what this merge
            // has just written: times 5 and then 3 leave 5 in place.
            const auto local = readOne<UserLessonProgress>(
                db, QStringLiteral("SELECT * FROM lesson_progress WHERE lesson_id=? LIMIT 1"), {incoming.lessonId});
            requireCurrent();
            if (local && local->updatedAt >= incoming.updatedAt)
                continue;
            rowfields::insertRow(db, kLessonProgress, incoming.toMap(), true);
            requireCurrent();
            // Counts writes, not lessons: one lesson listed twice with rising times can add two.
            ++written;
        }
        requireCurrent();
    });
    return written;
}

} // namespace zyv
