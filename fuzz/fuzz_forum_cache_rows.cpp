// Rows of the offline forum's cache, as a damaged file or an old version may leave them: the
// board, a topic page and search read whatever the rows hold, leaving out what does not read,
// and never throw.
//
// The input is a JSON object {"table": "topics"|"posts"|"categories", "rows": [{column: value}]};
// values are written as they are (text, integers, reals, null), into the real schema, with no check.

#include "core/forum/cached_forum_store.h"
#include "core/user_data/user_database.h"
#include "fuzz_support.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"

#include <QStringList>
#include <QTemporaryDir>

namespace {

using namespace zyv;

// The tables and columns a row may fill: names come from here, never from the input.
const QStringList& columnsOf(const QString& table)
{
    static const QStringList topics = {
        "topic_id", "category_id", "title", "topic_type", "author_user_id", "author_name", "reply_count",
        "vote_count", "flag_count", "is_unread", "created_at", "updated_at", "last_activity_at", "status",
        "accepted_post_id", "link_targets", "is_pinned", "pinned_at", "pinned_by_user_id", "cached_at"};
    static const QStringList posts = {
        "post_id", "topic_id", "parent_post_id", "author_user_id", "author_is_admin", "author_post_count",
        "author_received_upvotes", "author_name", "body", "created_at", "status", "is_unread", "flag_count",
        "vote_count", "helpful_count", "report_count", "is_accepted", "hidden_reason", "link_targets", "is_pinned",
        "pinned_at", "pinned_by_user_id", "reaction_summary_json", "cached_at"};
    static const QStringList categories = {"category_id", "title", "description", "topic_count", "cached_at"};
    static const QStringList none;
    if (table == QLatin1String("cached_forum_topics"))
        return topics;
    if (table == QLatin1String("cached_forum_posts"))
        return posts;
    if (table == QLatin1String("cached_forum_categories"))
        return categories;
    return none;
}

sql::Value valueOf(const json& v)
{
    if (v.is_string())
        return jsonutil::toQString(v);
    if (v.is_boolean())
        return QVariant(v.get<bool>() ? 1 : 0);
    if (v.is_number_integer())
        return QVariant(qlonglong(v.get<int64_t>()));
    if (v.is_number())
        return QVariant(v.get<double>());
    return QVariant();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static std::unique_ptr<UserDatabase> database = UserDatabase::openAt(dir.filePath(QStringLiteral("user.sqlite")));
    const auto doc = jsonutil::tryParse(fuzz::bytes(data, size));
    if (!doc || !doc->is_object())
        return 0;
    sql::Database& db = database->database();
    for (const char* table : {"cached_forum_topics", "cached_forum_posts", "cached_forum_categories"})
        db.exec(QStringLiteral("DELETE FROM %1").arg(sql::quoteIdentifier(QString::fromLatin1(table))));
    const json& kind = jsonutil::memberOrNull(*doc, "table");
    const QString table = QStringLiteral("cached_forum_") + (kind.is_string() ? jsonutil::toQString(kind) : QString());
    const QStringList& allowed = columnsOf(table);
    const json& rows = jsonutil::memberOrNull(*doc, "rows");
    if (allowed.isEmpty() || !rows.is_array())
        return 0;
    for (const json& row : rows) {
        if (!row.is_object())
            continue;
        QStringList names;
        std::vector<sql::Value> values;
        for (const QString& column : allowed) {
            const auto it = row.find(column.toStdString());
            if (it == row.end())
                continue;
            names << sql::quoteIdentifier(column);
            values.push_back(valueOf(*it));
        }
        if (names.isEmpty())
            continue;
        try {
            // Constraints the schema holds (a required column, a key) refuse some rows: as for the app.
            db.exec(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                        .arg(sql::quoteIdentifier(table), names.join(QStringLiteral(", ")),
                             sql::placeholders(qsizetype(values.size()))),
                    values);
        } catch (const sql::SqliteError&) {
        }
    }
    CachedForumStore store(*database);
    try {
        (void)store.categories();
        for (const auto& topic : store.topics())
            (void)store.posts(topic.id);
        (void)store.topics(QStringLiteral("c"));
        (void)store.posts(QStringLiteral("t"));
        (void)store.search(QStringLiteral("a"), std::nullopt, true);
    } catch (...) {
        fuzz::fail("a cached row failed the read", fuzz::describe(std::current_exception()));
    }
    return 0;
}
