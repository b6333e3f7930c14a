/*
 * Judges incoming backup rows before they are stored, first against the column kinds that SQLite
 * reports and then, where a table has one, through the reader registered for it. `RowChecker`
 * loads a table's columns on first use and keeps them, converts values in the caller's row, and
 * hands the reader a copy completed with column defaults. The registry of readers is shared by the
 * whole process and guarded by a mutex, and other layers can add to it. Refusals come back as
 * text, which `countInvalid` groups by table and reason.
 */
#include "core/user_data/user_data_backup_rows.h"

#include "core/forum/forum_topic_draft_store.h"
#include "core/progression/play_result_commit.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "core/suggestions/user_suggestion.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_data_backup_document.h"
#include "core/user_data/user_records.h"
#include "core/user_data/vocab_deck_records.h"
#include "platform/records/row_fields.h"
#include "platform/sqlite/database.h"

#include <cmath>
#include <functional>
#include <mutex>

namespace zyv::backuprows {

using namespace backupdocument;

namespace {

using Reader = std::function<void(const sql::Row&)>;

// A word note as the reader takes it: the word's place as integers and the text.
void readWordNote(const sql::Row& row)
{
    // A reader returns nothing, so it can refuse a row only by throwing, which `refusal` turns
    // into a reason.
    for (const char* column : {"word_id", "corpus_id", "book_id", "chapter", "verse", "word_num"})
        rowfields::requireInteger(row, column);
    rowfields::requireText(row, "note");
}

// A saved result's operation, read as recovery reads it.
void readPlayResultOperation(const sql::Row& row)
{
    (void)playresultrows::read(rowfields::requireText(row, "operation_id"), rowfields::requireText(row, "fingerprint"),
                               rowfields::requireText(row, "payload"));
}

// Builds the record and drops it: what counts is whether `fromMap` throws. A record type needs a
// static `fromMap` that accepts a row to be listed below.
template <typename Record>
void readAs(const sql::Row& row)
{
    (void)Record::fromMap(row);
}

// The tables whose rows the app reads through a record: an incoming row must pass the same read.
// The others (cards, the other scoring tables) are held to their columns' kinds. Higher layers add
// the readers of their own tables (addTableReader).
std::map<QString, Reader>& readers()
{
    static std::map<QString, Reader> readers = {
        {QStringLiteral("word_notes"), readWordNote},
        {QStringLiteral("bookmarks"), readAs<UserBookmark>},
        {QStringLiteral("lesson_progress"), readAs<UserLessonProgress>},
        {QStringLiteral("game_scores"), readAs<UserGameScore>},
        {QStringLiteral("achievements"), readAs<UserAchievement>},
        {QStringLiteral("language_skills"), readAs<UserLanguageSkill>},
        {QStringLiteral("context_progress"), readAs<UserContextProgress>},
        {QStringLiteral("context_achievements"), readAs<UserContextAchievement>},
        {QStringLiteral("resource_versions"), [](const sql::Row& r) { (void)resourceVersionFromRow(r); }},
        {QStringLiteral("user_suggestions"), readAs<UserSuggestion>},
        {QStringLiteral("map_edit_revisions"), readAs<MapEditRevisionRecord>},
        {QStringLiteral("vocab_decks"), readAs<VocabDeck>},
        {QStringLiteral("vocab_deck_items"), readAs<VocabDeckItem>},
        {QStringLiteral("vocab_item_mastery"), readAs<VocabItemMastery>},
        {QStringLiteral("vocab_deck_item_progress"), readAs<VocabDeckItemProgress>},
        {QStringLiteral("play_result_operations"), readPlayResultOperation},
        {QStringLiteral("forum_topic_current_draft"), readAs<ForumTopicLocalDraft>},
        {QStringLiteral("forum_topic_saved_drafts"), readAs<ForumTopicLocalDraft>},
    };
    return readers;
}

std::mutex& readersLock()
{
    // Built on first use, like the map it guards, so a reader can be registered even while other
    // static objects are still being set up.
    static std::mutex lock;
    return lock;
}

const Reader* readerFor(const QString& table)
{
    // The lock covers the lookup only, while the returned pointer is used after it is released.
    // Adding other tables does not move a map's entries, but replacing this table's reader changes
    // the very object pointed to, so registration belongs before imports.
    std::lock_guard hold(readersLock());
    const auto& all = readers();
    const auto it = all.find(table);
    return it == all.end() ? nullptr : &it->second;
}

// SQLite's affinity rules on the declared type.
template <typename Kind>
Kind kindOf(const QString& declared)
{
    // `Kind` is a template parameter because the enum is private to `RowChecker` and a free
    // function could not name it.
    const QString type = declared.toUpper();
    auto has = [&](const char* part) { return type.contains(QLatin1String(part)); };
    // The order matters, as in SQLite: "FLOATING POINT" contains INT and so counts as integer,
    // although FLOA would match further down. "VARCHAR(20)" is text, and a type such as BLOB or an
    // empty one falls through to `any`.
    if (has("INT"))
        return Kind::integer;
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return Kind::text;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return Kind::real;
    return Kind::any;
}

// A default written as a plain literal (0, 0.5, 'text', NULL); none for expressions.
std::optional<json> literal(const QString& text)
{
    const QString t = text.trimmed();
    // Gives a present value that is JSON null, which differs from the empty optional returned at
    // the end for an expression such as CURRENT_TIMESTAMP.
    if (t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return json();
    // The length test keeps a lone quote, which both starts and ends with one, from being taken as
    // a string. Doubled quotes are undone, so 'it''s' becomes it's.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        return utf8(t.mid(1, t.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")));
    bool ok = false;
    // Whole numbers are tried first so that 0 stays an integer; 0.5 fails here and is read as a
    // real.
    const qlonglong whole = t.toLongLong(&ok);
    if (ok)
        return json(static_cast<int64_t>(whole));
    const double real = t.toDouble(&ok);
    if (ok)
        return json(real);
    return std::nullopt;
}

QString columnProblem(const QString& column, const QString& problem)
{
    // Both parts are filled in one pass, so a "%2" inside a column name is not replaced. "note"
    // and "is null" give "column note is null".
    return QStringLiteral("column %1 %2").arg(column, problem);
}

} // namespace

// Keeps only a reference, so the database must outlive the checker.
RowChecker::RowChecker(sql::Database& db) : m_db(db) {}

// The returned reference stays valid while other tables are added, since map entries do not move.
// A schema change after the first read goes unseen by this checker, so use a new one after
// altering tables.
const std::vector<RowChecker::Column>& RowChecker::columnsOf(const QString& table)
{
    auto it = m_columns.find(table);
    if (it != m_columns.end())
        return it->second;
    std::vector<Column> columns;
    // The name comes from the code's table maps.
    for (const auto& info : m_db.query(QStringLiteral("PRAGMA table_info(%1)").arg(sql::quoteIdentifier(table)))) {
        Column c;
        c.name = info.text(QStringLiteral("name"));
        c.kind = kindOf<Kind>(info.optText(QStringLiteral("type")).value_or(QString()));
        c.notNull = info.integer(QStringLiteral("notnull")) != 0;
        // `hasDefault` and `defaultValue` are kept apart because an expression default makes the
        // column optional even though its value cannot be known here.
        const auto fallback = info.optText(QStringLiteral("dflt_value"));
        c.hasDefault = fallback.has_value();
        if (fallback)
            c.defaultValue = literal(*fallback);
        columns.push_back(std::move(c));
    }
    return m_columns.emplace(table, std::move(columns)).first->second;
}

// Conversions are made in `row` itself and stay there even if a later column causes a refusal, so
// a refused row may be partly changed.
std::optional<QString> RowChecker::refusal(const BackupTable& table, json& row)
{
    // Defaults go into this copy only. `row` keeps its gaps, which leaves the database to fill
    // them on insert.
    json asStored = row;
    const Reader* read = readerFor(table.name);
    for (const Column& c : columnsOf(table.name)) {
        const std::string key = utf8(c.name);
        auto it = row.find(key);
        if (it == row.end()) {
            // What the insert would store in its place, so the reader sees the stored row.
            if (c.defaultValue)
                asStored[key] = *c.defaultValue;
            // A required column without a default would fail the insert, and with it the import.
            else if (c.notNull && !c.hasDefault)
                return columnProblem(c.name, QStringLiteral("is missing"));
            continue;
        }
        json& value = *it;
        // An explicit null is not a missing column: SQLite does not put the default in its place,
        // so a NOT NULL column refuses it even when it has one.
        if (value.is_null()) {
            if (c.notNull)
                return columnProblem(c.name, QStringLiteral("is null"));
            continue;
        }
        if (value.is_object() || value.is_array())
            return columnProblem(c.name, QStringLiteral("holds an object or a list"));
        // SQLite integers are signed 64-bit, so 9223372036854775808 is refused whatever the
        // column's kind.
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            return columnProblem(c.name, QStringLiteral("holds an integer too large to store"));
        if (value.is_boolean()) {
            if (c.kind != Kind::integer && c.kind != Kind::any)
                return columnProblem(c.name, QStringLiteral("is not text"));
            // Done before the switch, so true goes on as the integer 1 and passes the integer test
            // there.
            value = value.get<bool>() ? 1 : 0;
        }
        switch (c.kind) {
        case Kind::integer:
            if (value.is_number_float()) {
                // 3.0 becomes 3 and 3.5 is refused. The bounds lie a little inside the 64-bit
                // range because a double near its top can round up to 2^63, where the cast below
                // would be undefined.
                const double real = value.get<double>();
                // Only a whole number that fits: SQLite would keep anything else as a real.
                if (!std::isfinite(real) || real != std::trunc(real) || real < -9.2e18 || real > 9.2e18)
                    return columnProblem(c.name, QStringLiteral("is not an integer"));
                value = static_cast<int64_t>(real);
            } else if (!value.is_number_integer()) {
                return columnProblem(c.name, QStringLiteral("is not an integer"));
            }
            break;
        case Kind::real:
            // An integer is accepted and left as one; the column's REAL affinity converts it when
            // it is stored.
            if (!value.is_number())
                return columnProblem(c.name, QStringLiteral("is not a number"));
            break;
        case Kind::text:
            if (!value.is_string())
                return columnProblem(c.name, QStringLiteral("is not text"));
            break;
        case Kind::any:
            break;
        }
        // Copies the converted value over, so the reader sees 1 where the backup said true.
        asStored[key] = value;
    }
    // Runs after the loop because the reader needs the whole row with its defaults. Tables without
    // a reader are done once their columns pass.
    if (read) {
        try {
            (*read)(rowfields::rowFromJson(asStored));
        } catch (const NoElementError&) {
            return QStringLiteral("holds an id that names no known value");
        } catch (const std::exception& e) {
            return quoteForMessage(QString::fromUtf8(e.what()));
        }
    }
    return std::nullopt;
}

// Registering a table that already has a reader replaces it, including the built-in ones.
void addTableReader(const QString& table, std::function<void(const sql::Row&)> reader)
{
    std::lock_guard hold(readersLock());
    readers()[table] = std::move(reader);
}

// Two `word_notes` rows refused with the same reason raise `skippedRows` by 2 but share one entry
// with `rows` at 2; a different reason text starts an entry of its own.
void countInvalid(UserDataBackupImportResult& result, const QString& table, const QString& reason)
{
    ++result.skippedRows;
    for (auto& entry : result.skippedInvalid) {
        if (entry.table == table && entry.reason == reason) {
            ++entry.rows;
            return;
        }
    }
    result.skippedInvalid.push_back({table, reason, 1});
}

} // namespace backuprows
