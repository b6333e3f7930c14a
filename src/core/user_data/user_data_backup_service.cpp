#include "core/user_data/user_data_backup_service.h"

#include "core/user_data/user_data_backup_files.h"
#include "platform/paths/resource_paths.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "platform/time/utc_time.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace zyv {

namespace {

using Columns = std::vector<QString>;

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString qstr(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

BackupTable table(const char* name, std::initializer_list<const char*> columns)
{
    BackupTable t{QString::fromLatin1(name), {}};
    for (const char* c : columns)
        t.columns.push_back(QString::fromLatin1(c));
    return t;
}

const BackupTable* findTable(const std::vector<BackupTable>& tables, const QString& name)
{
    for (const auto& t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

void callGuard(const UserDataGuard& guard)
{
    if (guard)
        guard();
}

json readTable(sql::Database& db, const QString& name)
{
    json rows = json::array();
    for (const auto& row : db.query(QStringLiteral("SELECT * FROM %1").arg(sql::quoteIdentifier(name))))
        rows.push_back(UserDataBackupService::rowToJson(row));
    return rows;
}

bool tableHasRows(sql::Database& db, const QString& name)
{
    return db.queryOne(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(sql::quoteIdentifier(name))).has_value();
}

// ---- the document's shape -------------------------------------------------------------------

bool isTableContainer(const json& value)
{
    if (!value.is_object())
        return false;
    for (const auto& [key, rows] : value.items()) {
        if (!rows.is_array())
            return false;
        for (const auto& row : rows)
            if (!row.is_object())
                return false;
    }
    return true;
}

// Table name → rows, in document order, taking only what has the right shape.
using TableSet = std::vector<std::pair<QString, std::vector<const json*>>>;

TableSet readTableSet(const json* tables)
{
    TableSet out;
    if (!tables || !tables->is_object())
        return out;
    for (const auto& [key, rows] : tables->items()) {
        if (!rows.is_array())
            continue;
        std::vector<const json*> objects;
        for (const auto& row : rows)
            if (row.is_object())
                objects.push_back(&row);
        out.emplace_back(qstr(key), std::move(objects));
    }
    return out;
}

const std::vector<const json*>* rowsOf(const TableSet& set, const QString& name)
{
    for (const auto& [table, rows] : set)
        if (table == name)
            return &rows;
    return nullptr;
}

using jsonutil::member;

QString valueText(const json* value)
{
    if (!value)
        return QStringLiteral("null");
    if (value->is_string())
        return qstr(value->get<std::string>());
    return qstr(value->dump());
}

json decodeDocument(const QString& source)
{
    json doc;
    try {
        doc = jsonutil::parse(source);
    } catch (const json::exception& e) {
        throw BackupFormatError(QString::fromUtf8(e.what()));
    }
    if (!doc.is_object())
        throw BackupFormatError(QStringLiteral("Backup document must be a JSON object."));
    const json* kind = member(doc, "kind");
    if (!kind || !kind->is_string() || kind->get<std::string>() != UserDataBackupService::kKind)
        throw BackupFormatError(QStringLiteral("Unsupported user data backup kind."));
    const json* schema = member(doc, "schemaVersion");
    if (!schema || !schema->is_number_integer() || schema->get<int64_t>() != UserDataBackupService::kSchemaVersion)
        throw BackupFormatError(QStringLiteral("Unsupported user data backup schema: ") + valueText(schema));
    return doc;
}

std::optional<int64_t> appSchemaVersion(const json& doc)
{
    const json* app = member(doc, "app");
    const json* version = app ? member(*app, "userDatabaseSchemaVersion") : nullptr;
    if (version && version->is_number_integer())
        return version->get<int64_t>();
    return std::nullopt;
}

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
        if (v > static_cast<uint64_t>(INT64_MAX))
            return static_cast<double>(v);
        return static_cast<qlonglong>(v);
    }
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string:
        return qstr(value.get<std::string>());
    default:
        break;
    }
    throw BackupFormatError(QStringLiteral("Unsupported value in backup table %1, column %2").arg(table, column));
}

// The row reduced to the columns that the table keeps and that it has; a value that no column can
// hold is a format error before anything of its table is written.
json sanitizeRow(const json& row, const BackupTable& table)
{
    json out = json::object();
    for (const auto& column : table.columns) {
        auto it = row.find(utf8(column));
        if (it == row.end())
            continue;
        if (it->is_object() || it->is_array())
            throw BackupFormatError(
                QStringLiteral("Unsupported value in backup table %1, column %2").arg(table.name, column));
        out[utf8(column)] = *it;
    }
    return out;
}

std::optional<UtcTime> dateOf(const json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = qstr(value->get<std::string>());
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return UtcTime::parse(text);
}

bool incomingIsNewer(const json& incoming, const json& stored)
{
    const auto storedTime = dateOf(member(stored, "updated_at"));
    if (!storedTime)
        return true;
    const auto incomingTime = dateOf(member(incoming, "updated_at"));
    return incomingTime && *incomingTime > *storedTime;
}

json nullIfAbsent(const json* value) { return value ? *value : json(); }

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

int64_t maxInt(const json& a, const json& b, const char* column)
{
    return std::max(asInt(member(a, column)), asInt(member(b, column)));
}

double maxDouble(const json& incoming, const json& stored, const char* column)
{
    const double a = asDouble(member(incoming, column));
    const double b = asDouble(member(stored, column));
    if (std::isnan(a) || std::isnan(b))
        return b;
    return std::max(a, b);
}

// A column sent as null still counts: the merged counter is then written as a number.
bool hasEither(const json& a, const json& b, const char* column) { return a.contains(column) || b.contains(column); }

std::string canonical(const json& row) { return nlohmann::json(row).dump(); }

// ---- writing rows ---------------------------------------------------------------------------

// Column names come from the table maps only: a row has passed `sanitizeRow` before it gets here.
int writeRow(sql::Database& db, const BackupTable& table, const json& row, const char* verb,
             const QString& without = {})
{
    QStringList names;
    std::vector<sql::Value> values;
    for (const auto& column : table.columns) {
        if (column == without)
            continue;
        auto it = row.find(utf8(column));
        if (it == row.end())
            continue;
        names << sql::quoteIdentifier(column);
        values.push_back(toSqlValue(*it, table.name, column));
    }
    const QString target = sql::quoteIdentifier(table.name);
    if (names.isEmpty())
        return db.exec(QStringLiteral("%1 INTO %2 DEFAULT VALUES").arg(QString::fromLatin1(verb), target));
    return db.exec(QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                       .arg(QString::fromLatin1(verb), target, names.join(QLatin1Char(',')),
                            sql::placeholders(static_cast<qsizetype>(values.size()))),
                   values);
}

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
        const json* value = member(row, key);
        if (!value)
            return std::nullopt;
        where << QStringLiteral("%1 = ?").arg(sql::quoteIdentifier(QString::fromLatin1(key)));
        params.push_back(toSqlValue(*value, table.name, QString::fromLatin1(key)));
    }
    auto found = db.queryOne(QStringLiteral("SELECT * FROM %1 WHERE %2 LIMIT 1")
                                 .arg(sql::quoteIdentifier(table.name), where.join(QStringLiteral(" AND "))),
                             params);
    if (!found)
        return std::nullopt;
    return sanitizeRow(UserDataBackupService::rowToJson(*found), table);
}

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
        values.push_back(toSqlValue(stored->at("bookmark_id"), table.name, QStringLiteral("bookmark_id")));
        db.exec(QStringLiteral("UPDATE bookmarks SET %1 WHERE bookmark_id = ?").arg(sets.join(QLatin1Char(','))),
                values);
        return true;
    }
    const json* id = member(row, "bookmark_id");
    const bool idTaken = id
                         && db.queryOne(QStringLiteral("SELECT 1 FROM bookmarks WHERE bookmark_id = ?"),
                                        {toSqlValue(*id, table.name, QStringLiteral("bookmark_id"))});
    writeRow(db, table, row, "INSERT", (id && !idTaken) ? QString() : QStringLiteral("bookmark_id"));
    return true;
}

bool isCompleted(const json& row)
{
    const json* status = member(row, "status");
    return status && status->is_string() && status->get<std::string>() == "completed";
}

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
    if (db.queryOne(QStringLiteral("SELECT 1 FROM game_scores WHERE %1 LIMIT 1").arg(where.join(QStringLiteral(" AND "))),
                    params))
        return false;
    writeRow(db, table, row, "INSERT", QStringLiteral("score_id"));
    return true;
}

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
    json merged = row;
    merged[firstColumn] = earliestDateText(member(row, firstColumn), member(*stored, firstColumn));
    merged["updated_at"] = latestDateText(member(row, "updated_at"), member(*stored, "updated_at"));
    insertOrReplace(db, table, merged);
    return true;
}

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
    merged["last_session_id"] = nullIfAbsent(member(incomingIsNewer(row, *stored) ? row : *stored, "last_session_id"));
    merged["updated_at"] = latestDateText(member(row, "updated_at"), member(*stored, "updated_at"));
    insertOrReplace(db, table, merged);
    return true;
}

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

json mergeVocabCounters(const json& incoming, const json& stored)
{
    const bool newer = incomingIsNewer(incoming, stored);
    const json& newest = newer ? incoming : stored;
    json merged = newest;
    for (const char* column : {"seen_count", "exposure_count", "correct_count", "miss_count", "best_streak"})
        if (hasEither(incoming, stored, column))
            merged[column] = maxInt(incoming, stored, column);
    for (const char* column : {"current_streak", "confidence", "mastered"}) {
        if (const json* value = member(newest, column))
            merged[column] = *value;
    }
    merged["last_seen_at"] = latestDateText(member(incoming, "last_seen_at"), member(stored, "last_seen_at"));
    merged["updated_at"] = latestDateText(member(incoming, "updated_at"), member(stored, "updated_at"));
    return merged;
}

bool differs(const json& merged, const json& stored) { return canonical(merged) != canonical(stored); }

bool mergeVocabItemMastery(sql::Database& db, const BackupTable& table, const json& row)
{
    const auto stored = storedRow(db, table, row, {"strongs_key", "skill", "prompt_mode"});
    if (!stored) {
        insertOrReplace(db, table, row);
        return true;
    }
    const json merged = sanitizeRow(mergeVocabCounters(row, *stored), table);
    if (!differs(merged, *stored))
        return false;
    insertOrReplace(db, table, merged);
    return true;
}

bool mergeVocabDeckItemProgress(sql::Database& db, const BackupTable& table, json row)
{
    const json* skill = member(row, "skill");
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
    merged["status"] = nullIfAbsent(member(incomingIsNewer(row, *stored) ? row : *stored, "status"));
    merged["due_at"] = latestDateText(member(row, "due_at"), member(*stored, "due_at"));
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
    if (!path || !path->is_string() || !isInsideResourcesRoot(qstr(path->get<std::string>())))
        return false;
    return replaceIfNewer(db, table, row, "resource_id");
}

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

const BackupTable& playResultOperations()
{
    static const BackupTable t = table("play_result_operations", {"operation_id", "fingerprint", "payload"});
    return t;
}

const BackupTable& nativeTable(const QString& name)
{
    if (name == playResultOperations().name)
        return playResultOperations();
    return *findTable(UserDataBackupService::backupTableColumns(), name);
}

int rowCount(const TableSet& set)
{
    int n = 0;
    for (const auto& [name, rows] : set)
        n += static_cast<int>(rows.size());
    return n;
}

QString digestOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// ---- maps -----------------------------------------------------------------------------------

const std::vector<BackupTable>& UserDataBackupService::backupTableColumns()
{
    static const std::vector<BackupTable> tables = [] {
        std::vector<BackupTable> t;
        t.push_back(table("word_notes", {"word_id", "corpus_id", "book_id", "chapter", "verse", "word_num", "note",
                                         "updated_at"}));
        t.push_back(table("bookmarks", {"bookmark_id", "book_id", "chapter", "verse", "label", "note", "created_at",
                                        "updated_at"}));
        t.push_back(table("lesson_progress",
                          {"lesson_id", "course_id", "status", "started_at", "completed_at", "updated_at"}));
        t.push_back(table("game_scores", {"score_id", "game_id", "score", "correct_count", "total_count",
                                          "elapsed_seconds", "played_at"}));
        t.push_back(table("abagada_card_progress",
                          {"card_id", "band", "exposure_count", "correct_count", "miss_count",
                           "no_transliteration_correct_count", "audio_to_original_correct_count", "confidence",
                           "review_due", "correct_streak", "mastered", "last_practiced_at", "updated_at"}));
        t.push_back(table("achievements", {"achievement_id", "title", "description", "unlocked_at", "updated_at"}));
        t.push_back(table("language_skills", {"language", "skill", "score", "confidence", "sample_count",
                                              "last_session_id", "updated_at"}));
        t.push_back(table("context_progress",
                          {"profile_id", "xp_total", "level", "current_streak", "best_streak", "explored_map_elements",
                           "explored_timeline_events", "completed_context_games", "approved_suggestions",
                           "approved_resources", "updated_at"}));
        t.push_back(table("context_achievements", {"achievement_id", "type", "title", "description", "earned_at",
                                                   "metadata_json", "updated_at"}));
        t.push_back(table("resource_versions",
                          {"resource_id", "resource_type", "version", "checksum", "local_path", "updated_at"}));
        t.push_back(table("user_suggestions",
                          {"id", "remote_id", "type", "status", "target_app_link", "source_app_link",
                           "proposed_app_link", "payload_json", "user_note", "original_target_app_link",
                           "original_source_app_link", "original_proposed_app_link", "original_payload_json",
                           "original_user_note", "admin_edit_note", "edited_by_admin_id", "edited_at", "created_at",
                           "updated_at", "submitted_at", "reviewed_at", "reviewer_id", "review_note", "sync_state"}));
        t.push_back(table("map_edit_revisions",
                          {"revision_id", "suggestion_id", "target_app_link", "entity_kind", "patch_json",
                           "revert_payload_json", "is_revert_safe", "applied_by_user_id", "applied_at", "review_note",
                           "status"}));
        t.push_back(table("forum_topic_current_draft", {"draft_id", "category_id", "title", "body", "topic_type",
                                                        "link_targets", "source_app_link", "updated_at", "saved_at"}));
        t.push_back(table("forum_topic_saved_drafts", {"draft_id", "category_id", "title", "body", "topic_type",
                                                       "link_targets", "source_app_link", "updated_at", "saved_at"}));
        t.push_back(table("vocab_decks", {"deck_id", "owner_user_id", "name", "description", "language",
                                          "default_form_source", "study_order_mode", "visibility", "share_slug",
                                          "source_deck_id", "created_at", "updated_at", "deleted_at"}));
        t.push_back(table("vocab_deck_items", {"item_id", "deck_id", "strongs_key", "lemma", "gloss", "morphology",
                                               "transliteration", "sample_word_id", "sample_reference", "notes",
                                               "sort_order", "added_from", "created_at", "updated_at", "deleted_at"}));
        t.push_back(table("vocab_item_mastery",
                          {"mastery_id", "strongs_key", "language", "skill", "prompt_mode", "seen_count",
                           "correct_count", "miss_count", "current_streak", "best_streak", "confidence", "mastered",
                           "last_seen_at", "updated_at"}));
        t.push_back(table("vocab_deck_item_progress",
                          {"skill", "qualifying_successes", "progress_id", "deck_id", "strongs_key", "prompt_mode",
                           "status", "exposure_count", "correct_count", "miss_count", "current_streak", "best_streak",
                           "confidence", "mastered", "due_at", "last_seen_at", "updated_at"}));
        return t;
    }();
    return tables;
}

const std::vector<BackupTable>& UserDataBackupService::scoringBackupTableColumns()
{
    static const std::vector<BackupTable> tables = {
        table("grading_schedule_versions", {"schedule_id", "payload", "checksum"}),
        table("scoring_attempts",
              {"attempt_id", "question_id", "session_id", "payload", "source_payload", "created_at", "evaluated"}),
        table("scoring_outbox", {"attempt_id", "status", "created_at"}),
        table("scoring_receipts", {"attempt_id", "status", "created_at"}),
        table("mastery_state_v2", {"unit_id", "language", "field", "payload"}),
        table("scoring_checkpoints", {"checkpoint_id", "payload"}),
    };
    return tables;
}

const std::vector<QString>& UserDataBackupService::nativeResultTables()
{
    static const std::vector<QString> tables = {QStringLiteral("game_scores"), QStringLiteral("language_skills"),
                                                QStringLiteral("context_progress"),
                                                QStringLiteral("play_result_operations")};
    return tables;
}

const std::vector<QString>& UserDataBackupService::exportablePreferenceKeys()
{
    static const std::vector<QString> keys = {QStringLiteral("studyScope.active"), QStringLiteral("studyScope.saved"),
                                              QStringLiteral("play.favoriteGameIds"),
                                              QStringLiteral("vevadiv.savedSelection.v1")};
    return keys;
}

const std::vector<QString>& UserDataBackupService::exportablePreferencePrefixes()
{
    static const std::vector<QString> prefixes = {QStringLiteral("display."), QStringLiteral("zyv.zuzedude.")};
    return prefixes;
}

bool UserDataBackupService::isExportablePreference(const QString& key)
{
    const auto& keys = exportablePreferenceKeys();
    if (std::find(keys.begin(), keys.end(), key) != keys.end())
        return true;
    for (const auto& prefix : exportablePreferencePrefixes())
        if (key.startsWith(prefix))
            return true;
    return false;
}

json UserDataBackupService::rowToJson(const sql::Row& row)
{
    json out = json::object();
    const auto& names = row.columns();
    for (int i = 0; i < row.size(); ++i) {
        const sql::Value& v = row.at(i);
        json value;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            value = static_cast<int64_t>(v.toLongLong());
            break;
        case QMetaType::Double:
            value = v.toDouble();
            break;
        case QMetaType::QString:
            value = utf8(v.toString());
            break;
        case QMetaType::QByteArray:
            value = std::string(v.toByteArray().constData(), static_cast<size_t>(v.toByteArray().size()));
            break;
        default:
            break;   // NULL
        }
        out[utf8(names[static_cast<size_t>(i)])] = std::move(value);
    }
    return out;
}

std::vector<std::string> UserDataBackupService::canonicalRows(const json& rows)
{
    std::vector<std::string> out;
    if (rows.is_array()) {
        out.reserve(rows.size());
        for (const auto& row : rows)
            out.push_back(canonical(row));
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool setPreferenceByKind(Preferences& preferences, const QString& key, const json& value)
{
    try {
        switch (value.type()) {
        case json::value_t::boolean:
            preferences.setBool(key, value.get<bool>());
            return true;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            preferences.setInt(key, value.get<int64_t>());
            return true;
        case json::value_t::number_float:
            preferences.setDouble(key, value.get<double>());
            return true;
        case json::value_t::string:
            preferences.setString(key, qstr(value.get<std::string>()));
            return true;
        case json::value_t::array: {
            QStringList list;
            for (const auto& item : value) {
                if (!item.is_string())
                    return false;
                list << qstr(item.get<std::string>());
            }
            preferences.setStringList(key, list);
            return true;
        }
        default:
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

// ---- service --------------------------------------------------------------------------------

UserDataBackupService::UserDataBackupService(UserDatabase& database, int importBatchSize, PreferencesSource preferences)
    : m_database(database), m_batchSize(std::max(1, importBatchSize)), m_preferences(std::move(preferences))
{
}

Preferences& UserDataBackupService::preferences() { return m_preferences ? m_preferences() : Preferences::shared(); }

QString UserDataBackupService::exportToJsonString(bool includeScoring)
{
    sql::Database& db = m_database.database();
    Preferences& prefs = preferences();
    json doc = json::object();
    db.transaction([&] {
        json tables = json::object();
        for (const auto& t : backupTableColumns())
            tables[utf8(t.name)] = readTable(db, t.name);
        json operations = includeScoring ? readTable(db, playResultOperations().name) : json::array();
        doc["kind"] = kKind;
        doc["schemaVersion"] = kSchemaVersion;
        doc["exportedAt"] = utf8(UtcTime::now().toIso());
        doc["app"] = json{{"userDatabaseSchemaVersion", kUserDatabaseSchemaVersion}};
        doc["tables"] = std::move(tables);
        json exported = json::object();
        for (const auto& key : prefs.keys()) {
            if (!isExportablePreference(key))
                continue;
            if (auto value = prefs.getRaw(key))
                exported[utf8(key)] = *value;
        }
        doc["preferences"] = std::move(exported);
        if (includeScoring) {
            if (!operations.empty()) {
                json native = json::object();
                for (const auto& name : nativeResultTables())
                    native[utf8(name)] = readTable(db, name);
                doc["nativeResultCommits"] = json{{"schemaVersion", 1}, {"tables", std::move(native)}};
            }
            json scoring = json::object();
            for (const auto& t : scoringBackupTableColumns())
                scoring[utf8(t.name)] = readTable(db, t.name);
            doc["scoringV2"] = json{{"schemaVersion", 1}, {"tables", std::move(scoring)}};
        }
    });
    return QString::fromUtf8(jsonutil::pretty(doc));
}

QString UserDataBackupService::exportToPath(const QString& path)
{
    return writeUserDataBackupFile(exportToJsonString(true), path);
}

UserDataBackupImportResult UserDataBackupService::importCore(const QString& source, bool importScoring,
                                                             bool overwritePreferences, const ImportOptions& options)
{
    const UserDataGuard& requireCurrent = options.requireCurrent;
    callGuard(requireCurrent);
    const json doc = decodeDocument(source);
    const bool snapshotMode = options.transaction != nullptr;
    if (snapshotMode) {
        const json* tables = member(doc, "tables");
        if (!tables || !isTableContainer(*tables))
            throw BackupFormatError(QStringLiteral("Malformed account snapshot tables"));
        for (const char* section : {"nativeResultCommits", "scoringV2"}) {
            const json* s = member(doc, section);
            if (s && s->is_object()) {
                const json* inner = member(*s, "tables");
                if (!inner || !isTableContainer(*inner))
                    throw BackupFormatError(QStringLiteral("Malformed account snapshot tables"));
            }
        }
        const json* prefs = member(doc, "preferences");
        if (!prefs || !prefs->is_object())
            throw BackupFormatError(QStringLiteral("Malformed account snapshot preferences"));
        if (const auto version = appSchemaVersion(doc); version && *version > kUserDatabaseSchemaVersion)
            throw BackupStateError(QStringLiteral("Account snapshot requires a newer database"));
    }

    UserDataBackupImportResult result;
    sql::Database& db = options.transaction ? *options.transaction : m_database.database();
    auto inTransaction = [&](const std::function<void()>& step) {
        callGuard(requireCurrent);
        if (options.transaction)
            step();
        else
            db.transaction(step);
        callGuard(requireCurrent);
    };

    std::set<QString> leftOut;
    // Native results: taken whole only onto a device without any, since they carry their own ids.
    // A section sent as null is present, and refused as a namespace of the wrong shape.
    if (importScoring && doc.contains("nativeResultCommits")) {
        const json& section = doc.at("nativeResultCommits");
        const json* version = member(section, "schemaVersion");
        if (!section.is_object() || !version || !version->is_number_integer() || version->get<int64_t>() != 1)
            throw BackupFormatError(QStringLiteral("Unsupported native result backup namespace"));
        const TableSet set = readTableSet(member(section, "tables"));
        for (const auto& name : nativeResultTables())
            if (!rowsOf(set, name))
                throw BackupFormatError(QStringLiteral("Incomplete native result backup namespace"));
        std::vector<std::pair<const BackupTable*, json>> queued;
        for (const auto& name : nativeResultTables()) {
            const BackupTable& t = nativeTable(name);
            for (const json* row : *rowsOf(set, name))
                queued.emplace_back(&t, sanitizeRow(*row, t));
        }
        inTransaction([&] {
            bool localRows = false;
            for (const auto& name : nativeResultTables())
                localRows = localRows || tableHasRows(db, name);
            if (localRows) {
                result.skippedRows += rowCount(set);
                result.droppedSections.emplace_back(QStringLiteral("nativeResultCommits"), rowCount(set));
                return;
            }
            for (const auto& [t, row] : queued) {
                writeRow(db, *t, row, "INSERT");
                ++result.importedRows;
            }
        });
        for (const auto& name : nativeResultTables())
            leftOut.insert(name);
    }

    if (importScoring && doc.contains("scoringV2")) {
        const json& section = doc.at("scoringV2");
        const json* version = member(section, "schemaVersion");
        if (!section.is_object() || !version || !version->is_number_integer() || version->get<int64_t>() != 1)
            throw BackupFormatError(QStringLiteral("Unsupported scoring backup namespace"));
        const TableSet set = readTableSet(member(section, "tables"));
        for (const auto& t : scoringBackupTableColumns())
            if (!rowsOf(set, t.name))
                throw BackupFormatError(QStringLiteral("Incomplete scoring backup namespace"));
        std::vector<std::pair<const BackupTable*, json>> queued;
        for (const auto& t : scoringBackupTableColumns())
            for (const json* row : *rowsOf(set, t.name))
                queued.emplace_back(&t, sanitizeRow(*row, t));
        inTransaction([&] {
            bool localRows = false;
            for (const auto& t : scoringBackupTableColumns())
                if (t.name != QLatin1String("grading_schedule_versions"))
                    localRows = localRows || tableHasRows(db, t.name);
            if (localRows) {
                int carried = 0;
                for (const auto& t : scoringBackupTableColumns())
                    carried += static_cast<int>(rowsOf(set, t.name)->size());
                result.droppedSections.emplace_back(QStringLiteral("scoringV2"), carried);
                return;
            }
            for (const auto& [t, row] : queued)
                writeRow(db, *t, row, "INSERT OR IGNORE");
        });
    }

    // Main tables: every row is checked before the first batch is written.
    struct Queued {
        const BackupTable* table;
        json row;
    };
    std::vector<Queued> queue;
    for (const auto& [name, rows] : readTableSet(member(doc, "tables"))) {
        if (leftOut.count(name))
            continue;
        const BackupTable* t = findTable(backupTableColumns(), name);
        if (!t) {
            ++result.skippedRows;
            continue;
        }
        for (const json* row : rows) {
            json reduced = sanitizeRow(*row, *t);
            if (reduced.empty())
                ++result.skippedRows;
            else
                queue.push_back({t, std::move(reduced)});
        }
    }
    for (size_t start = 0; start < queue.size(); start += static_cast<size_t>(m_batchSize)) {
        const size_t end = std::min(queue.size(), start + static_cast<size_t>(m_batchSize));
        UserDataBackupImportResult batch;
        inTransaction([&] {
            batch = {};
            for (size_t i = start; i < end; ++i) {
                if (mergeRow(db, *queue[i].table, queue[i].row))
                    ++batch.importedRows;
                else
                    ++batch.skippedRows;
            }
        });
        result.importedRows += batch.importedRows;
        result.skippedRows += batch.skippedRows;
    }

    // Preferences.
    Preferences& prefs = preferences();
    callGuard(requireCurrent);
    const json* entries = member(doc, "preferences");
    if (entries && entries->is_object()) {
        for (const auto& [rawKey, value] : entries->items()) {
            const QString key = qstr(rawKey);
            if (!isExportablePreference(key)) {
                ++result.skippedPreferences;
                continue;
            }
            if (!overwritePreferences && key != QLatin1String(kFavoritesKey) && prefs.contains(key)) {
                ++result.skippedPreferences;
                continue;
            }
            if (options.beforePreferenceWrite)
                options.beforePreferenceWrite(prefs, key);
            const bool written = setPreferenceByKind(prefs, key, value);
            callGuard(requireCurrent);
            if (written)
                ++result.importedPreferences;
            else if (snapshotMode)
                throw BackupStateError(QStringLiteral("Account snapshot preference restore failed"));
            else
                ++result.skippedPreferences;
        }
    }
    return result;
}

UserDataBackupImportResult UserDataBackupService::importFromJsonString(const QString& source,
                                                                       bool overwritePreferences)
{
    return m_database.mutateUserScopedStorage(
        [&] { return importCore(source, true, overwritePreferences, ImportOptions{}); });
}

UserDataBackupImportResult UserDataBackupService::importForCurrentOwner(const QString& source,
                                                                        UserDataGuard requireCurrent)
{
    return m_database.mutateUserScopedStorage([&] {
        callGuard(requireCurrent);
        Preferences& prefs = preferences();
        callGuard(requireCurrent);
        std::vector<std::pair<QString, std::optional<json>>> prior;
        std::set<QString> recorded;
        UserDataBackupImportResult result;
        try {
            sql::Database& db = m_database.database();
            db.transaction([&] {
                callGuard(requireCurrent);
                ImportOptions options;
                options.transaction = &db;
                options.requireCurrent = requireCurrent;
                options.beforePreferenceWrite = [&](Preferences& store, const QString& key) {
                    if (recorded.insert(key).second)
                        prior.emplace_back(key, store.getRaw(key));
                };
                result = importCore(source, false, false, options);
                callGuard(requireCurrent);
            });
        } catch (const std::exception& error) {
            const std::exception_ptr cause = std::current_exception();
            for (const auto& [key, value] : prior) {
                bool ok = true;
                if (value) {
                    ok = setPreferenceByKind(prefs, key, *value);
                } else {
                    try {
                        prefs.remove(key);
                    } catch (const std::exception&) {
                        ok = false;
                    }
                }
                if (!ok)
                    throw BackupStateError(QStringLiteral("Remote import preference rollback failed"));
            }
            callGuard(requireCurrent);
            throw UserDataBackupImportRolledBack(errorText(error), cause);
        }
        return result;
    });
}

UserDataBackupImportResult UserDataBackupService::restoreOwnerSnapshot(const QString& snapshot,
                                                                       UserDataGuard requireCurrent)
{
    return m_database.mutateUserScopedStorage([&] {
        callGuard(requireCurrent);
        sql::Database& db = m_database.database();
        const QString digest = digestOf(snapshot);
        UserDataBackupImportResult result;
        db.transaction([&] {
            callGuard(requireCurrent);
            if (!m_database.hasUserScopedData(&db)) {
                ImportOptions options;
                options.transaction = &db;
                options.requireCurrent = requireCurrent;
                result = importCore(snapshot, true, false, options);
                db.exec(QStringLiteral("INSERT OR REPLACE INTO scoring_checkpoints (checkpoint_id, payload) VALUES (?, ?)"),
                        {QString::fromLatin1(kRestoreMarkId), digest});
                callGuard(requireCurrent);
                return;
            }
            const auto marks = db.query(QStringLiteral("SELECT payload FROM scoring_checkpoints WHERE checkpoint_id = ?"),
                                        {QString::fromLatin1(kRestoreMarkId)});
            if (marks.size() == 1 && marks.front().text(QStringLiteral("payload")) == digest) {
                // Restored before: only the favourites, which live outside the database, are put right.
                const json doc = decodeDocument(snapshot);
                const json* prefs = member(doc, "preferences");
                // Favourites sent as null are a value that cannot be written, not an absent list.
                const json* favorites = prefs && prefs->contains(kFavoritesKey) ? &prefs->at(kFavoritesKey) : nullptr;
                Preferences& store = preferences();
                callGuard(requireCurrent);
                bool ok = true;
                if (favorites) {
                    ok = setPreferenceByKind(store, QString::fromLatin1(kFavoritesKey), *favorites);
                } else {
                    try {
                        store.remove(QString::fromLatin1(kFavoritesKey));
                    } catch (const std::exception&) {
                        ok = false;
                    }
                }
                callGuard(requireCurrent);
                if (!ok)
                    throw BackupStateError(QStringLiteral("Account snapshot preference retry failed"));
                callGuard(requireCurrent);
                return;
            }
            if (!matchesOwnerSnapshot(db, snapshot))
                throw BackupStateError(QStringLiteral("Account snapshot requires an empty native namespace"));
            callGuard(requireCurrent);
        });
        return result;
    });
}

bool UserDataBackupService::matchesOwnerSnapshot(sql::Database& transaction, const QString& snapshot)
{
    json doc;
    try {
        doc = decodeDocument(snapshot);
    } catch (const BackupFormatError&) {
        return false;
    }
    const json* prefs = member(doc, "preferences");
    const json* tables = member(doc, "tables");
    if (!prefs || !prefs->is_object() || !tables || !isTableContainer(*tables))
        return false;
    if (const auto version = appSchemaVersion(doc); version && *version > kUserDatabaseSchemaVersion)
        return false;
    const TableSet main = readTableSet(tables);
    if (main.size() != backupTableColumns().size())
        return false;
    for (const auto& t : backupTableColumns())
        if (!rowsOf(main, t.name))
            return false;

    TableSet sections[2];
    const char* names[2] = {"nativeResultCommits", "scoringV2"};
    for (int i = 0; i < 2; ++i) {
        const json* s = member(doc, names[i]);
        if (!s)
            continue;
        const json* version = member(*s, "schemaVersion");
        const json* inner = member(*s, "tables");
        if (!s->is_object() || !version || !version->is_number_integer() || version->get<int64_t>() != 1 || !inner
            || !isTableContainer(*inner))
            return false;
        sections[i] = readTableSet(inner);
    }

    auto sameRows = [&](const TableSet& set, const QString& name) {
        json local = readTable(transaction, name);
        json incoming = json::array();
        if (const auto* rows = rowsOf(set, name))
            for (const json* row : *rows)
                incoming.push_back(*row);
        return canonicalRows(local) == canonicalRows(incoming);
    };
    for (const auto& t : backupTableColumns())
        if (!sameRows(main, t.name))
            return false;
    for (const auto& name : nativeResultTables())
        if (!sameRows(sections[0], name))
            return false;
    for (const auto& t : scoringBackupTableColumns())
        if (!sameRows(sections[1], t.name))
            return false;
    return true;
}

} // namespace zyv
