#pragma once

#include "core/forum/forum_records.h"
#include "platform/sqlite/database.h"

#include <optional>
#include <vector>

namespace zyv {

class UserDatabase;

// The forum as the server last returned it, in three tables of the user database, so that it can
// be read and searched without a connection. Only server records are stored. Every call runs
// synchronously; each save is one transaction, and errors reach the caller.
class CachedForumStore {
public:
    explicit CachedForumStore(UserDatabase& database);

    void saveCategories(const std::vector<ForumCategory>& categories);
    // By title, byte-wise.
    std::vector<ForumCategory> categories();

    // Visible topics are stored; any other status removes the topic and its posts.
    void saveTopics(const std::vector<ForumTopic>& topics);
    // The category's cached topics become the visible topics of the list.
    void replaceTopicsForCategory(const QString& categoryId, const std::vector<ForumTopic>& topics);
    // Visible topics, pinned first (latest pin first), then by activity.
    std::vector<ForumTopic> topics(const std::optional<QString>& categoryId = std::nullopt);

    // Replaces every cached post of the topic.
    void savePosts(const QString& topicId, const std::vector<ForumPost>& posts);
    // Visible posts, oldest first.
    std::vector<ForumPost> posts(const QString& topicId);

    void hideTopic(const QString& topicId);

    // The search over the cached forum: every visible topic that scores, and with replies every
    // visible post that scores, the best `limit` in hit order (a blank query finds nothing). Posts
    // are scored from their text columns; only those among the best are read whole.
    std::vector<ForumSearchHit> search(const QString& query, const std::optional<QString>& categoryId,
                                       bool includeReplies, size_t limit = 40);

    // Link lists as the cache keeps them: newline-joined, empty text for none.
    static QString joinLinks(const std::vector<QString>& links);
    static std::vector<QString> splitLinks(const std::optional<QString>& text);
    // The "counts" of a stored reaction summary; what cannot be read is dropped.
    static ForumReactionCounts cachedReactionCounts(const std::optional<QString>& text);

    static ForumTopic topicFromRow(const sql::Row& row);
    static ForumPost postFromRow(const sql::Row& row);

private:
    sql::Database& db();
    void saveTopicsIn(sql::Database& db, const std::vector<ForumTopic>& topics, const UtcTime& at);
    void savePostsIn(sql::Database& db, const QString& topicId, const std::vector<ForumPost>& posts,
                     const UtcTime& at);

    UserDatabase& m_database;
};

} // namespace zyv
