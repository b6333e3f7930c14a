/*
 * Supplies what user data backups are built from: the maps of tables, columns and preference keys
 * that take part, the check of a document's head, and helpers that read rows from the database or
 * from JSON. decodeDocument() parses the text and refuses a wrong kind or schema; readTableSet()
 * turns an object of tables into lists of row pointers, which rowsOf() and rowCount() work on.
 * Those pointers lead into the parsed document, so it must stay alive and unchanged while a
 * TableSet is in use. The maps are static locals, built at first use, and references to them stay
 * valid afterwards.
 */
#include "core/user_data/user_data_backup_document.h"

#include "platform/sqlite/database.h"

#include <algorithm>

namespace zyv {

namespace backupdocument {

namespace {

using jsonutil::member;

// Shows a value in an error message. An absent member reads as null, just like a JSON null; a
// string appears without its JSON quotes, so the text "7" and the number 7 look the same.
QString valueText(const json* value)
{
    if (!value)
        return QStringLiteral("null");
    if (value->is_string())
        return quoteForMessage(qstr(value->get<std::string>()));
    return quoteForMessage(qstr(value->dump()));
}

// The reader's message ends with the text it last read, which may be a whole long string.
QString parseErrorText(const char* what)
{
    const QString text = QString::fromUtf8(what);
    const QString marker = QStringLiteral("last read: ");
    // The first match is taken, so a marker that occurs again inside the text last read does not
    // move the cut.
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return quoteForMessage(text);
    // The part up to the marker says where and why parsing stopped and stays whole; only the tail
    // is shortened.
    return text.left(at + marker.size()) + quoteForMessage(text.mid(at + marker.size()));
}

} // namespace

// Adds no quotation marks; it only limits the length. 200 UTF-16 units pass unchanged, while 201
// become the first 200 and an ellipsis.
QString quoteForMessage(const QString& text)
{
    constexpr qsizetype kQuoted = 200;
    if (text.size() <= kQuoted)
        return text;
    qsizetype cut = kQuoted;
    // A character outside the basic plane takes two units. If the 200th unit is the first half of
    // such a pair, the cut moves back to 199 so that no half character is left.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Built with an explicit size, so a zero character inside the text does not end the string
    // early.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Passes the size for the same reason as utf8(). Bytes that are not valid UTF-8 become replacement
// characters, so such text does not come back unchanged.
QString qstr(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Keeps the columns in the order given. Names are read as Latin-1, which is enough for the plain
// ASCII names used here.
BackupTable table(const char* name, std::initializer_list<const char*> columns)
{
    BackupTable t{QString::fromLatin1(name), {}};
    for (const char* c : columns)
        t.columns.push_back(QString::fromLatin1(c));
    return t;
}

// Compares names exactly, including case. The result points into the vector passed in, so never
// call it with a temporary one; null means that the name is not listed.
const BackupTable* findTable(const std::vector<BackupTable>& tables, const QString& name)
{
    for (const auto& t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Kept out of backupTableColumns(), so code that walks that map does not meet this table;
// nativeTable() brings the two together.
const BackupTable& playResultOperations()
{
    static const BackupTable t = table("play_result_operations", {"operation_id", "fingerprint", "payload"});
    return t;
}

// The name must be play_result_operations or a table of backupTableColumns(), because the result
// of findTable() is used without a null check. The scoring tables are not covered.
const BackupTable& nativeTable(const QString& name)
{
    if (name == playResultOperations().name)
        return playResultOperations();
    return *findTable(UserDataBackupService::backupTableColumns(), name);
}

// An empty guard means that there is nothing to check; calling it directly would throw.
void callGuard(const UserDataGuard& guard)
{
    if (guard)
        guard();
}

// Reads all columns that the table has, whether or not the maps list them.
json readTable(sql::Database& db, const QString& name)
{
    // Starts as an array, so an empty table gives [] and not null.
    json rows = json::array();
    // A table name cannot be bound as a parameter, so it is quoted into the statement.
    for (const auto& row : db.query(QStringLiteral("SELECT * FROM %1").arg(sql::quoteIdentifier(name))))
        rows.push_back(UserDataBackupService::rowToJson(row));
    return rows;
}

bool tableHasRows(sql::Database& db, const QString& name)
{
    // Stops at the first row, which is cheaper than counting a long table.
    return db.queryOne(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(sql::quoteIdentifier(name))).has_value();
}

// Strict test of the shape: an object whose members are all arrays of objects. {} and
// {"bookmarks": []} pass, while {"bookmarks": [1]} fails as a whole. Table names are not looked
// at.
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

// Lenient where isTableContainer() is strict: members that are not arrays and rows that are not
// objects are dropped without an error. Null or a value that is not an object gives an empty set.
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
        // Added even when no row was usable, so the table still counts as present.
        out.emplace_back(qstr(key), std::move(objects));
    }
    return out;
}

// Null means that the document does not have the table; a table without rows gives a pointer to an
// empty list. Callers can tell the two apart.
const std::vector<const json*>* rowsOf(const TableSet& set, const QString& name)
{
    for (const auto& [table, rows] : set)
        if (table == name)
            return &rows;
    return nullptr;
}

int rowCount(const TableSet& set)
{
    int n = 0;
    for (const auto& [name, rows] : set)
        n += static_cast<int>(rows.size());
    return n;
}

// Checks from the outside in: readable JSON, an object, the right kind, then the schema version.
// Only the head is judged here, not the tables or their rows.
json decodeDocument(const QString& source)
{
    json doc;
    try {
        doc = jsonutil::parse(source);
    } catch (const json::exception& e) {
        // Turned into the error type of the checks below, so a caller handles one type for text
        // that does not parse and for a document that does not fit.
        throw BackupFormatError(parseErrorText(e.what()));
    }
    if (!doc.is_object())
        throw BackupFormatError(QStringLiteral("Backup document must be a JSON object."));
    const json* kind = member(doc, "kind");
    // The type is tested before get(), which would otherwise throw the JSON library's own error
    // for a kind that is not text.
    if (!kind || !kind->is_string() || kind->get<std::string>() != UserDataBackupService::kKind)
        throw BackupFormatError(QStringLiteral("Unsupported user data backup kind."));
    const json* schema = member(doc, "schemaVersion");
    // Only the exact version passes, so older and newer documents are both refused. The value must
    // be a JSON integer: one written as text or with a decimal point is refused even if it equals
    // the number.
    if (!schema || !schema->is_number_integer() || schema->get<int64_t>() != UserDataBackupService::kSchemaVersion)
        throw BackupFormatError(QStringLiteral("Unsupported user data backup schema: ") + valueText(schema));
    return doc;
}

// This is the version of the user database noted in the document, not the schemaVersion that
// decodeDocument() checks. A missing or non-integer value gives nullopt and no error.
std::optional<int64_t> appSchemaVersion(const json& doc)
{
    const json* app = member(doc, "app");
    const json* version = app ? member(*app, "userDatabaseSchemaVersion") : nullptr;
    if (version && version->is_number_integer())
        return version->get<int64_t>();
    return std::nullopt;
}

// Gives rows with equal content equal text, because nlohmann::json keeps object keys sorted:
// {"b":1,"a":2} becomes {"a":2,"b":1}. Number types still matter, since 1 and 1.0 are written
// differently.
std::string canonical(const json& row) { return nlohmann::json(row).dump(); }

} // namespace backupdocument

using namespace backupdocument;

// ---- maps -----------------------------------------------------------------------------------

const std::vector<BackupTable>& UserDataBackupService::backupTableColumns()
{
    // These lists are written by hand, so a table or column added to the database does not appear
    // here by itself.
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
        // Includes resource_type, which resourceVersionFromRow() does not return; a copy made
        // through LocalResourceVersion alone would lose it.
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
        // Has the same columns as the saved drafts below; a column added to one usually concerns
        // both entries.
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
    // A map of its own: findTable() sees these tables only when given this list and not
    // backupTableColumns().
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
    // The first three are also in backupTableColumns(), the last is not. Each name added here must
    // be one that nativeTable() can resolve.
    static const std::vector<QString> tables = {QStringLiteral("game_scores"), QStringLiteral("language_skills"),
                                                QStringLiteral("context_progress"),
                                                QStringLiteral("play_result_operations")};
    return tables;
}

const std::vector<QString>& UserDataBackupService::exportablePreferenceKeys()
{
    // Whole keys, compared exactly: "studyScope.active" matches, "studyScope.activeOld" does not.
    static const std::vector<QString> keys = {QStringLiteral("studyScope.active"), QStringLiteral("studyScope.saved"),
                                              QStringLiteral("play.favoriteGameIds"),
                                              QStringLiteral("vevadiv.savedSelection.v1")};
    return keys;
}

const std::vector<QString>& UserDataBackupService::exportablePreferencePrefixes()
{
    // The closing dot is part of the match: "display.size" is covered, "displaySize" is not.
    static const std::vector<QString> prefixes = {QStringLiteral("display."), QStringLiteral("zyv.zuzedude.")};
    return prefixes;
}

// An allow list: a key is refused unless it equals a listed key or starts with a listed prefix.
// Case counts in both tests, so a new preference stays out until its key or prefix is added.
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

} // namespace zyv
