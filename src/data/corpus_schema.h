#pragma once

#include <QString>
#include <QStringList>

namespace zyv {
namespace sql { class Database; }

// The one definition of the corpus database's tables, indexes and full-text tables. The corpus
// builder and the tests' fixture corpus both create their files from it, so the two cannot drift.
namespace corpus_schema {

// Bumped whenever a table or column changes; stored as PRAGMA user_version.
constexpr int kSchemaVersion = 1;

// CREATE TABLE statements of every plain table (no indexes, no full-text tables).
QString tablesSql();
// CREATE VIRTUAL TABLE statements of the full-text tables. They index the folded
// normalized_* columns of their content tables (external content: no second copy of the text).
QString fullTextSql();
// CREATE INDEX statements for the hot queries; run after the bulk inserts.
QString indexesSql();

// Names of every table the schema creates (plain and full-text), in creation order.
QStringList tableNames();

// Creates tables and full-text tables in an empty database.
void createTables(sql::Database& db);
// Creates the indexes (idempotent).
void createIndexes(sql::Database& db);
// Refills the full-text tables from their content tables.
void rebuildFullText(sql::Database& db);

} // namespace corpus_schema
} // namespace zyv
