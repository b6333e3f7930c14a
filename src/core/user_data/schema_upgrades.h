#pragma once

#include <QString>

namespace zyv {
namespace sql {
class Database;
}

// Brings a file written by an older build (version 1 to 26) to the current shape. It never drops
// user data; it runs inside the open's exclusive transaction, so a failure leaves the file as it was.
void upgradeSchema(sql::Database& db, int oldVersion, int newVersion);

// Runs `statement` (an ALTER TABLE ... ADD COLUMN) only when `table` lacks `column`.
void addColumnIfMissing(sql::Database& db, const QString& table, const QString& column, const QString& statement);
void addCachedAccountProfileColumnIfMissing(sql::Database& db, const QString& column, const QString& statement);
void upgradeAbagadaCardProgressForAdaptiveModel(sql::Database& db);

} // namespace zyv
