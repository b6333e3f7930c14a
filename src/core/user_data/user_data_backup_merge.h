#pragma once

#include "core/user_data/user_data_backup_service.h"

#include <QString>

namespace zyv {

namespace sql {
class Database;
}

// How a backup row joins what a table already holds: each table's identity and the rule that
// decides between the stored and the incoming row.
namespace backupmerge {

// The row reduced to the columns that the table keeps and that it has. Its values are judged
// afterwards (backuprows::RowChecker), before anything is written.
json sanitizeRow(const json& row, const BackupTable& table);
// Column names come from the table maps only: a row has passed `sanitizeRow` and the row checker
// before it gets here.
int writeRow(sql::Database& db, const BackupTable& table, const json& row, const char* verb,
             const QString& without = {});
// Merges one sanitized row by its table's rule; false when the row is passed over.
bool mergeRow(sql::Database& db, const BackupTable& table, const json& row);

} // namespace backupmerge
} // namespace zyv
