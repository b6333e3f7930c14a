/*
 * Keeps categories, topics and posts in three tables of the user database and searches them
 * without the server. Column builders turn records into named values, and the row readers turn
 * them back, so the two sides must agree on column names. Saves run in transactions; posts are
 * always replaced as a topic's whole list, and a topic that is not visible is removed together
 * with its posts. Reads return visible rows and leave out a row that fails to convert. Search
 * scores cached text in memory, using SQL only to narrow the rows it has to look at.
 */
#include "core/forum/cached_forum_store.h"

#include "core/user_data/user_database.h"
#include "platform/records/row_fields.h"
#include "platform/records/unreadable_records.h"

#include <QHash>
#include <QStringList>

#include <set>

namespace zyv {

namespace rf = rowfields;

namespace {

// Used for the inserts only: the SELECT, UPDATE and DELETE statements spell the table names out,
// so a rename has to change both.
constexpr const char* kForumCategoriesTable = "cached_forum_categories";
constexpr const char* kForumTopicsTable = "cached_forum_topics";
constexpr const char* kForumPostsTable = "cached_forum_posts";

sql::Value forumFlagValue(bool flag) { return rf::integerValue(flag ? 1 : 0); }

// Builds one topic's row. topicFromRow() reads these names back, except cached_at, which records
// when the row was saved.
ColumnValues forumTopicColumns(const ForumTopic& t, const UtcTime& at)
{
    return {
        {QStringLiteral("topic_id"), t.id},
        {QStringLiteral("category_id"), t.categoryId},
        {QStringLiteral("title"), t.title},
        {QStringLiteral("topic_type"), topicTypeName(t.topicType)},
        {QStringLiteral("author_user_id"), rf::textValue(t.authorUserId)},
        {QStringLiteral("author_name"), t.authorName},
        {QStringLiteral("reply_count"), rf::integerValue(t.replyCount)},
        {QStringLiteral("vote_count"), rf::integerValue(t.voteCount)},
        {QStringLiteral("flag_count"), rf::integerValue(t.flagCount)},
        {QStringLiteral("is_unread"), forumFlagValue(t.isUnread)},
        {QStringLiteral("created_at"), rf::timeValue(t.createdAt)},
        {QStringLiteral("updated_at"), rf::timeValue(t.updatedAt)},
        {QStringLiteral("last_activity_at"), rf::timeValue(t.lastActivityAt)},
        // Only visible topics are stored.
        {QStringLiteral("status"), QStringLiteral("visible")},
        {QStringLiteral("accepted_post_id"), rf::textValue(t.acceptedPostId)},
        {QStringLiteral("link_targets"), CachedForumStore::joinLinks(t.linkTargets)},
        {QStringLiteral("is_pinned"), forumFlagValue(t.isPinned)},
        {QStringLiteral("pinned_at"), rf::timeValue(t.pinnedAt)},
        {QStringLiteral("pinned_by_user_id"), rf::textValue(t.pinnedByUserId)},
        {QStringLiteral("cached_at"), rf::timeValue(at)},
    };
}

// Wraps the counts in an outer object, the shape cachedReactionCounts() expects: two reactions
// with id "like" give {"counts":{"like":2}}. Starting from json::object() makes a post without
// reactions store an empty object, not null.
QString forumReactionSummaryJson(const ForumReactionCounts& counts)
{
    json inner = json::object();
    for (const auto& [id, count] : counts)
        inner[id.toStdString()] = count;
    json summary = json::object();
    summary["counts"] = std::move(inner);
    return QString::fromUtf8(jsonutil::compact(summary));
}

// The list must have the same columns in the same order for every post: savePostsIn() takes the
// names from the first post and binds the values of all posts by position. A column left out for
// some posts would shift the values after it.
ColumnValues forumPostColumns(const ForumPost& p, const UtcTime& at)
{
    return {
        {QStringLiteral("post_id"), p.id},
        {QStringLiteral("topic_id"), p.topicId},
        {QStringLiteral("parent_post_id"), rf::textValue(p.parentPostId)},
        {QStringLiteral("author_user_id"), rf::textValue(p.authorUserId)},
        {QStringLiteral("author_is_admin"), forumFlagValue(p.authorIsAdmin)},
        {QStringLiteral("author_post_count"), rf::integerValue(p.authorPostCount)},
        {QStringLiteral("author_received_upvotes"), rf::integerValue(p.authorReceivedUpvotes)},
        {QStringLiteral("author_name"), p.authorName},
        {QStringLiteral("body"), p.body},
        {QStringLiteral("created_at"), rf::timeValue(p.createdAt)},
        // The value's own name ("hiddenByFlags"): only "visible" rows are ever read back.
        {QStringLiteral("status"), moderationStatusName(p.status)},
        {QStringLiteral("is_unread"), forumFlagValue(p.isUnread)},
        {QStringLiteral("flag_count"), rf::integerValue(p.flagCount)},
        {QStringLiteral("vote_count"), rf::integerValue(p.voteCount)},
        {QStringLiteral("helpful_count"), rf::integerValue(p.helpfulCount)},
        {QStringLiteral("report_count"), rf::integerValue(p.reportCount)},
        {QStringLiteral("is_accepted"), forumFlagValue(p.isAccepted)},
        {QStringLiteral("hidden_reason"), rf::textValue(p.hiddenReason)},
        {QStringLiteral("link_targets"), CachedForumStore::joinLinks(p.linkTargets)},
        {QStringLiteral("is_pinned"), forumFlagValue(p.isPinned)},
        {QStringLiteral("pinned_at"), rf::timeValue(p.pinnedAt)},
        {QStringLiteral("pinned_by_user_id"), rf::textValue(p.pinnedByUserId)},
        {QStringLiteral("reaction_summary_json"), forumReactionSummaryJson(p.reactionCounts)},
        {QStringLiteral("cached_at"), rf::timeValue(at)},
    };
}

// Tells search() whether it may filter with LIKE, which in SQLite ignores case for ASCII letters
// only.
bool forumNeedleIsAscii(const QString& needle)
{
    for (const QChar c : needle) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

// Wraps the stored text as JSON because moderationStatusFromWire() takes a wire value; a row
// without a status becomes JSON null.
json forumStatusJson(const sql::Row& row)
{
    const auto status = row.optText(QStringLiteral("status"));
    return status ? json(status->toStdString()) : json(nullptr);
}

// A cached row that does not read is left out (and noted): the rest of the board, or of the topic,
// stays readable offline. True when `read` went through.
template <typename Fn>
bool readableRow(const char* where, Fn&& read)
{
    // Callers build the record completely before appending it, so a throw halfway leaves no
    // partial entry in their result.
    try {
        read();
        return true;
    } catch (const std::exception& error) {
        UnreadableRecords::note(QString::fromLatin1(where), error);
        return false;
    }
}

} // namespace

CachedForumStore::CachedForumStore(UserDatabase& database) : m_database(database) {}

// Asked for in each method, so no connection is kept from one call to the next.
sql::Database& CachedForumStore::db() { return m_database.database(); }

// One link per line: "a" and "b" become "a\nb", and no links become an empty string. A link must
// not contain a line break itself, or splitLinks() would return it as two.
QString CachedForumStore::joinLinks(const std::vector<QString>& links)
{
    return QStringList(links.begin(), links.end()).join(QLatin1Char('\n'));
}

std::vector<QString> CachedForumStore::splitLinks(const std::optional<QString>& text)
{
    // Without this test an empty text would give one empty link, because QString::split() returns
    // a single empty part for it.
    if (!text || text->isEmpty())
        return {};
    const QStringList parts = text->split(QLatin1Char('\n'));
    return {parts.begin(), parts.end()};
}

// Missing text, invalid JSON, a value that is not an object or one without "counts" all give an
// empty map, so damaged reaction data does not cost the post its row.
ForumReactionCounts CachedForumStore::cachedReactionCounts(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    const auto decoded = jsonutil::tryParse(text->toUtf8());
    if (!decoded || !decoded->is_object())
        return {};
    const auto it = decoded->find("counts");
    if (it == decoded->end())
        return {};
    return forumwire::reactionCounts(*it);
}

// Needs a row with all topic columns. An exception from one of the reads goes up to readableRow(),
// which leaves the topic out.
ForumTopic CachedForumStore::topicFromRow(const sql::Row& row)
{
    ForumTopic t;
    t.id = rf::requireText(row, "topic_id");
    t.categoryId = rf::requireText(row, "category_id");
    t.title = rf::requireText(row, "title");
    t.topicType = topicTypeFromName(row.optText(QStringLiteral("topic_type")).value_or(QString()));
    t.authorUserId = rf::optionalText(row, "author_user_id");
    t.authorName = rf::requireText(row, "author_name");
    t.replyCount = rf::requireInteger(row, "reply_count");
    t.voteCount = rf::counterOrZero(row, "vote_count");
    t.flagCount = rf::counterOrZero(row, "flag_count");
    t.isUnread = rf::flagExactlyOne(row, "is_unread");
    t.createdAt = rf::requireTime(row, "created_at");
    const auto updated = rf::optionalTime(row, "updated_at", rf::Reading::lenient);
    // Each time falls back on the one before it: a row with only a creation time of 10:00 gets
    // 10:00 for all three, and one also updated at 12:00 but without activity gets 12:00 as its
    // last activity.
    t.updatedAt = updated.value_or(t.createdAt);
    t.lastActivityAt = rf::optionalTime(row, "last_activity_at", rf::Reading::lenient).value_or(t.updatedAt);
    t.status = moderationStatusFromWire(forumStatusJson(row));
    t.acceptedPostId = rf::optionalText(row, "accepted_post_id");
    t.linkTargets = splitLinks(rf::optionalText(row, "link_targets"));
    t.isPinned = rf::flagExactlyOne(row, "is_pinned");
    t.pinnedAt = rf::optionalTime(row, "pinned_at", rf::Reading::lenient);
    t.pinnedByUserId = rf::optionalText(row, "pinned_by_user_id");
    return t;
}

// Needs the full column set, which is why its callers select *; the narrower scoring query in
// search() reads its few fields itself.
ForumPost CachedForumStore::postFromRow(const sql::Row& row)
{
    ForumPost p;
    p.id = rf::requireText(row, "post_id");
    p.topicId = rf::requireText(row, "topic_id");
    p.parentPostId = rf::optionalText(row, "parent_post_id");
    p.authorUserId = rf::optionalText(row, "author_user_id");
    p.authorIsAdmin = rf::flagExactlyOne(row, "author_is_admin");
    p.authorPostCount = rf::counterOrZero(row, "author_post_count");
    p.authorReceivedUpvotes = rf::counterOrZero(row, "author_received_upvotes");
    p.authorName = rf::requireText(row, "author_name");
    p.body = rf::requireText(row, "body");
    p.createdAt = rf::requireTime(row, "created_at");
    // The table keeps no update time; a row that has one (an older layout) gives it.
    p.updatedAt = rf::optionalTime(row, "updated_at", rf::Reading::lenient).value_or(p.createdAt);
    p.status = moderationStatusFromWire(forumStatusJson(row));
    p.isUnread = rf::flagExactlyOne(row, "is_unread");
    p.flagCount = rf::requireInteger(row, "flag_count");
    p.voteCount = rf::counterOrZero(row, "vote_count");
    p.helpfulCount = rf::counterOrZero(row, "helpful_count");
    p.reportCount = rf::counterOrZero(row, "report_count");
    p.isAccepted = rf::flagExactlyOne(row, "is_accepted");
    p.hiddenReason = rf::optionalText(row, "hidden_reason");
    p.linkTargets = splitLinks(rf::optionalText(row, "link_targets"));
    p.isPinned = rf::flagExactlyOne(row, "is_pinned");
    p.pinnedAt = rf::optionalTime(row, "pinned_at", rf::Reading::lenient);
    p.pinnedByUserId = rf::optionalText(row, "pinned_by_user_id");
    p.reactionCounts = cachedReactionCounts(rf::optionalText(row, "reaction_summary_json"));
    return p;
}

// All rows get the same cached_at and are written in one transaction. Nothing is deleted, so a
// category missing from the list keeps its row.
void CachedForumStore::saveCategories(const std::vector<ForumCategory>& categories)
{
    const UtcTime at = UtcTime::now();
    sql::Database& d = db();
    d.transaction([&] {
        for (const ForumCategory& c : categories) {
            rf::insertRow(d, QString::fromLatin1(kForumCategoriesTable),
                          {{QStringLiteral("category_id"), c.id},
                           {QStringLiteral("title"), c.title},
                           {QStringLiteral("description"), c.description},
                           {QStringLiteral("topic_count"), rf::integerValue(c.topicCount)},
                           {QStringLiteral("cached_at"), rf::timeValue(at)}},
                          true);
        }
    });
}

std::vector<ForumCategory> CachedForumStore::categories()
{
    std::vector<ForumCategory> out;
    for (const sql::Row& row : db().query(QStringLiteral(
             "SELECT category_id, title, description, topic_count FROM cached_forum_categories ORDER BY title ASC"))) {
        readableRow("forum cache categories", [&] {
            // The values fill ForumCategory by position, so their order has to follow its members.
            out.push_back({rf::requireText(row, "category_id"), rf::requireText(row, "title"),
                           rf::requireText(row, "description"), rf::requireInteger(row, "topic_count")});
        });
    }
    return out;
}

// Opens no transaction; the caller has to. A topic that is not visible is deleted with its posts,
// which is what allows forumTopicColumns() to write a fixed "visible". For A visible and B hidden,
// A is stored and whatever was cached of B goes.
void CachedForumStore::saveTopicsIn(sql::Database& d, const std::vector<ForumTopic>& topics, const UtcTime& at)
{
    for (const ForumTopic& t : topics) {
        if (t.status != ModerationStatus::visible) {
            d.exec(QStringLiteral("DELETE FROM cached_forum_topics WHERE topic_id=?"), {t.id});
            d.exec(QStringLiteral("DELETE FROM cached_forum_posts WHERE topic_id=?"), {t.id});
            continue;
        }
        rf::insertRow(d, QString::fromLatin1(kForumTopicsTable), forumTopicColumns(t, at), true);
    }
}

// Topics missing from the list stay cached; replaceTopicsForCategory() is the variant that removes
// them.
void CachedForumStore::saveTopics(const std::vector<ForumTopic>& topics)
{
    const UtcTime at = UtcTime::now();
    sql::Database& d = db();
    d.transaction([&] { saveTopicsIn(d, topics, at); });
}

// Makes the cached category match the list. With 1, 2 and 3 cached and a list of 1, a hidden 3 and
// a new 4, topics 2 and 3 are deleted with their posts, then 1 and 4 are saved. An empty list
// clears the category.
void CachedForumStore::replaceTopicsForCategory(const QString& categoryId, const std::vector<ForumTopic>& topics)
{
    sql::Database& d = db();
    std::set<QString> kept;
    for (const ForumTopic& t : topics) {
        if (t.status == ModerationStatus::visible)
            kept.insert(t.id);
    }
    d.transaction([&] {
        const auto rows =
            d.query(QStringLiteral("SELECT topic_id FROM cached_forum_topics WHERE category_id=?"), {categoryId});
        for (const sql::Row& row : rows) {
            const QString id = rf::requireText(row, "topic_id");
            // A kept topic is skipped here so that its cached posts survive; only its own row is
            // rewritten below.
            if (kept.contains(id))
                continue;
            d.exec(QStringLiteral("DELETE FROM cached_forum_topics WHERE topic_id=?"), {id});
            d.exec(QStringLiteral("DELETE FROM cached_forum_posts WHERE topic_id=?"), {id});
        }
    });
    // saveTopics() opens a transaction of its own, so it runs after the one above has ended.
    saveTopics(topics);
}

std::vector<ForumTopic> CachedForumStore::topics(const std::optional<QString>& categoryId)
{
    // The status test leaves out the rows that hideTopic() has marked.
    QString sqlText = QStringLiteral("SELECT * FROM cached_forum_topics WHERE status='visible'");
    std::vector<sql::Value> params;
    if (categoryId) {
        sqlText += QStringLiteral(" AND category_id=?");
        params.emplace_back(*categoryId);
    }
    // Pinned topics come first, the latest pinned at the top; the rest follow by last activity,
    // with update and creation time to break ties.
    sqlText += QStringLiteral(
        " ORDER BY is_pinned DESC, pinned_at DESC, last_activity_at DESC, updated_at DESC, created_at DESC");
    std::vector<ForumTopic> out;
    for (const sql::Row& row : db().query(sqlText, params))
        readableRow("forum cache topics", [&] { out.push_back(topicFromRow(row)); });
    return out;
}

// Replaces the cached posts of one topic. Must run inside a transaction, since the old rows are
// deleted before the new ones are written. The posts should all belong to topicId: the deletion
// goes by the argument, the inserted rows by each post's own topic id.
void CachedForumStore::savePostsIn(sql::Database& d, const QString& topicId, const std::vector<ForumPost>& posts,
                                   const UtcTime& at)
{
    d.exec(QStringLiteral("DELETE FROM cached_forum_posts WHERE topic_id=?"), {topicId});
    // An empty list thus just clears the topic, and posts.front() below is reached only when there
    // is a first post.
    if (posts.empty())
        return;
    // One statement for the whole list: a topic's replies are saved at once, hundreds of them.
    QStringList columns;
    for (const auto& [name, value] : forumPostColumns(posts.front(), at))
        columns << sql::quoteIdentifier(name);
    auto insert = d.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                .arg(sql::quoteIdentifier(QString::fromLatin1(kForumPostsTable)),
                                     columns.join(QStringLiteral(", ")), sql::placeholders(columns.size())));
    for (const ForumPost& p : posts) {
        const ColumnValues values = forumPostColumns(p, at);
        // SQLite accepts new bindings only on a statement that has been reset since it last ran.
        insert.reset();
        // Parameters are numbered from 1, so values[0] goes to parameter 1.
        for (size_t i = 0; i < values.size(); ++i)
            insert.bind(static_cast<int>(i) + 1, values[i].second);
        insert.exec();
    }
}

void CachedForumStore::savePosts(const QString& topicId, const std::vector<ForumPost>& posts)
{
    const UtcTime at = UtcTime::now();
    sql::Database& d = db();
    d.transaction([&] { savePostsIn(d, topicId, posts, at); });
}

// Oldest first, so the opening post leads. The result is empty both for a topic never cached and
// for one whose rows are all hidden or unreadable; the repository treats these alike.
std::vector<ForumPost> CachedForumStore::posts(const QString& topicId)
{
    std::vector<ForumPost> out;
    for (const sql::Row& row :
         db().query(QStringLiteral("SELECT * FROM cached_forum_posts WHERE topic_id=? AND status='visible' "
                                   "ORDER BY created_at ASC"),
                    {topicId}))
        readableRow("forum cache posts", [&] { out.push_back(postFromRow(row)); });
    return out;
}

// Scores topics first, then posts, keeps the best hits and finally loads the full posts for those
// alone. The needle is trimmed and lower-cased once; a blank query finds nothing.
std::vector<ForumSearchHit> CachedForumStore::search(const QString& query, const std::optional<QString>& categoryId,
                                                     bool includeReplies, size_t limit)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return {};
    QHash<QString, QString> titles;
    for (const ForumCategory& category : categories())
        titles.insert(category.id, category.title);
    const std::vector<ForumTopic> board = topics(categoryId);
    // Maps a topic id to its index in board and topicScores, so that each post row finds its topic
    // without a scan.
    QHash<QString, size_t> topicAt;
    std::vector<int64_t> topicScores(board.size());
    std::vector<ForumSearchHit> candidates;
    for (size_t i = 0; i < board.size(); ++i) {
        topicAt.insert(board[i].id, i);
        // The score is kept even when it is zero, because the topic's posts are scored with it
        // below; only a positive one makes the topic itself a hit.
        topicScores[i] = scoreTopicForSearch(board[i], needle);
        if (topicScores[i] > 0)
            candidates.push_back({board[i], std::nullopt, titles.value(board[i].categoryId), topicScores[i]});
    }
    if (includeReplies) {
        sql::Database& d = db();
        // Only the columns needed for scoring and ordering are read, as many of these rows will
        // not become hits.
        QString sqlText = QStringLiteral(
            "SELECT post_id, topic_id, body, author_name, link_targets, vote_count, created_at FROM cached_forum_posts "
            "WHERE status='visible'");
        std::vector<sql::Value> params;
        if (categoryId) {
            sqlText += QStringLiteral(" AND topic_id IN (SELECT topic_id FROM cached_forum_topics WHERE category_id=?)");
            params.emplace_back(*categoryId);
        }
        // A needle with other characters skips this filter, and every visible post of the chosen
        // scope is read and scored.
        if (forumNeedleIsAscii(needle)) {
            // Only rows that can score are read: the posts of topics scoring 3 or more, and those whose
            // text holds the needle. LIKE matches ASCII letters in either case without a lower-cased
            // copy of each text, so it finds what toLower() would, except where a letter's lower case
            // is ASCII: the Kelvin sign ("k"), and the capital I with dot ("i" and a combining dot,
            // which an ASCII needle can match only with its last letter). Rows holding those are
            // read as well when the needle could match them.
            json scoring = json::array();
            for (size_t i = 0; i < board.size(); ++i) {
                // This limit has to agree with scorePostTextForSearch(), which receives the
                // topic's score: if a lower topic score could make a post count there, its row
                // would be missed here.
                if (topicScores[i] >= 3)
                    scoring.push_back(board[i].id.toStdString());
            }
            QString pattern = needle;
            // The backslash is escaped first; done last, it would double the ones added for % and
            // _. The needle 50%_a ends up as the pattern %50\%\_a%, which matches those characters
            // literally.
            pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
            // The topic ids travel as one JSON array in a single parameter, so their number does
            // not change the statement.
            QString filter = QStringLiteral(
                "topic_id IN (SELECT value FROM json_each(?)) OR body LIKE ? ESCAPE '\\'"
                " OR author_name LIKE ? ESCAPE '\\' OR link_targets LIKE ? ESCAPE '\\'");
            // Values must be added in the order of the question marks: the category if given, the
            // id array, three patterns, then three per extra letter.
            params.emplace_back(QString::fromUtf8(jsonutil::compact(scoring)));
            for (int i = 0; i < 3; ++i)
                params.emplace_back(pattern);
            std::vector<QChar> letters;
            // For example, "kit" adds only the Kelvin sign, "wifi" only the dotted capital I, and
            // "kiwi" both.
            if (needle.contains(QLatin1Char('k')))
                letters.push_back(QChar(0x212A));
            if (needle.endsWith(QLatin1Char('i')))
                letters.push_back(QChar(0x0130));
            for (const QChar letter : letters) {
                filter += QStringLiteral(" OR instr(body, ?) > 0 OR instr(author_name, ?) > 0 OR instr(link_targets, ?) > 0");
                for (int i = 0; i < 3; ++i)
                    params.emplace_back(QString(letter));
            }
            // The parentheses are essential: AND binds tighter than OR, so without them hidden
            // posts and other categories would come in through the later alternatives.
            sqlText += QStringLiteral(" AND (") + filter + QLatin1Char(')');
        }
        auto stmt = d.prepare(sqlText);
        stmt.bindAll(params);
        while (auto row = stmt.next()) {
            readableRow("forum cache posts", [&] {
                // A return in this block ends only the lambda, and the loop goes on with the next
                // row.
                const auto topic = topicAt.constFind(rf::requireText(*row, "topic_id"));
                if (topic == topicAt.constEnd())
                    return;   // a post of a topic that is hidden or of another category
                // The score decides, not the SQL filter: a row that was read needlessly is dropped
                // here.
                const int64_t score =
                    scorePostTextForSearch(topicScores[*topic], rf::requireText(*row, "body"),
                                           rf::requireText(*row, "author_name"),
                                           splitLinks(rf::optionalText(*row, "link_targets")), needle);
                if (score <= 0)
                    return;
                // Enough of the post to order the hits; the best are read whole below.
                ForumPost partial;
                // If bestSearchHits() comes to compare another post field, that field must be
                // added both here and to the SELECT above.
                partial.id = rf::requireText(*row, "post_id");
                partial.voteCount = rf::counterOrZero(*row, "vote_count");
                partial.createdAt = rf::requireTime(*row, "created_at");
                const ForumTopic& owner = board[*topic];
                candidates.push_back({owner, std::move(partial), titles.value(owner.categoryId), score});
            });
        }
    }
    std::vector<ForumSearchHit> best = bestSearchHits(std::move(candidates), limit);
    QStringList postIds;
    for (const ForumSearchHit& hit : best) {
        if (hit.post)
            postIds << hit.post->id;
    }
    // With topic hits only there is nothing to load, and no IN list without entries is built.
    if (postIds.isEmpty())
        return best;
    // At most `limit` ids: one placeholder each.
    QStringList marks;
    std::vector<sql::Value> ids;
    for (const QString& id : postIds) {
        marks << QStringLiteral("?");
        ids.emplace_back(id);
    }
    // Keyed by id because the query returns rows in no promised order, while the hits must keep
    // their ranking.
    QHash<QString, ForumPost> whole;
    for (const sql::Row& row :
         db().query(QStringLiteral("SELECT * FROM cached_forum_posts WHERE post_id IN (%1)").arg(marks.join(u',')), ids)) {
        readableRow("forum cache posts", [&] {
            ForumPost post = postFromRow(row);
            whole.insert(post.id, std::move(post));
        });
    }
    // A post whose full row did not read keeps its partial record, so the hit stays in place with
    // just its id, votes and creation time.
    for (ForumSearchHit& hit : best) {
        if (hit.post)
            hit.post = whole.value(hit.post->id, *hit.post);
    }
    return best;
}

// Marks the topic's row as hidden instead of deleting it and clears its posts. A topic that is not
// cached is simply not matched. Saving the topic as visible later writes the status "visible"
// again, which brings it back.
void CachedForumStore::hideTopic(const QString& topicId)
{
    sql::Database& d = db();
    d.exec(QStringLiteral("UPDATE cached_forum_topics SET status='hidden' WHERE topic_id=?"), {topicId});
    savePosts(topicId, {});
}

} // namespace zyv
