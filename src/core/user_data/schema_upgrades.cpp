/*
 * Brings an existing user database up to the current tables without dropping its rows.
 * upgradeSchema runs createSchema, then each step whose version is above the stored one. Column
 * steps look at the table before each ALTER and skip columns it already has, so they also work on
 * tables that were created in full. A changed key cannot be added that way in SQLite, so the deck
 * progress table is renamed, created anew and refilled.
 */
#include "core/user_data/schema_upgrades.h"

#include "core/user_data/user_schema.h"
#include "platform/sqlite/database.h"

#include <QStringList>

#include <algorithm>

namespace zyv {

namespace {

struct ColumnAddition {
    const char* column;
    // SQLite adds a NOT NULL column only with a non-null default, which existing rows then read; a
    // column without a default must stay nullable.
    const char* definition;   // everything after the column name
};

void addColumns(sql::Database& db, const char* table, std::initializer_list<ColumnAddition> additions)
{
    const QString tableName = QString::fromLatin1(table);
    for (const auto& add : additions) {
        const QString column = QString::fromLatin1(add.column);
        // For is_unread on cached_forum_topics this gives ALTER TABLE cached_forum_topics ADD
        // COLUMN is_unread INTEGER NOT NULL DEFAULT 0, with both names quoted. The definition goes
        // in unquoted, so it must be a fixed SQL fragment.
        addColumnIfMissing(db, tableName, column,
                           QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                               .arg(sql::quoteIdentifier(tableName), sql::quoteIdentifier(column),
                                    QString::fromLatin1(add.definition)));
    }
}

// The comparison is exact, while SQLite ignores case in column names: spell a column here just as
// the table does, or the ALTER is tried and fails as a duplicate.
bool hasColumn(sql::Database& db, const QString& table, const QString& column)
{
    const auto columns = db.tableColumns(table);
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// The deck progress key gained `skill` with version 27: the table is rebuilt and its rows copied.
void rebuildDeckProgressWithSkill(sql::Database& db)
{
    const auto oldColumns = db.tableColumns(QStringLiteral("vocab_deck_item_progress"));
    // No columns means there is no table to rebuild; a `skill` column means it already has the new
    // shape. Either way a repeated call changes nothing.
    if (oldColumns.empty() || std::find(oldColumns.begin(), oldColumns.end(), QStringLiteral("skill")) != oldColumns.end())
        return;
    // The rename frees the table's name for createVocabDeckSchema while the old rows wait under
    // another one.
    db.execScript(QStringLiteral("ALTER TABLE vocab_deck_item_progress RENAME TO vocab_deck_progress_previous"));
    // Indexes follow a renamed table and keep their names, which are unique in the database.
    // Dropping them frees those names for the new table's indexes.
    db.execScript(QStringLiteral("DROP INDEX IF EXISTS idx_vocab_deck_item_progress_deck_status"));
    db.execScript(QStringLiteral("DROP INDEX IF EXISTS idx_vocab_deck_item_progress_strongs"));
    createVocabDeckSchema(db);
    // Names read from the file itself: quoted, so an odd column name cannot change the statement.
    QStringList quoted;
    for (const auto& name : oldColumns)
        quoted << sql::quoteIdentifier(name);
    const QString list = quoted.join(QLatin1Char(','));
    // Both %1 places take the same list, so old columns a and b give (a,b) SELECT a,b and values
    // are matched by name, not position. `skill` is not in the list, so copied rows take the new
    // table's default for it.
    db.execScript(QStringLiteral("INSERT INTO vocab_deck_item_progress (%1) SELECT %1 FROM vocab_deck_progress_previous")
                      .arg(list));
    db.execScript(QStringLiteral("DROP TABLE vocab_deck_progress_previous"));
}

} // namespace

// SQLite has no IF NOT EXISTS for ADD COLUMN, hence the look first. `statement` runs as given:
// nothing checks that it names the same table and column, and the table must already exist.
void addColumnIfMissing(sql::Database& db, const QString& table, const QString& column, const QString& statement)
{
    if (!hasColumn(db, table, column))
        db.execScript(statement);
}

void addCachedAccountProfileColumnIfMissing(sql::Database& db, const QString& column, const QString& statement)
{
    addColumnIfMissing(db, QStringLiteral("cached_account_profile"), column, statement);
}

// Existing cards keep their rows and read 0 in all four new columns.
void upgradeAbagadaCardProgressForAdaptiveModel(sql::Database& db)
{
    addColumns(db, "abagada_card_progress",
               {{"no_transliteration_correct_count", "INTEGER NOT NULL DEFAULT 0"},
                {"audio_to_original_correct_count", "INTEGER NOT NULL DEFAULT 0"},
                {"confidence", "REAL NOT NULL DEFAULT 0"},
                {"review_due", "INTEGER NOT NULL DEFAULT 0"}});
}

// The tests are separate, not else-branches, so a database catches up on all it missed. From 17,
// the steps for 27, 26 and 18 to 23 run; from 23, only those for 27 and 26; from 27, createSchema
// alone. A new step needs its own test against the version that introduces it.
void upgradeSchema(sql::Database& db, int oldVersion, int /*newVersion*/)
{
    const int old = oldVersion;
    // Goes first because the ALTER statements below fail on a table that does not exist.
    createSchema(db);
    if (old < 27)
        rebuildDeckProgressWithSkill(db);
    // This runs before the older steps, and SQLite appends new columns at the end, so column order
    // depends on the starting version. Read these tables by name. The default matches the one in
    // CachedAccountProfile.
    if (old < 26)
        addColumns(db, "cached_account_profile", {{"discuss_status", "TEXT NOT NULL DEFAULT 'clear'"}});
    if (old < 3)
        addColumns(db, "cached_account_profile", {{"display_name", "TEXT NOT NULL DEFAULT ''"}});
    // Topics cached earlier read as discussions with no votes; their times and accepted post stay
    // NULL until written.
    if (old < 8) {
        addColumns(db, "cached_forum_topics",
                   {{"topic_type", "TEXT NOT NULL DEFAULT 'discussion'"},
                    {"vote_count", "INTEGER NOT NULL DEFAULT 0"},
                    {"updated_at", "TEXT"},
                    {"last_activity_at", "TEXT"},
                    {"accepted_post_id", "TEXT"}});
        addColumns(db, "cached_forum_posts",
                   {{"vote_count", "INTEGER NOT NULL DEFAULT 0"},
                    {"helpful_count", "INTEGER NOT NULL DEFAULT 0"},
                    {"report_count", "INTEGER NOT NULL DEFAULT 0"},
                    {"is_accepted", "INTEGER NOT NULL DEFAULT 0"},
                    {"hidden_reason", "TEXT"}});
    }
    if (old < 9)
        addColumns(db, "cached_forum_topics", {{"flag_count", "INTEGER NOT NULL DEFAULT 0"}});
    if (old < 10) {
        addColumns(db, "cached_forum_topics", {{"is_unread", "INTEGER NOT NULL DEFAULT 0"}});
        addColumns(db, "cached_forum_posts", {{"is_unread", "INTEGER NOT NULL DEFAULT 0"}});
    }
    if (old < 12)
        addColumns(db, "cached_forum_topics",
                   {{"is_pinned", "INTEGER NOT NULL DEFAULT 0"}, {"pinned_at", "TEXT"}, {"pinned_by_user_id", "TEXT"}});
    if (old < 13)
        addColumns(db, "cached_account_profile",
                   {{"avatar_config_json", "TEXT"},
                    {"avatar_png_path", "TEXT"},
                    {"avatar_png_sha256", "TEXT"},
                    {"social_links_json", "TEXT"},
                    {"profile_visibility", "TEXT NOT NULL DEFAULT 'public'"},
                    {"profile_updated_at", "TEXT"}});
    if (old < 14)
        addColumns(db, "cached_forum_posts", {{"reaction_summary_json", "TEXT"}});
    if (old < 15)
        addColumns(db, "user_suggestions",
                   {{"original_target_app_link", "TEXT"},
                    {"original_source_app_link", "TEXT"},
                    {"original_proposed_app_link", "TEXT"},
                    {"original_payload_json", "TEXT"},
                    {"original_user_note", "TEXT"},
                    {"admin_edit_note", "TEXT"},
                    {"edited_by_admin_id", "TEXT"},
                    {"edited_at", "TEXT"}});
    // The ids are nullable because rows cached earlier carry none.
    if (old < 16) {
        addColumns(db, "cached_account_profile", {{"user_id", "TEXT"}, {"username", "TEXT"}});
        addColumns(db, "cached_forum_topics", {{"author_user_id", "TEXT"}});
        addColumns(db, "cached_forum_posts", {{"author_user_id", "TEXT"}});
    }
    if (old < 17)
        addColumns(db, "cached_forum_posts",
                   {{"author_is_admin", "INTEGER NOT NULL DEFAULT 0"},
                    {"author_post_count", "INTEGER NOT NULL DEFAULT 0"},
                    {"author_received_upvotes", "INTEGER NOT NULL DEFAULT 0"}});
    if (old < 18)
        addColumns(db, "cached_forum_posts",
                   {{"is_pinned", "INTEGER NOT NULL DEFAULT 0"}, {"pinned_at", "TEXT"}, {"pinned_by_user_id", "TEXT"}});
    if (old < 19)
        addColumns(db, "cached_account_profile", {{"email", "TEXT"}, {"phone", "TEXT"}});
    if (old < 20)
        createMapEditRevisionSchema(db);
    if (old < 21)
        createAbagadaCardProgressSchema(db);
    // Must follow the step for 21, which creates the table. From 20 both run; from 21 only the
    // columns are added.
    if (old < 22)
        upgradeAbagadaCardProgressForAdaptiveModel(db);
    if (old < 23)
        createVocabDeckSchema(db);
}

} // namespace zyv
