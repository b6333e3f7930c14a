#pragma once

#include "core/user_data/user_data_backup_service.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zyv {

namespace sql {
class Database;
}

// The backup document's shape, shared by the export, the import and the owner snapshots: the
// kind and schema versions it carries, its table namespaces (the main tables, native results,
// scoring) and the tables as the database holds them.
namespace backupdocument {

std::string utf8(const QString& text);
QString qstr(const std::string& text);

BackupTable table(const char* name, std::initializer_list<const char*> columns);
const BackupTable* findTable(const std::vector<BackupTable>& tables, const QString& name);
// The tables of the native results namespace, play_result_operations included.
const BackupTable& playResultOperations();
const BackupTable& nativeTable(const QString& name);

void callGuard(const UserDataGuard& guard);

// Outside text in an error message: at most 200 characters of it, then "…", so a huge value
// cannot become a huge message.
QString quoteForMessage(const QString& text);

json readTable(sql::Database& db, const QString& name);
bool tableHasRows(sql::Database& db, const QString& name);

// An object of lists of objects, as a namespace's "tables" must be.
bool isTableContainer(const json& value);
// Table name → rows, in document order, taking only what has the right shape.
using TableSet = std::vector<std::pair<QString, std::vector<const json*>>>;
TableSet readTableSet(const json* tables);
const std::vector<const json*>* rowsOf(const TableSet& set, const QString& name);
int rowCount(const TableSet& set);

// The parsed document, refused (BackupFormatError) unless it is an object of this kind and schema.
json decodeDocument(const QString& source);
// The user database schema the document was written from, when it says.
std::optional<int64_t> appSchemaVersion(const json& doc);

// The row's text with sorted keys: equal texts mean the same row.
std::string canonical(const json& row);

} // namespace backupdocument
} // namespace zyv
