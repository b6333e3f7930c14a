/*
 * Merges rows of a backup document into the user database, one row at a time. mergeRow picks a
 * rule by table name; the rule looks up the stored row by its identity columns, decides between
 * the two or combines them, and writes through writeRow. Rows travel as JSON objects reduced to
 * the table's columns, and become SQL values only when they are bound. The lookup and the write
 * are separate statements, so the caller holds a transaction around them. True means the row was
 * written, false that it was passed over.
 */
#include "core/user_data/user_data_backup_merge.h"

#include "core/user_data/user_data_backup_document.h"
#include "platform/paths/resource_paths.h"
#include "platform/sqlite/database.h"
#include "platform/time/utc_time.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zyv::backupmerge {

using namespace backupdocument;

namespace {

using jsonutil::member;

// ---- values ---------------------------------------------------------------------------------

sql::Value toSqlValue(const json& value, const QString& table, const QString& column)
{
    switch (value.type()) {
    case json::value_t::null:
        return {};
    case json::value_t::boolean:
        return static_cast<qlonglong>(value.get<bool>() ? 1 : 0);
    case json::value_t::number_integer:
        return static_cast<qlonglong>(value.get<int64_t>());
    case json::value_t::number_unsigned: {
        const uint64_t v = value.get<uint64_t>();
        // A cast beyond INT64_MAX would wrap: 9223372036854775808 would be stored as a negative
        // number.
        if (v > static_cast<uint64_t>(INT64_MAX))
            throw BackupFormatError(
                QStringLiteral("Backup table %1, column %2 holds an integer too large to store").arg(table, column));
        return static_cast<qlonglong>(v);
    }
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string:
        return qstr(value.get<std::string>());
    default:
        break;
    }
    // Arrays and objects end here: a column takes a single value, and the exception ends the
    // caller's batch.
    throw BackupFormatError(QStringLiteral("Unsupported value in backup table %1, column %2").arg(table, column));
}

} // namespace

// Keys the table does not list are dropped, and a listed column the row lacks stays absent instead
// of becoming null. That difference matters later: writeRow leaves an absent column to its
// database default, but writes a null as NULL.
json sanitizeRow(const json& row, const BackupTable& table)
{
    json out = json::object();
    for (const auto& column : table.columns) {
        auto it = row.find(utf8(column));
        if (it == row.end())
            continue;
        out[utf8(column)] = *it;
    }
    return out;
}

namespace {

// None covers an absent value, a value that is not text, blank text and text that does not parse,
// so callers treat all of these as "no date".
std::optional<UtcTime> dateOf(const json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = qstr(value->get<std::string>());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return UtcTime::parse(text);
}

// A stored row without a usable date gives way to any incoming row, dated or not. Otherwise the
// incoming date must be strictly later: on equal dates, or when the incoming row has none, the
// stored row stays. This keeps a repeated import from rewriting rows that carry the same date.
bool incomingIsNewer(const json& incoming, const json& stored)
{
    const auto storedTime = dateOf(member(stored, "updated_at"));
    if (!storedTime)
        return true;
    const auto incomingTime = dateOf(member(incoming, "updated_at"));
    return incomingTime && *incomingTime > *storedTime;
}

json nullIfAbsent(const json* value) { return value ? *value : json(); }

// When both dates parse, the later one is written in toIso() form, which may differ from the text
// it came from. When only one parses, its original text is kept. When neither does, the stored
// value stays as it is, or null if there is none.
json latestDateText(const json* incoming, const json* stored)
{
    const auto a = dateOf(incoming);
    const auto b = dateOf(stored);
    if (a && b)
        return utf8((*a > *b ? *a : *b).toIso());
    if (a)
        return *incoming;
    return nullIfAbsent(stored);
}

// The same fallbacks as latestDateText, with the earlier date winning when both parse.
json earliestDateText(const json* incoming, const json* stored)
{
    const auto a = dateOf(incoming);
    const auto b = dateOf(stored);
    if (a && b)
        return utf8((*a < *b ? *a : *b).toIso());
    if (a)
        return *incoming;
    return nullIfAbsent(stored);
}

// Counters may arrive as text, so " 12 " reads as 12. An absent value, null, a boolean or text
// that is not a whole number counts as 0, which lets the other side win a maximum unless it is
// negative.
int64_t asInt(const json* value)
{
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->get<int64_t>();
    if (value->is_number_unsigned())
        return static_cast<int64_t>(value->get<uint64_t>());
    const QString text = value->is_string() ? qstr(value->get<std::string>()) : qstr(value->dump());
    bool ok = false;
    const qlonglong parsed = text.trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

// Reads like asInt, but takes fractions. The text "nan" parses too, so the result can be a NaN.
double asDouble(const json* value)
{
    if (!value)
        return 0;
    if (value->is_number())
        return value->get<double>();
    const QString text = value->is_string() ? qstr(value->get<std::string>()) : qstr(value->dump());
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    return ok ? parsed : 0;
}

// A column missing on one side counts as 0 there; missing on both, the result is 0, not null.
int64_t maxInt(const json& a, const json& b, const char* column)
{
    return std::max(asInt(member(a, column)), asInt(member(b, column)));
}

double maxDouble(const json& incoming, const json& stored, const char* column)
{
    const double a = asDouble(member(incoming, column));
    const double b = asDouble(member(stored, column));
    // Comparisons with NaN are false, so std::max would answer by argument order. The stored value
    // is kept instead, whichever side holds the NaN.
    if (std::isnan(a) || std::isnan(b))
        return b;
    return std::max(a, b);
}

// A column sent as null still counts: the merged counter is then written as a number.
bool hasEither(const json& a, const json& b, const char* column) { return a.contains(column) || b.contains(column); }

} // namespace

// ---- writing rows ---------------------------------------------------------------------------

int writeRow(sql::Database& db, const BackupTable& table, const json& row, const char* verb,
             const QString& without)
{
    QStringList names;
    std::vector<sql::Value> values;
    for (const auto& column : table.columns) {
        // An empty `without` matches no column, so nothing is withheld.
        if (column == without)
            continue;
        auto it = row.find(utf8(column));
        // A column the row does not bring is left out of the statement, so the database default
        // applies instead of NULL.
        if (it == row.end())
            continue;
        names << sql::quoteIdentifier(column);
        values.push_back(toSqlValue(*it, table.name, column));
    }
    // SQLite does not accept an empty column list, so a row with no columns to write needs the
    // DEFAULT VALUES form.
    const QString target = sql::quoteIdentifier(table.name);
    // An import runs these texts for thousands of rows (they vary only with the table and the
    // columns a row brings), so each is prepared once and kept on the connection.
    if (names.isEmpty())
        return db.cachedExec(QStringLiteral("%1 INTO %2 DEFAULT VALUES").arg(QString::fromLatin1(verb), target));
    return db.cachedExec(QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                             .arg(QString::fromLatin1(verb), target, names.join(QLatin1Char(',')),
                                  sql::placeholders(static_cast<qsizetype>(values.size()))),
                         values);
}

namespace {

// SQLite deletes the conflicting row and inserts a new one. Columns missing from the new row
// therefore take their defaults, not the values the old row had; whatever must survive has to be
// in the row passed here.
void insertOrReplace(sql::Database& db, const BackupTable& table, const json& row)
{
    writeRow(db, table, row, "INSERT OR REPLACE");
}

// The stored row whose key columns equal the row's (NULL never matches), reduced to the table's columns.
std::optional<json> storedRow(sql::Database& db, const BackupTable& table, const json& row,
                              std::initializer_list<const char*> keys)
{
    QStringList where;
    std::vector<sql::Value> params;
    for (const char* key : keys) {
        // Without one of its key columns the row cannot be identified. Callers see the same answer
        // as for a row that is not stored yet.
        const json* value = member(row, key);
        if (!value)
            return std::nullopt;
        where << QStringLiteral("%1 = ?").arg(sql::quoteIdentifier(QString::fromLatin1(key)));
        params.push_back(toSqlValue(*value, table.name, QString::fromLatin1(key)));
    }
    auto found = db.cachedQueryOne(QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1")
                                       .arg(sql::quoteIdentifier(table.name), where.join(QStringLiteral(" AND "))),
                                   params);
    if (!found)
        return std::nullopt;
    // Columns that exist only in the database are cut away, so the stored row can be compared and
    // merged with a document row column by column.
    return sanitizeRow(UserDataBackupService::rowToJson(*found), table);
}

// The whole row wins or loses; nothing is combined. A row without its key column is passed over,
// since it could not be matched to a stored one.
bool replaceIfNewer(sql::Database& db, const BackupTable& table, const json& row, const char* key)
{
    const json* id = member(row, key);
    if (!id)
        return false;
    const auto stored = storedRow(db, table, row, {key});
    if (stored && !incomingIsNewer(row, *stored))
        return false;
    insertOrReplace(db, table, row);
    return true;
}

// Bookmark ids are a per-device counter: the verse is the identity. A newer row updates the stored
// one in place; a new verse is added, keeping its id only when no local bookmark holds it.
bool mergeBookmark(sql::Database& db, const BackupTable& table, const json& row)
{
    const auto stored = storedRow(db, table, row, {"book_id", "chapter", "verse"});
    if (stored) {
        if (!incomingIsNewer(row, *stored))
            return false;
        QStringList sets;
        std::vector<sql::Value> values;
        for (const auto& column : table.columns) {
            // The document's id belongs to another device's counter, so the stored bookmark keeps
            // its own.
            if (column == QLatin1String("bookmark_id"))
                continue;
            auto it = row.find(utf8(column));
            if (it == row.end())
                continue;
            sets << QStringLiteral("%1 = ?").arg(sql::quoteIdentifier(column));
            values.push_back(toSqlValue(*it, table.name, column));
        }
        if (sets.isEmpty())
            return false;
        // This binds the last placeholder, the one in the WHERE clause, so it must follow the
        // values of the SET list.
        values.push_back(toSqlValue(stored->at("bookmark_id"), table.name, QStringLiteral("bookmark_id")));
        db.cachedExec(QStringLiteral("UPDATE bookmarks SET %1 WHERE bookmark_id = ?").arg(sets.join(QLatin1Char(','))),
                      values);
        return true;
    }
    const json* id = member(row, "bookmark_id");
    const bool idTaken = id
                         && db.cachedQueryOne(QStringLiteral("SELECT 1 FROM bookmarks WHERE bookmark_id = ?"),
                                              {toSqlValue(*id, table.name, QStringLiteral("bookmark_id"))});
    // If the document brings id 7 for a new verse and a local bookmark on another verse already
    // has 7, the row goes in without its id. If 7 is free, it is kept. Plain INSERT is used so
    // that a clash fails instead of replacing another bookmark.
    writeRow(db, table, row, "INSERT", (id && !idTaken) ? QString() : QStringLiteral("bookmark_id"));
    return true;
}

bool isCompleted(const json& row)
{
    const json* status = member(row, "status");
    return status && status->is_string() && status->get<std::string>() == "completed";
}

// Completion outranks the date. A stored completed lesson is never reopened by an unfinished row,
// even a newer one, and an incoming completed lesson replaces an unfinished one even when it is
// older. Only when both are completed or both are not does updated_at decide.
bool mergeLessonProgress(sql::Database& db, const BackupTable& table, const json& row)
{
    const json* id = member(row, "lesson_id");
    if (!id)
        return false;
    const auto stored = storedRow(db, table, row, {"lesson_id"});
    if (stored) {
        const bool storedDone = isCompleted(*stored);
        const bool incomingDone = isCompleted(row);
        if (storedDone && !incomingDone)
            return false;
        if (storedDone == incomingDone && !incomingIsNewer(row, *stored))
            return false;
    }
    insertOrReplace(db, table, row);
    return true;
}

// A score has no identity shared between devices, so equality of these six columns stands in for
// one. IS is used because it matches NULL with NULL, where = would not, and a column the row lacks
// is compared as NULL. Two equal scores within one document also become one, as the second finds
// the first.
bool mergeGameScore(sql::Database& db, const BackupTable& table, const json& row)
{
    static const char* const compared[] = {"game_id", "score", "correct_count", "total_count", "elapsed_seconds",
                                           "played_at"};
    QStringList where;
    std::vector<sql::Value> params;
    for (const char* column : compared) {
        where << QStringLiteral("%1 IS ?").arg(QString::fromLatin1(column));
        const json* value = member(row, column);
        params.push_back(value ? toSqlValue(*value, table.name, QString::fromLatin1(column)) : sql::Value());
    }
    if (db.cachedQueryOne(QStringLiteral("SELECT 1 FROM game_scores WHERE %1 LIMIT 1").arg(where.join(QStringLiteral(" AND "))),
                          params))
        return false;
    // The local table assigns its own score_id; the document's could belong to a different score
    // here.
    writeRow(db, table, row, "INSERT", QStringLiteral("score_id"));
    return true;
}

// Serves both achievement tables, which differ in the column that says when the achievement was
// first gained. With 1 March stored and 1 February incoming, 1 February is kept, while updated_at
// takes the later of its two dates.
bool mergeDatedIdentity(sql::Database& db, const BackupTable& table, const json& row, const char* firstColumn)
{
    const json* id = member(row, "achievement_id");
    if (!id)
        return false;
    const auto stored = storedRow(db, table, row, {"achievement_id"});
    if (!stored) {
        insertOrReplace(db, table, row);
        return true;
    }
    // The other columns come from the incoming row, whichever side is newer.
    json merged = row;
    merged[firstColumn] = earliestDateText(member(row, firstColumn), member(*stored, firstColumn));
    merged["updated_at"] = latestDateText(member(row, "updated_at"), member(*stored, "updated_at"));
    insertOrReplace(db, table, merged);
    return true;
}

// Each number takes its own maximum, so the result can mix both sides: score 80 from 10 samples
// merged with score 70 from 25 samples gives score 80 and 25 samples.
bool mergeLanguageSkill(sql::Database& db, const BackupTable& table, const json& row)
{
    const auto stored = storedRow(db, table, row, {"language", "skill"});
    if (!stored) {
        insertOrReplace(db, table, row);
        return true;
    }
    json merged = row;
    merged["score"] = maxInt(row, *stored, "score");
    merged["sample_count"] = maxInt(row, *stored, "sample_count");
    merged["confidence"] = maxDouble(row, *stored, "confidence");
    // A session id has no larger or smaller, so it follows the newer row.
    merged["last_session_id"] = nullIfAbsent(member(incomingIsNewer(row, *stored) ? row : *stored, "last_session_id"));
    merged["updated_at"] = latestDateText(member(row, "updated_at"), member(*stored, "updated_at"));
    insertOrReplace(db, table, merged);
    return true;
}

// Progress only grows here: every counter, current_streak included, takes the larger side. Level 4
// with 900 XP merged with level 5 and 850 XP gives level 5 and 900 XP.
bool mergeContextProgress(sql::Database& db, const BackupTable& table, const json& row)
{
    const json* id = member(row, "profile_id");
    if (!id)
        return false;
    const auto stored = storedRow(db, table, row, {"profile_id"});
    if (!stored) {
        insertOrReplace(db, table, row);
        return true;
    }
    static const char* const counters[] = {"xp_total",          "level",
                                           "current_streak",    "best_streak",
                                           "explored_map_elements", "explored_timeline_events",
                                           "completed_context_games", "approved_suggestions",
                                           "approved_resources"};
    json merged = row;
    for (const char* column : counters)
        merged[column] = maxInt(row, *stored, column);
    merged["updated_at"] = latestDateText(member(row, "updated_at"), member(*stored, "updated_at"));
    insertOrReplace(db, table, merged);
    return true;
}

// Starts from the newer row and raises the lifetime counters to the larger side. Say the stored
// row has seen_count 12 and current_streak 0, and an older incoming row has 9 and 5: the result is
// 12 and 0. Shared by the two vocabulary tables, whose callers reduce the result to their own
// columns.
json mergeVocabCounters(const json& incoming, const json& stored)
{
    const bool newer = incomingIsNewer(incoming, stored);
    const json& newest = newer ? incoming : stored;
    json merged = newest;
    for (const char* column : {"seen_count", "exposure_count", "correct_count", "miss_count", "best_streak"})
        if (hasEither(incoming, stored, column))
            merged[column] = maxInt(incoming, stored, column);
    // These can rightly go down, as a streak does after a miss, so the newer row decides and not
    // the maximum.
    for (const char* column : {"current_streak", "confidence", "mastered"}) {
        if (const json* value = member(newest, column))
            merged[column] = *value;
    }
    merged["last_seen_at"] = latestDateText(member(incoming, "last_seen_at"), member(stored, "last_seen_at"));
    merged["updated_at"] = latestDateText(member(incoming, "updated_at"), member(stored, "updated_at"));
    return merged;
}

// Lets a merge that changes nothing be reported as passed over, with no write.
bool differs(const json& merged, const json& stored) { return canonical(merged) != canonical(stored); }

bool mergeVocabItemMastery(sql::Database& db, const BackupTable& table, const json& row)
{
    const auto stored = storedRow(db, table, row, {"strongs_key", "skill", "prompt_mode"});
    if (!stored) {
        insertOrReplace(db, table, row);
        return true;
    }
    // mergeVocabCounters sets both date columns whether or not the table has them. Reducing the
    // result first keeps such extras from counting as a difference.
    const json merged = sanitizeRow(mergeVocabCounters(row, *stored), table);
    if (!differs(merged, *stored))
        return false;
    insertOrReplace(db, table, merged);
    return true;
}

// The row is taken by value because missing columns are filled in before the lookup.
bool mergeVocabDeckItemProgress(sql::Database& db, const BackupTable& table, json row)
{
    const json* skill = member(row, "skill");
    // skill is part of the key. Without a value storedRow would find nothing, and the row would be
    // written as new instead of being merged with the stored "legacy" one.
    if (!skill)
        row["skill"] = "legacy";
    const json* qualifying = member(row, "qualifying_successes");
    if (!qualifying)
        row["qualifying_successes"] = 0;
    const auto stored = storedRow(db, table, row, {"deck_id", "strongs_key", "prompt_mode", "skill"});
    if (!stored) {
        insertOrReplace(db, table, row);
        return true;
    }
    json merged = mergeVocabCounters(row, *stored);
    // Status follows the newer row, but due_at takes the later date on its own, so the two can
    // come from different sides.
    merged["status"] = nullIfAbsent(member(incomingIsNewer(row, *stored) ? row : *stored, "status"));
    merged["due_at"] = latestDateText(member(row, "due_at"), member(*stored, "due_at"));
    // Reduced only after status and due_at are set, so the comparison below sees the row exactly
    // as it would be written.
    merged = sanitizeRow(merged, table);
    if (!differs(merged, *stored))
        return false;
    insertOrReplace(db, table, merged);
    return true;
}

// A resource row points at a file the app will open: take it only when that file lies in the
// resources folder, so a document cannot aim the app at any other file.
bool mergeResourceVersion(sql::Database& db, const BackupTable& table, const json& row)
{
    const json* path = member(row, "local_path");
    // A missing path or one that is not text is refused as well, before any lookup, and the row
    // counts as passed over.
    if (!path || !path->is_string() || !isInsideResourcesRoot(qstr(path->get<std::string>())))
        return false;
    return replaceIfNewer(db, table, row, "resource_id");
}

} // namespace

// A table needs a branch here to be merged: rows of a name not listed fall through to false, and
// the import counts them as skipped.
bool mergeRow(sql::Database& db, const BackupTable& table, const json& row)
{
    const QString& name = table.name;
    if (name == QLatin1String("word_notes"))
        return replaceIfNewer(db, table, row, "word_id");
    if (name == QLatin1String("bookmarks"))
        return mergeBookmark(db, table, row);
    if (name == QLatin1String("lesson_progress"))
        return mergeLessonProgress(db, table, row);
    if (name == QLatin1String("game_scores"))
        return mergeGameScore(db, table, row);
    if (name == QLatin1String("abagada_card_progress"))
        return replaceIfNewer(db, table, row, "card_id");
    if (name == QLatin1String("achievements"))
        return mergeDatedIdentity(db, table, row, "unlocked_at");
    if (name == QLatin1String("language_skills"))
        return mergeLanguageSkill(db, table, row);
    if (name == QLatin1String("context_progress"))
        return mergeContextProgress(db, table, row);
    if (name == QLatin1String("context_achievements"))
        return mergeDatedIdentity(db, table, row, "earned_at");
    if (name == QLatin1String("resource_versions"))
        return mergeResourceVersion(db, table, row);
    if (name == QLatin1String("user_suggestions"))
        return replaceIfNewer(db, table, row, "id");
    if (name == QLatin1String("map_edit_revisions"))
        return replaceIfNewer(db, table, row, "revision_id");
    // Both draft tables are keyed by draft_id; `table` decides which of them is read and written.
    if (name == QLatin1String("forum_topic_current_draft") || name == QLatin1String("forum_topic_saved_drafts"))
        return replaceIfNewer(db, table, row, "draft_id");
    if (name == QLatin1String("vocab_decks"))
        return replaceIfNewer(db, table, row, "deck_id");
    if (name == QLatin1String("vocab_deck_items"))
        return replaceIfNewer(db, table, row, "item_id");
    if (name == QLatin1String("vocab_item_mastery"))
        return mergeVocabItemMastery(db, table, row);
    if (name == QLatin1String("vocab_deck_item_progress"))
        return mergeVocabDeckItemProgress(db, table, row);
    return false;
}

} // namespace zyv::backupmerge
