/*
 * Opens the file, runs the SQLite checks in turn and answers false at the first that fails. The
 * open stands before the try block, so its error reaches the caller, while an error from a later
 * statement becomes false.
 */
#include "core/sync/resource_database_check.h"

#include "platform/sqlite/database.h"

namespace zyv {

bool resourceDatabasePassesChecks(const QString& path, const QStringList& requiredTables)
{
    // The file is outside input: no URI names, no schema functions or triggers run for us.
    auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly, true});
    try {
        db->exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
        const auto integrity = db->query(QStringLiteral("PRAGMA integrity_check"));
        if (integrity.size() != 1 || integrity.front().size() != 1 ||
            integrity.front().at(0).toString() != QLatin1String("ok"))
            return false;
        // One row comes back per broken reference, so an empty result means none.
        if (!db->query(QStringLiteral("PRAGMA foreign_key_check")).empty())
            return false;
        for (const QString& table : requiredTables) {
            if (!db->queryOne(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"), {table}))
                return false;
        }
        return true;
    } catch (const sql::SqliteError&) {
        return false;
    }
}

} // namespace zyv
