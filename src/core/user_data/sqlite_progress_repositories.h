#pragma once

#include "core/user_data/user_data_repositories.h"
#include "platform/records/unreadable_records.h"

namespace zyv {

// Skills and context progress can be bound to a transaction that their owner runs (the play-result
// store): every call then runs on it, and the owner commits.
class SqliteLanguageSkillRepository final : public LanguageSkillRepository {
public:
    explicit SqliteLanguageSkillRepository(UserDatabase& db, sql::Database* boundTransaction = nullptr);
    std::optional<UserLanguageSkill> languageSkill(BiblicalLanguage language, LanguageSkill skill) override;
    std::vector<UserLanguageSkill> languageSkills() override;
    void saveLanguageSkill(const UserLanguageSkill& skill) override;
    void saveLanguageSkillGuarded(const UserLanguageSkill& skill, const UserDataGuard& guard) override;
    UserDatabase& userDatabase() const { return m_db; }

private:
    sql::Database& executor();
    UserDatabase& m_db;
    sql::Database* m_transaction;
};

class SqliteContextProgressRepository final : public ContextProgressRepository {
public:
    explicit SqliteContextProgressRepository(UserDatabase& db, sql::Database* boundTransaction = nullptr);
    std::optional<UserContextProgress> contextProgress() override;
    void saveContextProgress(const UserContextProgress& progress) override;
    void saveContextProgressGuarded(const UserContextProgress& progress, const UserDataGuard& guard) override;
    UserDatabase& userDatabase() const { return m_db; }

private:
    sql::Database& executor();
    UserDatabase& m_db;
    sql::Database* m_transaction;
};

class SqliteGameScoreRepository final : public GameScoreRepository {
public:
    explicit SqliteGameScoreRepository(UserDatabase& db) : m_db(db) {}
    UserGameScore recordGameScore(const UserGameScore& score) override;
    std::vector<UserGameScore> gameScores(const QString& gameId) override;
    std::vector<UserGameScore> allGameScores() override;
    int mergeGameScoresGuarded(const std::vector<UserGameScore>& scores, const UserDataGuard& requireCurrent) override;
    UserDatabase& userDatabase() const { return m_db; }

private:
    UserDatabase& m_db;
};

class SqliteLessonProgressRepository final : public LessonProgressRepository {
public:
    explicit SqliteLessonProgressRepository(UserDatabase& db) : m_db(db) {}
    std::optional<UserLessonProgress> lessonProgress(const QString& lessonId) override;
    std::vector<UserLessonProgress> lessonProgressForCourse(const QString& courseId) override;
    std::vector<UserLessonProgress> allLessonProgress() override;
    void saveLessonProgress(const UserLessonProgress& progress) override;
    int mergeLessonProgressGuarded(const std::vector<UserLessonProgress>& progress,
                                   const UserDataGuard& requireCurrent) override;

private:
    UserDatabase& m_db;
};

namespace detail {
// Guard, then insert-or-replace: without a bound transaction inside one of its own (guard before
// and after the write), with one on it (guard after; the owner commits).
void guardedReplace(UserDatabase& db, const QString& table, const ColumnValues& row, const UserDataGuard& guard,
                    sql::Database* boundTransaction);

// Rows become records one by one as the statement steps: a long list never holds its rows and
// its records at once. A row that cannot be read is left out (and noted): one damaged row must not
// blank the list around it.
template <typename Record>
std::vector<Record> readAll(sql::Database& db, const QString& sql, const std::vector<sql::Value>& params = {})
{
    auto stmt = db.prepare(sql);
    stmt.bindAll(params);
    std::vector<Record> out;
    while (const auto row = stmt.next()) {
        try {
            out.push_back(Record::fromMap(*row));
        } catch (const std::exception& error) {   // only the record's read: the statement's errors still stop
            UnreadableRecords::note(sql.section(QLatin1Char(' '), 0, 3), error);
        }
    }
    return out;
}

template <typename Record>
std::optional<Record> readOne(sql::Database& db, const QString& sql, const std::vector<sql::Value>& params = {})
{
    if (auto row = db.queryOne(sql, params))
        return Record::fromMap(*row);
    return std::nullopt;
}
} // namespace detail

} // namespace zyv
