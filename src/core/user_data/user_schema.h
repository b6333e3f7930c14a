#pragma once

namespace zyv {
namespace sql {
class Database;
}

// The user database's file format. Every statement is "IF NOT EXISTS", so running a creation
// again over an existing file leaves what is there untouched.
inline constexpr int kUserSchemaVersion = 27;

void createSchema(sql::Database& db);
void createMapEditRevisionSchema(sql::Database& db);
void createVocabDeckSchema(sql::Database& db);
void createScoringV2Schema(sql::Database& db);
// Only the upgrade uses this on its own; createSchema makes the same table inline.
void createAbagadaCardProgressSchema(sql::Database& db);

} // namespace zyv
