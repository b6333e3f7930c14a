/*
 * Gives the tests a UserDatabase, a Preferences store and a UserDataBackupService that all work on
 * files under one TestHome. Tests put rows in through the add helpers or plain SQL, then either
 * parse an export or import a document built by backupDocument() and turned into a string by
 * text(). resultOperationRow() supplies the one row that is awkward to write by hand, for the
 * database and for documents alike.
 */
#pragma once

// Shared by the backup and owner-storage tests: a real user database and preferences store in a
// fresh temporary home, with small helpers to put rows in and read them back.

#include "core/progression/play_result_commit.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QDir>

#include <memory>

namespace zyv::test {

// A saved result's operation row that recovery can read: session `session` of "ruror" for `owner`.
inline json resultOperationRow(const QString& session, const QString& owner = QStringLiteral("u-1"))
{
    PlayResultCommit commit;
    commit.score.gameId = QStringLiteral("ruror");
    commit.score.score = 5;
    commit.score.correctCount = 1;
    commit.score.totalCount = 2;
    commit.score.elapsedSeconds = 30;
    commit.score.playedAt = *UtcTime::parse(QStringLiteral("2024-05-01T10:00:00.000Z"));
    commit.progression.gameId = QStringLiteral("ruror");
    // The id is the encoded array of owner, game and session, such as ["u-1","ruror","op-1"], so
    // two sessions of one owner give two different ids. The fingerprint below is the same for
    // every row.
    const json id = json::array({owner.toStdString(), "ruror", session.toStdString()});
    return json{{"operation_id", encodeScoringJson(id).toStdString()},
                {"fingerprint", std::string(64, 'a')},
                {"payload", encodeScoringJson(commit.toMap()).toStdString()}};
}

// Member order matters: the paths come from home and the service takes *database, so both must be
// built first, and destruction runs the other way round. The service's lambda holds this, so a
// fixture has to stay where it was constructed.
struct BackupFixture {
    TestHome home;
    std::unique_ptr<UserDatabase> database = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
    Preferences prefs{home.file(QStringLiteral("prefs.json"))};
    UserDataBackupService service{*database, 100, [this]() -> Preferences& { return prefs; }};

    sql::Database& db() { return database->database(); }

    void exec(const QString& sqlText, const std::vector<sql::Value>& params = {}) { db().exec(sqlText, params); }

    // A table name cannot be bound as a parameter, hence the quoted identifier. COUNT(*) gives one
    // row even for an empty table, so the result is dereferenced directly.
    int64_t count(const QString& table)
    {
        return db().queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(sql::quoteIdentifier(table)))
            ->integer(QStringLiteral("n"));
    }

    // Uses the service's own row conversion, so values have the form an export gives them. There
    // is no ORDER BY, so comparing several rows relies on the order SQLite returns.
    json rows(const QString& table)
    {
        json out = json::array();
        for (const auto& row : db().query(QStringLiteral("SELECT * FROM %1").arg(sql::quoteIdentifier(table))))
            out.push_back(UserDataBackupService::rowToJson(row));
        return out;
    }

    // Only the word id, text and time vary; the verse is fixed at 1, 1, 1. A row that collides on
    // a unique key is replaced.
    void addNote(int64_t wordId, const QString& note, const QString& updatedAt)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO word_notes (word_id, corpus_id, book_id, chapter, verse, word_num, "
                            "note, updated_at) VALUES (?, 1, 1, 1, 1, 1, ?, ?)"),
             {qlonglong(wordId), note, updatedAt});
    }
    void addBookmark(int64_t id, int book, int chapter, int verse, const QString& label, const QString& updatedAt)
    {
        exec(QStringLiteral("INSERT INTO bookmarks (bookmark_id, book_id, chapter, verse, label, note, created_at, "
                            "updated_at) VALUES (?, ?, ?, ?, ?, NULL, ?, ?)"),
             {qlonglong(id), book, chapter, verse, label, updatedAt, updatedAt});
    }
    // score_id is left to the database. The fixed 1, 2 and 30 equal those in the import tests'
    // gameScore(), which lets the two match on all columns but the id.
    void addGameScore(const QString& game, int score, const QString& playedAt)
    {
        exec(QStringLiteral("INSERT INTO game_scores (game_id, score, correct_count, total_count, elapsed_seconds, "
                            "played_at) VALUES (?, ?, 1, 2, 30, ?)"),
             {game, score, playedAt});
    }
    // The question id follows from the attempt id, so "att" gets "q-att", while every attempt
    // shares session 's'.
    void addAttempt(const QString& id)
    {
        exec(QStringLiteral("INSERT INTO scoring_attempts (attempt_id, question_id, session_id, payload, "
                            "source_payload, created_at, evaluated) VALUES (?, ?, 's', '{}', '{}', 1, 0)"),
             {id, QStringLiteral("q-") + id});
    }
    void addOperation(const QString& session)
    {
        const json row = resultOperationRow(session);
        exec(QStringLiteral("INSERT INTO play_result_operations (operation_id, fingerprint, payload) VALUES (?, ?, ?)"),
             {jsonutil::toQString(row["operation_id"]), jsonutil::toQString(row["fingerprint"]),
              jsonutil::toQString(row["payload"])});
    }

    // Goes through the exported text instead of an in-memory object, so tests see what a reader of
    // the file would see.
    json exported(bool includeScoring = true) { return jsonutil::parse(service.exportToJsonString(includeScoring)); }
};

// A minimal document: the given tables, preferences and optional sections.
inline json backupDocument(json tables = json::object(), json preferences = json::object())
{
    // The head fields are ones the importer accepts, so a test can spoil a single field and know
    // which one caused the error.
    return json{{"kind", "zyv.user-data-backup"},
                {"schemaVersion", 1},
                {"exportedAt", "2024-05-01T10:00:00.000Z"},
                {"app", {{"userDatabaseSchemaVersion", 27}}},
                {"tables", std::move(tables)},
                {"preferences", std::move(preferences)}};
}

inline QString text(const json& doc) { return QString::fromUtf8(jsonutil::compact(doc)); }

} // namespace zyv::test
