#pragma once

namespace zyv::sql {
class Database;
}

namespace zyv::maps_schema {

// The tables of the maps database, as the builder writes them and the queries read them.
// Optional parts: the descriptor table and the full-text index (FTS5 over folded text).
struct Options {
    bool descriptors = true;
    bool fullText = true;
};

void create(sql::Database& db, Options options = {});

// The full-text table's indexed columns after entity_id, in insertion order.
inline constexpr const char* kFtsColumns[] = {"label", "aliases", "summary", "strongs", "refs"};

} // namespace zyv::maps_schema
