#pragma once

#include <QString>
#include <QStringList>

namespace zyv {

// Checks a downloaded or staged SQLite file on a read-only connection of its own, closed whatever
// happens: "PRAGMA integrity_check" answers exactly one row "ok", "PRAGMA foreign_key_check"
// answers none, and each of `requiredTables` exists. A check that raises (a damaged page often
// makes integrity_check fail with SQLITE_CORRUPT instead of answering rows) counts as failing.
// Throws sql::SqliteError only when the file cannot be opened at all. Runs on the calling thread.
bool resourceDatabasePassesChecks(const QString& path, const QStringList& requiredTables = {});

} // namespace zyv
