/*
 * Checks the user database as a whole: the schema it creates, how older and newer files are
 * opened, how connections share a file, and how user-scoped data is counted and cleared. The
 * schema tests turn a live database into plain maps of tables and indexes, so that a new file can
 * be compared with fixed lists and an upgraded file with a new one. Opening is lazy: openAt takes
 * a path, and the first call of database() does the opening and upgrading, so a test can prepare
 * the file beforehand and meet upgrade errors at that call.
 */
#include "core/user_data/user_database.h"
#include "core/user_data/user_schema.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>
#include <set>
#include <thread>
#include <tuple>

using namespace zyv;

namespace tst_user_database {

namespace {

// Mirrors one row of SQLite's table_info. The default is kept as SQL text, so a text default
// includes its quotes, as in 'legacy', and a column without a default has an empty string. pk is
// the position within the primary key, counted from 1, or 0 outside it.
struct ColumnShape {
    QString type;
    int notNull = 0;
    QString defaultValue;
    int pk = 0;
    // The comparison covers all four fields, so a changed default or key position makes two
    // schemas differ just as a changed type does.
    bool operator==(const ColumnShape&) const = default;
};
using TableShape = std::map<QString, ColumnShape>;   // by column name: order differs after ALTER TABLE

// Builds the shape from what SQLite reports, not from the CREATE text, so a file altered step by
// step can equal a new one. CHECK and UNIQUE rules do not appear in table_info;
// constraintsRefuseBadRows tests those by trying to break them.
std::map<QString, TableShape> schemaShape(sql::Database& db)
{
    std::map<QString, TableShape> out;
    // Names starting with sqlite_ are skipped because SQLite makes those tables itself.
    for (const auto& row : db.query(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
        const QString table = row.text(QStringLiteral("name"));
        TableShape shape;
        for (const auto& c : db.query(QStringLiteral("SELECT * FROM pragma_table_info(?)"), {table}))
            shape[c.text(QStringLiteral("name"))] = {c.text(QStringLiteral("type")), int(c.integer(QStringLiteral("notnull"))),
                                                    c.text(QStringLiteral("dflt_value")), int(c.integer(QStringLiteral("pk")))};
        out[table] = shape;
    }
    return out;
}

// index name -> "table(col,col)"
std::map<QString, QString> indexShape(sql::Database& db)
{
    std::map<QString, QString> out;
    // Indexes that SQLite makes for UNIQUE and PRIMARY KEY rules have no SQL text, so this filter
    // leaves just those made by CREATE INDEX.
    for (const auto& row : db.query(QStringLiteral(
             "SELECT name, tbl_name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name"))) {
        QStringList cols;
        // index_xinfo also lists the hidden row id column that SQLite appends; key=1 drops it. The
        // desc flag is needed because an index with another sort direction serves other queries.
        for (const auto& c : db.query(QStringLiteral("SELECT name, desc FROM pragma_index_xinfo(?) WHERE key=1"),
                                      {row.text(QStringLiteral("name"))}))
            cols << c.text(QStringLiteral("name")) + (c.integer(QStringLiteral("desc")) ? QStringLiteral(" DESC") : QString());
        out[row.text(QStringLiteral("name"))] = row.text(QStringLiteral("tbl_name")) + "(" + cols.join(',') + ")";
    }
    return out;
}

int64_t count(sql::Database& db, const QString& table)
{
    // A table name cannot be a bound value, so it is quoted and put into the text. An aggregate
    // without GROUP BY gives one row even for an empty table, so the result can be dereferenced.
    return db.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(sql::quoteIdentifier(table)))->integer("n");
}

// One row in any table, with a plain value for every required column without default.
void insertFiller(sql::Database& db, const QString& table)
{
    QStringList cols;
    std::vector<sql::Value> values;
    for (const auto& c : db.query(QStringLiteral("SELECT * FROM pragma_table_info(?)"), {table})) {
        const QString name = c.text("name");
        // A column with a default can be left to the database. Key columns are filled regardless,
        // because SQLite lets a key column be declared without NOT NULL.
        const bool needed = c.integer("notnull") && c.isNull("dflt_value");
        if (!needed && !c.integer("pk"))
            continue;
        cols << sql::quoteIdentifier(name);
        const QString type = c.text("type");
        // Some tables hold a single row and accept just one fixed key: 'default' for profile_id
        // and 'current' for the current draft. A general filler value would be refused there.
        if (name == "profile_id")
            values.emplace_back(QStringLiteral("default"));
        else if (name == "draft_id" && table == "forum_topic_current_draft")
            values.emplace_back(QStringLiteral("current"));
        else if (type == "INTEGER")
            values.emplace_back(qlonglong(1));
        else if (type == "REAL")
            values.emplace_back(1.5);
        else
            values.emplace_back(QStringLiteral("2024-01-01T00:00:00.000Z"));
    }
    // One placeholder per value, so three columns give (?,?,?). The values are always the same, so
    // a second filler row in a table with a primary key would collide with the first.
    QStringList marks;
    for (size_t i = 0; i < values.size(); ++i)
        marks << "?";
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(sql::quoteIdentifier(table), cols.join(','), marks.join(',')),
            values);
}

// A file as a build of schema version 7 left it: older shapes of several tables, and rows in them.
void writeVersion7File(const QString& path, bool withForeignColumn = false)
{
    // This opens the file through the plain SQLite layer, because UserDatabase would bring it up
    // to the current schema.
    auto db = sql::Database::open(path);
    db->execScript(QStringLiteral(R"SQL(
CREATE TABLE word_notes (word_id INTEGER PRIMARY KEY, corpus_id INTEGER NOT NULL, book_id INTEGER NOT NULL,
  chapter INTEGER NOT NULL, verse INTEGER NOT NULL, word_num INTEGER NOT NULL, note TEXT NOT NULL, updated_at TEXT NOT NULL);
INSERT INTO word_notes VALUES (5, 1, 1, 1, 1, 3, 'kept', '2020-01-01T00:00:00.000Z');
CREATE TABLE cached_account_profile (profile_id TEXT PRIMARY KEY CHECK (profile_id = 'default'), status TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '');
INSERT INTO cached_account_profile VALUES ('default', 'signedIn', 1, '2020-01-01T00:00:00.000Z', 'Ann');
CREATE TABLE cached_forum_topics (topic_id TEXT PRIMARY KEY, category_id TEXT NOT NULL, title TEXT NOT NULL,
  author_name TEXT NOT NULL, reply_count INTEGER NOT NULL, created_at TEXT NOT NULL, status TEXT NOT NULL,
  link_targets TEXT NOT NULL, cached_at TEXT NOT NULL);
INSERT INTO cached_forum_topics VALUES ('t1', 'c1', 'Title', 'Ann', 2, '2020', 'open', '[]', '2020');
CREATE TABLE cached_forum_posts (post_id TEXT PRIMARY KEY, topic_id TEXT NOT NULL, parent_post_id TEXT,
  author_name TEXT NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL, status TEXT NOT NULL,
  flag_count INTEGER NOT NULL, link_targets TEXT NOT NULL, cached_at TEXT NOT NULL);
CREATE TABLE user_suggestions (id TEXT PRIMARY KEY, remote_id TEXT, type TEXT NOT NULL, status TEXT NOT NULL,
  target_app_link TEXT NOT NULL, source_app_link TEXT, proposed_app_link TEXT, payload_json TEXT, user_note TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL, submitted_at TEXT, reviewed_at TEXT, reviewer_id TEXT,
  review_note TEXT, sync_state TEXT NOT NULL);
CREATE TABLE abagada_card_progress (card_id INTEGER PRIMARY KEY, band INTEGER NOT NULL,
  exposure_count INTEGER NOT NULL DEFAULT 0, correct_count INTEGER NOT NULL DEFAULT 0, miss_count INTEGER NOT NULL DEFAULT 0,
  correct_streak INTEGER NOT NULL DEFAULT 0, mastered INTEGER NOT NULL DEFAULT 0, last_practiced_at TEXT,
  updated_at TEXT NOT NULL);
INSERT INTO abagada_card_progress (card_id, band, updated_at) VALUES (9, 2, '2020');
CREATE TABLE vocab_deck_item_progress (progress_id TEXT PRIMARY KEY, deck_id TEXT NOT NULL, strongs_key TEXT NOT NULL,
  prompt_mode TEXT NOT NULL, status TEXT NOT NULL, exposure_count INTEGER NOT NULL DEFAULT 0,
  correct_count INTEGER NOT NULL DEFAULT 0, miss_count INTEGER NOT NULL DEFAULT 0,
  current_streak INTEGER NOT NULL DEFAULT 0, best_streak INTEGER NOT NULL DEFAULT 0,
  confidence REAL NOT NULL DEFAULT 0, mastered INTEGER NOT NULL DEFAULT 0, due_at TEXT, last_seen_at TEXT,
  updated_at TEXT NOT NULL, UNIQUE(deck_id, strongs_key, prompt_mode));
CREATE INDEX idx_vocab_deck_item_progress_strongs ON vocab_deck_item_progress (strongs_key);
INSERT INTO vocab_deck_item_progress (progress_id, deck_id, strongs_key, prompt_mode, status, correct_count, updated_at)
  VALUES ('p1', 'd1', 'H430', 'gloss', 'learning', 4, '2020'), ('p2', 'd1', 'H1', 'gloss', 'new', 0, '2020');
)SQL"));
    // The doubled quote is SQL escaping, so the column is really named odd"name. It tests that the
    // upgrade copes with a column it does not know and whose name needs quoting.
    if (withForeignColumn)
        db->execScript(QStringLiteral("ALTER TABLE vocab_deck_item_progress ADD COLUMN \"odd\"\"name\" TEXT"));
    // The version number is what marks the file as old. Without it the upgrade would not know that
    // these tables are in their version 7 shape.
    db->setUserVersion(7);
}

// A new table has to be added here, and to the column counts in freshCreateMatchesSchema. The
// clear test also walks this list to fill every table.
const std::vector<QString> kAllTables = {
    "word_notes", "bookmarks", "lesson_progress", "game_scores", "abagada_card_progress", "achievements",
    "language_skills", "context_progress", "context_achievements", "resource_versions", "cached_account_profile",
    "user_suggestions", "map_edit_revisions", "cached_forum_categories", "cached_forum_topics", "cached_forum_posts",
    "forum_topic_current_draft", "forum_topic_saved_drafts", "vocab_decks", "vocab_deck_items", "vocab_item_mastery",
    "vocab_deck_item_progress", "scoring_attempts", "scoring_outbox", "scoring_receipts", "mastery_state_v2",
    "scoring_checkpoints", "grading_schedule_versions", "play_result_operations"};

} // namespace

class TestUserDatabase : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_n = 0;
    // This gives a path and creates nothing, so a test can first write an old, newer or damaged
    // file there.
    QString freshPath() { return m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_n)); }

private slots:
    void freshCreateMatchesSchema()
    {
        auto udb = UserDatabase::openAt(freshPath());
        auto& db = udb->database();
        // The current schema version. A schema change that raises it also touches the other tests
        // that name 27, some of which write it into a file by hand.
        QCOMPARE(db.userVersion(), 27);
        const auto shape = schemaShape(db);
        std::set<QString> names;
        for (const auto& [name, _] : shape)
            names.insert(name);
        // Comparing whole sets catches both a missing table and an unexpected one. It also means
        // that the lookups by name below cannot fail for a table in the list.
        QCOMPARE(names, std::set<QString>(kAllTables.begin(), kAllTables.end()));

        const std::map<QString, int> columnCounts = {
            {"word_notes", 8}, {"bookmarks", 8}, {"lesson_progress", 6}, {"game_scores", 7},
            {"abagada_card_progress", 13}, {"achievements", 5}, {"language_skills", 7}, {"context_progress", 11},
            {"context_achievements", 7}, {"resource_versions", 6}, {"cached_account_profile", 16},
            {"user_suggestions", 24}, {"map_edit_revisions", 11}, {"cached_forum_categories", 5},
            {"cached_forum_topics", 20}, {"cached_forum_posts", 24}, {"forum_topic_current_draft", 9},
            {"forum_topic_saved_drafts", 9}, {"vocab_decks", 13}, {"vocab_deck_items", 15},
            {"vocab_item_mastery", 14}, {"vocab_deck_item_progress", 17}, {"scoring_attempts", 7},
            {"scoring_outbox", 3}, {"scoring_receipts", 3}, {"mastery_state_v2", 4}, {"scoring_checkpoints", 2},
            {"grading_schedule_versions", 3}, {"play_result_operations", 3}};
        // The count catches an added or dropped column in any table, and the message names the
        // table. It says nothing about types or defaults, so a few of these are checked separately
        // below.
        for (const auto& [table, n] : columnCounts)
            QVERIFY2(int(shape.at(table).size()) == n, qPrintable(table));

        // Spot checks of definitions that readers rely on.
        QCOMPARE(shape.at("vocab_deck_item_progress").at("skill"), (ColumnShape{"TEXT", 1, "'legacy'", 0}));
        QCOMPARE(shape.at("cached_account_profile").at("discuss_status"), (ColumnShape{"TEXT", 1, "'clear'", 0}));
        QCOMPARE(shape.at("cached_forum_posts").at("flag_count"), (ColumnShape{"INTEGER", 1, "", 0}));
        // The value 2 means that skill is the second column of a combined key, so one language can
        // have a row for each skill.
        QCOMPARE(shape.at("language_skills").at("skill").pk, 2);
        QCOMPARE(shape.at("scoring_attempts").at("created_at").type, QStringLiteral("INTEGER"));

        const auto indexes = indexShape(db);
        const std::map<QString, QString> expected = {
            {"idx_word_notes_reference", "word_notes(book_id,chapter,verse,word_num)"},
            {"idx_bookmarks_reference", "bookmarks(book_id,chapter,verse)"},
            {"idx_lesson_progress_course", "lesson_progress(course_id)"},
            {"idx_game_scores_game", "game_scores(game_id,score DESC,played_at DESC)"},
            {"idx_abagada_card_progress_band", "abagada_card_progress(band,mastered)"},
            {"idx_language_skills_language", "language_skills(language)"},
            {"idx_context_achievements_type", "context_achievements(type)"},
            {"idx_resource_versions_type", "resource_versions(resource_type)"},
            {"idx_user_suggestions_status", "user_suggestions(status,updated_at DESC)"},
            {"idx_user_suggestions_type", "user_suggestions(type,updated_at DESC)"},
            {"idx_user_suggestions_target", "user_suggestions(target_app_link)"},
            {"idx_map_edit_revisions_target", "map_edit_revisions(target_app_link,applied_at DESC)"},
            {"idx_map_edit_revisions_suggestion", "map_edit_revisions(suggestion_id)"},
            {"idx_cached_forum_topics_category", "cached_forum_topics(category_id)"},
            {"idx_cached_forum_posts_topic", "cached_forum_posts(topic_id,created_at)"},
            {"idx_forum_topic_saved_drafts_saved", "forum_topic_saved_drafts(saved_at DESC)"},
            {"idx_vocab_decks_updated", "vocab_decks(updated_at DESC)"},
            {"idx_vocab_decks_visibility", "vocab_decks(visibility,updated_at DESC)"},
            {"idx_vocab_deck_items_deck_order", "vocab_deck_items(deck_id,sort_order)"},
            {"idx_vocab_deck_items_strongs", "vocab_deck_items(strongs_key)"},
            {"idx_vocab_item_mastery_strongs", "vocab_item_mastery(strongs_key)"},
            {"idx_vocab_item_mastery_skill", "vocab_item_mastery(language,skill,mastered)"},
            {"idx_vocab_deck_item_progress_deck_status", "vocab_deck_item_progress(deck_id,status,due_at)"},
            {"idx_vocab_deck_item_progress_strongs", "vocab_deck_item_progress(strongs_key)"},
            {"idx_scoring_outbox_status", "scoring_outbox(status,created_at)"},
            {"idx_scoring_attempts_order", "scoring_attempts(created_at,attempt_id)"},
            {"idx_mastery_v2_field", "mastery_state_v2(language,field)"}};
        // Both sides are complete maps, so an extra index fails the test as well as a missing one.
        QCOMPARE(indexes, expected);

        // Creating again over the same file changes nothing.
        createSchema(db);
        // The schema statements have to tolerate tables that already exist, and running them again
        // must not change a column.
        QVERIFY(schemaShape(db) == shape);
    }

    void constraintsRefuseBadRows_data()
    {
        // Each statement breaks one rule against the rows that the test inserts first. For
        // example, the deck item i2 has a new id but the same deck d and key H1 as i1, so the
        // unique pair refuses it and not the primary key.
        QTest::addColumn<QString>("statement");
        QTest::newRow("second context_progress key")
            << "INSERT INTO context_progress VALUES ('other',0,0,0,0,0,0,0,0,0,'t')";
        QTest::newRow("second profile key") << "INSERT INTO cached_account_profile (profile_id, status, updated_at) VALUES ('x','anonymous','t')";
        QTest::newRow("draft key") << "INSERT INTO forum_topic_current_draft (draft_id, category_id, title, body, link_targets, updated_at) VALUES ('other','c','t','b','[]','t')";
        QTest::newRow("bookmark same verse") << "INSERT INTO bookmarks (book_id, chapter, verse, created_at, updated_at) VALUES (1,1,1,'t','t')";
        QTest::newRow("deck item same key") << "INSERT INTO vocab_deck_items (item_id, deck_id, strongs_key, created_at, updated_at) VALUES ('i2','d','H1','t','t')";
        QTest::newRow("mastery same key") << "INSERT INTO vocab_item_mastery (mastery_id, strongs_key, language, skill, prompt_mode, updated_at) VALUES ('m2','H1','hebrew','s','p','t')";
        QTest::newRow("progress same key") << "INSERT INTO vocab_deck_item_progress (progress_id, deck_id, strongs_key, prompt_mode, status, updated_at) VALUES ('p2','d','H1','p','new','t')";
        QTest::newRow("attempt same question") << "INSERT INTO scoring_attempts VALUES ('a2','q','s','{}','{}',1,0)";
    }

    void constraintsRefuseBadRows()
    {
        QFETCH(QString, statement);
        auto udb = UserDatabase::openAt(freshPath());
        auto& db = udb->database();
        // These rows go in without error, which shows that their column lists fit the schema. Keep
        // the refused statements in the same form, since a misspelt column would throw the same
        // exception and hide a missing rule.
        db.execScript(QStringLiteral(R"SQL(
INSERT INTO context_progress VALUES ('default',0,0,0,0,0,0,0,0,0,'t');
INSERT INTO cached_account_profile (profile_id, status, updated_at) VALUES ('default','anonymous','t');
INSERT INTO bookmarks (book_id, chapter, verse, created_at, updated_at) VALUES (1,1,1,'t','t');
INSERT INTO vocab_deck_items (item_id, deck_id, strongs_key, created_at, updated_at) VALUES ('i1','d','H1','t','t');
INSERT INTO vocab_item_mastery (mastery_id, strongs_key, language, skill, prompt_mode, updated_at) VALUES ('m1','H1','hebrew','s','p','t');
INSERT INTO vocab_deck_item_progress (progress_id, deck_id, strongs_key, prompt_mode, status, updated_at) VALUES ('p1','d','H1','p','new','t');
INSERT INTO scoring_attempts VALUES ('a1','q','s','{}','{}',1,0);
)SQL"));
        QVERIFY_THROWS_EXCEPTION(sql::SqliteError, db.execScript(statement));
        // Defaults of a new deck progress row.
        const auto row = db.queryOne("SELECT skill, qualifying_successes FROM vocab_deck_item_progress WHERE progress_id='p1'");
        // A row that does not name a skill counts as 'legacy', the same value that upgraded rows
        // get.
        QCOMPARE(row->text("skill"), QStringLiteral("legacy"));
        QCOMPARE(row->integer("qualifying_successes"), 0);
    }

    void upgradeFromOldShapeEndsLikeFreshCreate()
    {
        const QString oldPath = freshPath();
        writeVersion7File(oldPath);
        auto upgraded = UserDatabase::openAt(oldPath);
        auto& db = upgraded->database();
        QCOMPARE(db.userVersion(), 27);

        // A new file serves as the reference, so this test follows the schema without lists of its
        // own.
        auto fresh = UserDatabase::openAt(freshPath());
        const auto got = schemaShape(db);
        const auto want = schemaShape(fresh->database());
        // Comparing column by column lets a failure name the table and column. The maps could be
        // compared directly, but that would just say that they differ.
        for (const auto& [table, columns] : want) {
            for (const auto& [column, shape] : columns) {
                const auto t = got.find(table);
                const bool same = t != got.end() && t->second.count(column) && t->second.at(column) == shape;
                QVERIFY2(same, qPrintable(table + "." + column));
            }
            // The inner loop finds missing or different columns; the size check finds extra ones
            // that the upgrade left in an old table.
            QVERIFY2(got.count(table) && got.at(table).size() == columns.size(), qPrintable(table));
        }
        // The index shape includes the table name, so an index that stayed with a renamed or
        // replaced table would show here. The old file already has one index on the deck progress
        // table.
        QVERIFY(indexShape(db) == indexShape(fresh->database()));
        // The loop above walks the tables of the new file, so a table left over in the upgraded
        // file would go unnoticed there. This looks for that one by name.
        QVERIFY(!db.hasTable("vocab_deck_progress_previous"));

        // Rows survive, and new columns take their defaults.
        QCOMPARE(db.queryOne("SELECT note FROM word_notes WHERE word_id=5")->text("note"), QStringLiteral("kept"));
        // The old profile row had five columns. Its status and name must survive, while the
        // columns it lacked must read as their defaults.
        const auto profile = db.queryOne("SELECT * FROM cached_account_profile");
        QCOMPARE(profile->text("status"), QStringLiteral("signedIn"));
        QCOMPARE(profile->text("discuss_status"), QStringLiteral("clear"));
        QCOMPARE(profile->text("display_name"), QStringLiteral("Ann"));
        QCOMPARE(profile->text("profile_visibility"), QStringLiteral("public"));
        // Selecting vote_count as well makes the statement fail if the upgrade did not add that
        // column.
        QCOMPARE(db.queryOne("SELECT vote_count, topic_type FROM cached_forum_topics")->text("topic_type"),
                 QStringLiteral("discussion"));
        QCOMPARE(db.queryOne("SELECT review_due FROM abagada_card_progress WHERE card_id=9")->integer("review_due"), 0);
        // The order fixes which row is which: index 0 is p1 with 4 correct answers, index 1 is p2.
        const auto progress = db.query("SELECT * FROM vocab_deck_item_progress ORDER BY progress_id");
        QCOMPARE(progress.size(), size_t(2));
        QCOMPARE(progress[0].integer("correct_count"), 4);
        QCOMPARE(progress[0].text("skill"), QStringLiteral("legacy"));
        QCOMPARE(progress[1].integer("qualifying_successes"), 0);
    }

    void upgradeLeavesCurrentDeckProgressAlone()
    {
        const QString path = freshPath();
        {
            // The inner block ends before UserDatabase opens the same file, so this handle is gone
            // by then.
            auto db = sql::Database::open(path);
            createSchema(*db);
            // The skill 'reading' is chosen because it differs from the default 'legacy'. A row
            // that was rebuilt as if it had no skill would come back as 'legacy'.
            db->exec("INSERT INTO vocab_deck_item_progress (progress_id, deck_id, strongs_key, prompt_mode, status, updated_at, skill) VALUES ('p','d','H1','m','new','t','reading')");
            // Version 26 still causes an upgrade, but the table already has its current shape, so
            // the upgrade has to look at the columns and not just at the number.
            db->setUserVersion(26);
        }
        auto udb = UserDatabase::openAt(path);
        QCOMPARE(udb->database().queryOne("SELECT skill FROM vocab_deck_item_progress")->text("skill"),
                 QStringLiteral("reading"));
    }

    void failedUpgradeRollsBackAndNextOpenRetries()
    {
        const QString path = freshPath();
        writeVersion7File(path, /*withForeignColumn=*/true);   // the new table lacks that column
        auto udb = UserDatabase::openAt(path);
        // The error appears here and not at openAt, because the file is first opened by this call.
        // The object must then count as not open, so that a later call tries again.
        QVERIFY_THROWS_EXCEPTION(sql::SqliteError, udb->database());
        QVERIFY(!udb->isOpen());
        {
            // A plain connection shows the file as the failed upgrade left it, without starting
            // another upgrade.
            auto raw = sql::Database::open(path);
            // SQLite undoes table changes and the user version together with the transaction. A
            // higher version over old tables would make the next open skip the steps it still
            // needs.
            QCOMPARE(raw->userVersion(), 7);
            QVERIFY(!raw->hasTable("vocab_deck_progress_previous"));
            QVERIFY(!raw->hasTable("scoring_attempts"));
            QCOMPARE(count(*raw, "vocab_deck_item_progress"), 2);
            QVERIFY(!raw->tableColumns("cached_account_profile").empty());
            // Still the five old columns, so changes to tables other than the one that failed were
            // undone as well.
            QCOMPARE(raw->tableColumns("cached_account_profile").size(), size_t(5));
            // This removes the cause of the failure, and the same UserDatabase object then
            // completes the upgrade with both progress rows kept.
            raw->execScript("ALTER TABLE vocab_deck_item_progress DROP COLUMN \"odd\"\"name\"");
        }
        QCOMPARE(udb->database().userVersion(), 27);
        QCOMPARE(count(udb->database(), "vocab_deck_item_progress"), 2);
    }

    void newerFileIsLeftAlone()
    {
        const QString path = freshPath();
        {
            auto db = sql::Database::open(path);
            db->execScript("CREATE TABLE future_things (id INTEGER PRIMARY KEY); CREATE TABLE word_notes (word_id INTEGER PRIMARY KEY, note TEXT)");
            // Version 30 is above the current 27. Such a file is opened as it is: no tables are
            // added, and the number is not lowered, so the newer program can still use it.
            db->setUserVersion(30);
        }
        auto udb = UserDatabase::openAt(path);
        auto& db = udb->database();
        QCOMPARE(db.userVersion(), 30);
        QVERIFY(!db.hasTable("bookmarks"));
        // The two-column word_notes would have gained columns if the upgrade had run on it.
        QCOMPARE(db.tableColumns("word_notes").size(), size_t(2));
    }

    void currentFileOpensWithoutSchemaStatements()
    {
        const QString path = freshPath();
        {
            auto db = sql::Database::open(path);
            db->execScript("CREATE TABLE marker (x)");
            // The file claims to be current but has just a marker table. That word_notes is still
            // missing after opening shows that the version number alone decides whether the schema
            // statements run.
            db->setUserVersion(27);
        }
        auto udb = UserDatabase::openAt(path);
        QVERIFY(!udb->database().hasTable("word_notes"));
    }

    void fileInDeleteModeIsSwitchedToTheLog()
    {
        const QString path = freshPath();
        {
            auto db = sql::Database::open(path);
            // The journal mode is stored in the file, so a file made in another mode keeps it
            // until a connection changes it.
            db->execScript("PRAGMA journal_mode = DELETE; CREATE TABLE marker (x)");
            db->setUserVersion(27);
        }
        auto udb = UserDatabase::openAt(path);
        QCOMPARE(udb->database().queryOne("PRAGMA journal_mode")->at(0).toString(), QStringLiteral("wal"));
        QCOMPARE(udb->database().queryOne("PRAGMA synchronous")->at(0).toLongLong(), 2);   // FULL
        udb->database().exec("INSERT INTO marker VALUES (1)");
        // The log file stands next to the database while a connection is open, which shows that
        // the insert really went through it.
        QVERIFY(QFile::exists(path + "-wal"));
        // A second connection (a worker's) has the same settings and reads the committed row.
        auto worker = udb->openConnection();
        // Unlike the journal mode, synchronous belongs to a connection and is not saved in the
        // file, so each new connection has to set it again.
        QCOMPARE(worker->queryOne("PRAGMA synchronous")->at(0).toLongLong(), 2);
        QCOMPARE(count(*worker, "marker"), 1);
    }

    void writersOnTwoConnectionsWaitForEachOther()
    {
        auto udb = UserDatabase::openAt(freshPath());
        auto& db = udb->database();
        auto worker = udb->openConnection();
        // The thread is declared outside the try block so that it can be joined after a failure
        // too. Destroying a std::thread that was not joined ends the program.
        std::thread batch;
        QString uiError, workerError;
        // The first connection reads, the worker then commits, and only after that does the first
        // write: it must have held the write lock from its start (a deferred transaction would fail
        // here at once with a stale snapshot), and the worker's commit waits for it.
        try {
            db.transaction([&] {
                // The read comes first on purpose: in a deferred transaction it would fix the
                // snapshot before the lock for writing is taken.
                count(db, "bookmarks");
                batch = std::thread([&] {
                    // An exception that leaves a thread function ends the program, so the error is
                    // kept as text and checked after the join.
                    try {
                        worker->exec("INSERT INTO bookmarks (bookmark_id, book_id, chapter, verse, label, created_at, "
                                     "updated_at) VALUES (2, 1, 1, 2, 'worker', 't', 't')");
                    } catch (const sql::SqliteError& error) {
                        workerError = error.message();
                    }
                });
                // This gives the worker time to reach its insert while the transaction is still
                // open.
                QThread::msleep(100);
                db.exec("INSERT INTO bookmarks (bookmark_id, book_id, chapter, verse, label, created_at, updated_at) "
                        "VALUES (1, 1, 1, 1, 'ui', 't', 't')");
            });
        } catch (const sql::SqliteError& error) {
            uiError = error.message();
        }
        // The join comes before workerError is read, since both threads use that string. The check
        // covers the case in which the transaction failed before the thread was started.
        if (batch.joinable())
            batch.join();
        // Comparing with an empty string, not testing a flag, puts the SQLite message into the
        // test output.
        QCOMPARE(uiError, QString());
        QCOMPARE(workerError, QString());
        QCOMPARE(count(db, "bookmarks"), 2);
    }

    void sharedInstanceLivesInDocuments()
    {
        test::TestHome home;
        // An instance left from earlier would still point at another home, so it is dropped before
        // the first use and again at the end, before the temporary home goes away.
        UserDatabase::resetInstance();
        auto& db = UserDatabase::instance();
        QCOMPARE(&db, &UserDatabase::instance());
        QCOMPARE(db.database().userVersion(), 27);
        QVERIFY(QFile::exists(home.file("documents/zyv_user.sqlite")));
        UserDatabase::resetInstance();
    }

    void presenceCheck()
    {
        auto udb = UserDatabase::openAt(freshPath());
        auto& db = udb->database();
        QVERIFY(!udb->hasUserScopedData());
        insertFiller(db, "resource_versions");
        // Resource versions and the cached profile do not count as user data, so rows in both
        // still give false. One row of deck progress is enough to change the answer.
        insertFiller(db, "cached_account_profile");
        QVERIFY(!udb->hasUserScopedData());
        insertFiller(db, "vocab_deck_item_progress");
        QVERIFY(udb->hasUserScopedData(&db));
    }

    void clearEmptiesExactlyTheUserScopedTables()
    {
        auto udb = UserDatabase::openAt(freshPath());
        auto& db = udb->database();
        // Every table gets one row, so afterwards a count of 0 or 1 tells exactly whether it was
        // cleared. With 23 scoped tables out of 29, six must keep their row.
        for (const auto& table : kAllTables)
            insertFiller(db, table);
        QCOMPARE(UserDatabase::userScopedTables().size(), size_t(23));
        QSignalSpy spy(udb.get(), &UserDatabase::userScopedRevisionChanged);
        int calls = 0;
        udb->clearUserScopedData([&] { ++calls; });
        QCOMPARE(calls, 3);
        // One clear raises the revision twice, once when the change begins and once when it ends,
        // and the signal is sent both times.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(udb->userScopedRevision(), 2);
        const auto& scoped = UserDatabase::userScopedTables();
        for (const auto& table : kAllTables) {
            // The check works in both directions: a scoped table that kept its row fails, and so
            // does an unscoped table that lost it.
            const bool isScoped = std::find(scoped.begin(), scoped.end(), table) != scoped.end();
            QVERIFY2(count(db, table) == (isScoped ? 0 : 1), qPrintable(table));
        }
    }

    void clearIsAllOrNothing()
    {
        auto udb = UserDatabase::openAt(freshPath());
        auto& db = udb->database();
        for (const auto& table : UserDatabase::userScopedTables())
            insertFiller(db, table);
        int calls = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, udb->clearUserScopedData([&] {
            // The third call is the last one, as the test above counts three. A guard that fails
            // this late must still bring back all rows.
            if (++calls == 3)
                throw std::runtime_error("stale");
        }));
        for (const auto& table : UserDatabase::userScopedTables())
            QVERIFY2(count(db, table) == 1, qPrintable(table));
        QCOMPARE(udb->userScopedMutationDepth(), 0);
        // The revision rises at the end of a failed change too, so a reader that reloaded in the
        // middle is told to load again.
        QCOMPARE(udb->userScopedRevision(), 2);
        QVERIFY(!db.inTransaction());
    }

    void mutationsNestAndRestoreDepth()
    {
        auto udb = UserDatabase::openAt(freshPath());
        std::vector<std::pair<int, int64_t>> seen;
        // The revision goes 1 at the outer start, 2 at the inner start, 3 at the inner end and 4
        // at the outer end. The depth goes 1, 2, 1, 0. The value returned by the callback is
        // passed through.
        const int result = udb->mutateUserScopedStorage([&] {
            seen.emplace_back(udb->userScopedMutationDepth(), udb->userScopedRevision());
            udb->mutateUserScopedStorage([&] { seen.emplace_back(udb->userScopedMutationDepth(), udb->userScopedRevision()); });
            return 42;
        });
        QCOMPARE(result, 42);
        QCOMPARE(seen, (std::vector<std::pair<int, int64_t>>{{1, 1}, {2, 2}}));
        QCOMPARE(udb->userScopedMutationDepth(), 0);
        QCOMPARE(udb->userScopedRevision(), 4);
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 udb->mutateUserScopedStorage([]() -> int { throw std::logic_error("boom"); }));
        QCOMPARE(udb->userScopedMutationDepth(), 0);
        // The failed change counts as well: 5 at its start and 6 at its end, with the depth back
        // at 0.
        QCOMPARE(udb->userScopedRevision(), 6);
    }

    void wordNotes()
    {
        auto udb = UserDatabase::openAt(freshPath());
        QVERIFY(udb->notesForWords({}).isEmpty());
        QVERIFY(!udb->isOpen());   // an empty list touches nothing
        // The word type is local to this test, so saveWordNote can rely on the member names but
        // not on a particular class.
        struct Word {
            int64_t wordId;
            int corpusId, bookId, chapter, verse, wordNum;
        };
        udb->saveWordNote(Word{11, 1, 1, 1, 1, 1}, QStringLiteral("  light  "));
        udb->saveWordNote(Word{12, 1, 1, 1, 1, 2}, QStringLiteral("dark"));
        auto notes = udb->notesForWords({11, 12, 13});
        // Word 13 has no note and is simply absent from the result, so three ids give two entries.
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes.value(11), QStringLiteral("light"));
        // Text that is empty after trimming removes the note instead of storing a blank one.
        udb->saveWordNote(Word{12, 1, 1, 1, 1, 2}, QStringLiteral(" \t "));
        notes = udb->notesForWords({12, 11});
        QCOMPARE(notes.size(), 1);
        QVERIFY(notes.contains(11));
        // Saving notes does not raise the revision, so code that waits for the revision signal
        // does not hear about them.
        QCOMPARE(udb->userScopedRevision(), 0);
    }
};

ZYV_TEST_MAIN(TestUserDatabase)
} // namespace tst_user_database
#include "tst_user_database.moc"
