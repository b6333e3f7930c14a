#pragma once

#include "core/user_data/user_data_backup_service.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zyv {

namespace sql {
class Database;
class Row;
}

// Incoming backup rows are read the way the app reads its own rows before any of them is
// written: the tables are not STRICT, so a value of the wrong kind would be stored as it came and
// then break every later read of its table.
namespace backuprows {

// Reads each table's column kinds and defaults from the connection once, then judges rows.
class RowChecker {
public:
    explicit RowChecker(sql::Database& db);

    // Why `row` (already reduced to the table's columns) cannot be stored in `table`, or none.
    // Values are brought to the form the column stores: yes/no as 1 or 0, a whole real number in
    // an integer column as that integer.
    std::optional<QString> refusal(const BackupTable& table, json& row);

private:
    enum class Kind { integer, real, text, any };
    struct Column {
        QString name;
        Kind kind = Kind::any;
        bool notNull = false;
        bool hasDefault = false;
        std::optional<json> defaultValue;   // when the default is a plain literal
    };
    const std::vector<Column>& columnsOf(const QString& table);

    sql::Database& m_db;
    std::map<QString, std::vector<Column>> m_columns;
};

// Adds the reader of a table whose records live in a higher layer (a game's progress): an incoming
// row of `table` must pass it as the app's own rows do. Safe to call before any import runs.
void addTableReader(const QString& table, std::function<void(const sql::Row&)> reader);

// Adds one refused row of `table` for `reason` to the result (and to its skipped rows).
void countInvalid(UserDataBackupImportResult& result, const QString& table, const QString& reason);

} // namespace backuprows
} // namespace zyv
