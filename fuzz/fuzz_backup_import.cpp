// A backup file chosen by the learner, or the server's copy of their data: importing it gives
// counters or one of the documented failures (the backup's format and state errors, or the database
// refusing a row), never another exception. The server's import is all or nothing: when it fails,
// the database and the preferences are as they were. A document refused for its format leaves both
// as they were in the learner's import too, since every check of the document comes before the
// first write. Whatever was imported, every row of the record tables reads back as a record.
//
// Every input runs inside an outer transaction on one prepared user database, which is rolled back
// afterwards, so that each input meets the same stored rows.

#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "fuzz_support.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"

#include <QFile>
#include <QTemporaryDir>

#include <exception>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace zyv;

struct Rewind {};

// Every table's rows, each sorted, so that two dumps are equal exactly when the stored data is.
std::map<QString, std::vector<std::string>> dump(sql::Database& db)
{
    std::map<QString, std::vector<std::string>> out;
    for (const auto& t : db.query(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
        const QString name = t.text(QStringLiteral("name"));
        json rows = json::array();
        for (const auto& row : db.query(QStringLiteral("SELECT * FROM %1").arg(sql::quoteIdentifier(name))))
            rows.push_back(UserDataBackupService::rowToJson(row));
        out[name] = UserDataBackupService::canonicalRows(rows);
    }
    return out;
}

std::map<QString, std::string> dump(const Preferences& prefs)
{
    std::map<QString, std::string> out;
    for (const QString& key : prefs.keys())
        out[key] = prefs.getRaw(key).value_or(json()).dump();
    return out;
}

// Rows that the merge rules compare against: one of each kind that has its own rule.
void prepare(sql::Database& db)
{
    db.execScript(QStringLiteral(
        "INSERT INTO word_notes (word_id, corpus_id, book_id, chapter, verse, word_num, note, updated_at) "
        "VALUES (7, 1, 1, 1, 1, 1, 'local', '2024-01-01T00:00:00.000Z');"
        "INSERT INTO bookmarks (bookmark_id, book_id, chapter, verse, label, note, created_at, updated_at) "
        "VALUES (1, 1, 1, 1, 'b', NULL, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');"
        "INSERT INTO lesson_progress (lesson_id, course_id, status, updated_at) "
        "VALUES ('l1', 'c', 'completed', '2024-01-01T00:00:00.000Z');"
        "INSERT INTO achievements (achievement_id, title, description, unlocked_at, updated_at) "
        "VALUES ('first', 't', 'd', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');"
        "INSERT INTO context_progress (profile_id, xp_total, level, current_streak, best_streak, "
        "explored_map_elements, explored_timeline_events, completed_context_games, approved_suggestions, "
        "approved_resources, updated_at) VALUES ('default', 10, 1, 0, 2, 0, 0, 0, 0, 0, '2024-01-01T00:00:00.000Z');"));
}

bool isDocumentedFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackupImportInterrupted& interrupted) {
        return isDocumentedFailure(interrupted.cause());
    } catch (const BackupFormatError&) {
        return true;
    } catch (const BackupStateError&) {
        return true;
    } catch (const sql::SqliteError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The screens' reads of the record tables; each throws when a stored row is not a record.
void readRecords(UserDatabase& database)
{
    (void)SqliteBookmarkRepository(database).bookmarks();
    (void)SqliteGameScoreRepository(database).allGameScores();
    (void)SqliteAchievementRepository(database).achievements();
    (void)SqliteContextProgressRepository(database).contextProgress();
    (void)SqliteLanguageSkillRepository(database).languageSkills();
}

bool isFormatError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackupFormatError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether the document is refused as a whole, before any write: not a JSON object of the backup's
// kind and schema.
bool refusedAsAWhole(const QByteArray& source)
{
    const auto doc = jsonutil::tryParse(source);
    if (!doc || !doc->is_object())
        return true;
    const auto kind = doc->find("kind");
    const auto schema = doc->find("schemaVersion");
    return kind == doc->end() || !kind->is_string() || kind->get<std::string>() != UserDataBackupService::kKind
           || schema == doc->end() || !schema->is_number_integer()
           || schema->get<int64_t>() != UserDataBackupService::kSchemaVersion;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const std::unique_ptr<UserDatabase> database = [] {
        auto opened = UserDatabase::openAt(dir.filePath(QStringLiteral("user.sqlite")));
        prepare(opened->database());
        return opened;
    }();
    const QString prefsPath = dir.filePath(QStringLiteral("prefs.json"));
    QFile::remove(prefsPath);
    Preferences prefs(prefsPath);
    prefs.setString(QStringLiteral("display.theme"), QStringLiteral("dark"));
    prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("g")});
    // Small batches, so that short documents already cross batch boundaries.
    UserDataBackupService service(*database, 2, [&prefs]() -> Preferences& { return prefs; });

    const QString source = fuzz::text(data, size);
    sql::Database& db = database->database();
    const auto storedBefore = dump(db);
    const auto prefsBefore = dump(prefs);

    auto rewound = [&](const std::function<void()>& step) {
        try {
            db.transaction([&] {
                step();
                throw Rewind{};
            });
        } catch (const Rewind&) {
        }
        ZYV_FUZZ_CHECK(dump(db) == storedBefore, QStringLiteral("outer rollback"));
    };

    rewound([&] {
        try {
            (void)service.importForCurrentOwner(source, {});
            readRecords(*database);
        } catch (const UserDataBackupImportRolledBack& error) {
            ZYV_FUZZ_CHECK(isDocumentedFailure(error.cause()), fuzz::describe(error.cause()));
            ZYV_FUZZ_CHECK(dump(db) == storedBefore, QStringLiteral("owner import left rows behind"));
            ZYV_FUZZ_CHECK(dump(prefs) == prefsBefore, QStringLiteral("owner import left preferences behind"));
        } catch (...) {
            fuzz::fail("owner import", fuzz::describe(std::current_exception()));
        }
    });

    prefs.clear();
    prefs.setString(QStringLiteral("display.theme"), QStringLiteral("dark"));
    prefs.setStringList(QStringLiteral("play.favoriteGameIds"), {QStringLiteral("g")});
    rewound([&] {
        bool failed = false;
        try {
            (void)service.importFromJsonString(source, false);
        } catch (...) {
            failed = true;
            ZYV_FUZZ_CHECK(isDocumentedFailure(std::current_exception()), fuzz::describe(std::current_exception()));
            if (isFormatError(std::current_exception()))
                ZYV_FUZZ_CHECK(dump(db) == storedBefore, QStringLiteral("a document refused for its format wrote rows"));
            // Preference entries are written last: a failed import has written none.
            ZYV_FUZZ_CHECK(dump(prefs) == prefsBefore, QStringLiteral("failed import wrote preferences"));
        }
        try {
            readRecords(*database);
        } catch (...) {
            fuzz::fail("reading back", fuzz::describe(std::current_exception()));
        }
        if (refusedAsAWhole(source.toUtf8())) {
            ZYV_FUZZ_CHECK(failed, QStringLiteral("a document that is not a backup was imported"));
            ZYV_FUZZ_CHECK(dump(db) == storedBefore, QStringLiteral("a refused document wrote rows"));
        }
    });
    return 0;
}
