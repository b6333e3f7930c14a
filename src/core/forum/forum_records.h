#pragma once

#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zyv {

enum class ForumTopicType { discussion, question };
enum class ForumTopicSort { recentActivity };
enum class ForumReadSource { remote, cache, bundledFallback };
enum class ForumModerationAction { restore, remove, warn, suspend, clearRestriction };
enum class ModerationStatus { visible, hidden, hiddenByFlags, hiddenByAdmin, deleted, flagged };

QString topicTypeName(ForumTopicType type);            // "discussion", "question"
ForumTopicType topicTypeFromName(const QString& name); // discussion for anything unknown
QString topicTypeLabel(ForumTopicType type);           // "Discussion", "Question"
QString sortQueryValue(ForumTopicSort sort);           // "recent"
QString queryValue(ForumModerationAction action);      // "delete", "clear_restriction", …
QString moderationStatusWireText(ModerationStatus status);   // "hidden_by_flags"
QString moderationStatusName(ModerationStatus status);       // the value's own name, "hiddenByFlags"
QString moderationStatusLabel(ModerationStatus status);      // "Hidden by flags"
// The raw value against the wire texts; anything else (absent, another type) is visible.
ModerationStatus moderationStatusFromWire(const json& value);

// Reactions by id, in the order the server or the cache listed them.
using ForumReactionCounts = std::vector<std::pair<QString, int64_t>>;

struct ForumCategory {
    QString id;
    QString title;
    QString description;
    int64_t topicCount = 0;
    bool operator==(const ForumCategory&) const = default;
};

struct ForumTopic {
    QString id;
    QString categoryId;
    QString title;
    ForumTopicType topicType = ForumTopicType::discussion;
    QString authorName;
    int64_t replyCount = 0;
    int64_t voteCount = 0;
    int64_t flagCount = 0;
    bool isUnread = false;
    UtcTime createdAt;
    UtcTime updatedAt;
    UtcTime lastActivityAt;
    ModerationStatus status = ModerationStatus::visible;
    std::optional<QString> acceptedPostId;
    std::vector<QString> linkTargets;
    std::optional<QString> authorUserId;
    bool isPinned = false;
    std::optional<UtcTime> pinnedAt;
    std::optional<QString> pinnedByUserId;
    bool canEdit = false;
    bool canDelete = false;

    // The latest of creation, update and last activity.
    UtcTime freshnessAt() const;
    ForumTopic copyWith(int64_t newFlagCount, ModerationStatus newStatus) const;
    bool operator==(const ForumTopic&) const = default;
};

struct ForumPost {
    QString id;
    QString topicId;
    QString authorName;
    QString body;
    UtcTime createdAt;
    UtcTime updatedAt;
    ModerationStatus status = ModerationStatus::visible;
    bool isUnread = false;
    int64_t flagCount = 0;
    int64_t voteCount = 0;
    int64_t helpfulCount = 0;
    int64_t reportCount = 0;
    bool isAccepted = false;
    std::optional<QString> hiddenReason;
    std::optional<QString> parentPostId;
    std::vector<QString> linkTargets;
    bool isPinned = false;
    std::optional<UtcTime> pinnedAt;
    std::optional<QString> pinnedByUserId;
    ForumReactionCounts reactionCounts;
    std::set<QString> reactedReactionIds;
    std::optional<QString> authorUserId;
    bool authorIsAdmin = false;
    int64_t authorPostCount = 0;
    int64_t authorReceivedUpvotes = 0;
    bool canEdit = false;
    bool canDelete = false;
    bool votedByCurrentUser = false;

    bool wasEdited() const { return updatedAt > createdAt; }
    bool operator==(const ForumPost&) const = default;
};

struct ForumSummary {
    int64_t unreadTopicCount = 0;
    int64_t unreadReplyCount = 0;
    std::optional<UtcTime> latestTopicAt;
    std::optional<UtcTime> latestReplyAt;
    std::optional<UtcTime> latestActivityAt;
    std::optional<QString> revision;
    bool operator==(const ForumSummary&) const = default;
};

struct ForumChanges {
    std::optional<QString> userId;
    std::optional<QString> discussStatus;
    bool hasNewTopics = false;
    bool hasNewReplies = false;
    std::optional<QString> revision;
    bool operator==(const ForumChanges&) const = default;
};

struct ForumSearchHit {
    ForumTopic topic;
    std::optional<ForumPost> post;
    QString categoryTitle;
    int64_t score = 0;
    bool operator==(const ForumSearchHit&) const = default;
};

struct ForumReactionType {
    QString id;
    QString label;
    QString iconKey;
    int64_t sortOrder = 0;
    bool isActive = true;
    bool operator==(const ForumReactionType&) const = default;
};

struct ForumReputation {
    QString userId;
    std::optional<int64_t> score;
    std::optional<int64_t> receivedUpvotes;
    std::optional<int64_t> receivedReplies;
    std::optional<int64_t> helpfulPosts;
    std::vector<QString> badges;
    UtcTime updatedAt;
    bool operator==(const ForumReputation&) const = default;
};

struct ForumVoteResult {
    int64_t voteCount = 0;
    bool votedByCurrentUser = true;
    std::optional<int64_t> helpfulCount;
    std::optional<ForumReputation> reputation;
};

struct ForumReactionResult {
    QString reactionId;
    int64_t reactionCount = 0;
    bool reactedByCurrentUser = false;
};

struct ForumFlagResult {
    QString targetType;
    QString targetId;
    int64_t flagCount = 0;
    ModerationStatus status = ModerationStatus::visible;
    std::optional<QString> hiddenReason;
    bool flaggedByCurrentUser = true;
};

struct ForumReportResult {
    ModerationStatus status = ModerationStatus::visible;
};

struct ForumReadMarkResult {
    QString topicId;
    UtcTime readAt;
    std::optional<int64_t> readPostCount;
};

struct ForumModerationPost {
    ForumPost post;
    int64_t openReportCount = 0;
    QString authorDiscussStatus = QStringLiteral("clear");
    int64_t authorReportCount = 0;
};

struct ForumModerationTopic {
    ForumTopic topic;
    int64_t openReportCount = 0;
};

struct ForumModerationReviewResult {
    ForumModerationPost post;
    ForumModerationAction action = ForumModerationAction::warn;
    QString auditId;
    bool targetUserRestricted = false;
};

struct ForumModerationTopicReviewResult {
    ForumModerationTopic topic;
    ForumModerationAction action = ForumModerationAction::warn;
    QString auditId;
    bool targetUserRestricted = false;
};

struct ForumTopicDraft {
    QString categoryId;
    QString title;
    QString body;
    ForumTopicType topicType = ForumTopicType::discussion;
    std::vector<QString> linkTargets;
};

struct ForumReplyDraft {
    QString topicId;
    QString body;
    std::vector<QString> linkTargets;
};

// The server's forum documents as records. Each reader fails with RecordError naming the key
// (never with ForumRepositoryException) when a required key is absent or mistyped.
namespace forumwire {

ForumCategory categoryFromJson(const json& doc);
ForumTopic topicFromJson(const json& doc);
ForumPost postFromJson(const json& doc);
ForumSummary summaryFromJson(const json& doc);
ForumChanges changesFromJson(const json& doc);
ForumSearchHit searchHitFromJson(const json& doc);
ForumReactionType reactionTypeFromJson(const json& doc);
ForumVoteResult voteFromJson(const json& doc);
ForumReactionResult reactionFromJson(const json& doc);
ForumFlagResult flagFromJson(const json& doc);
ForumReputation reputationFromJson(const json& doc);
std::optional<ForumReputation> maybeReputation(const json& value);
ForumReadMarkResult readMarkFromJson(const json& doc);
ForumModerationPost moderationPostFromJson(const json& doc);
ForumModerationTopic moderationTopicFromJson(const json& doc);
ForumModerationReviewResult moderationReviewFromJson(const json& doc);
ForumModerationTopicReviewResult moderationTopicReviewFromJson(const json& doc);

// The most topics of one category the device reads, keeps and shows: the board lists the latest
// of them, and a server that sends tens of thousands would otherwise stall the device.
inline constexpr size_t kTopicsPerCategoryLimit = 500;
// A topic list answer, {"topics": [...]}. With a category: only that category's topics (a server
// that mixes others in is not believed), at most kTopicsPerCategoryLimit of them, the first in
// board order. Fit for a worker thread.
std::vector<ForumTopic> readTopicList(const QByteArray& utf8, const std::optional<QString>& categoryId);

ForumModerationAction moderationActionFromJson(const json& value);   // warn when none matches
// The string elements of an array, in order; anything else gives none.
std::vector<QString> strings(const json& value);
// Positive counts under non-empty keys: integers, or texts that read as integers.
ForumReactionCounts reactionCounts(const json& value);

} // namespace forumwire

// a when b is not strictly after it, else b.
std::optional<UtcTime> latestDate(const std::optional<UtcTime>& a, const std::optional<UtcTime>& b);

// Board order: pinned first (latest pin first), then the freshest, then by title.
bool compareForumTopicsForBoard(const ForumTopic& a, const ForumTopic& b);
std::vector<ForumTopic> sortTopicsForBoard(std::vector<ForumTopic> topics);

// Search scores of a query that is already trimmed and lower-cased; an empty query scores 0.
int64_t scoreTextForSearch(const QString& text, const QString& query, int64_t points);
int64_t scoreTopicForSearch(const ForumTopic& topic, const QString& query);
int64_t scorePostForSearch(const ForumPost& post, const ForumTopic& topic, const QString& query);
// The same from a post's text alone, given its topic's score.
int64_t scorePostTextForSearch(int64_t topicScore, const QString& body, const QString& authorName,
                               const std::vector<QString>& linkTargets, const QString& query);
// Higher score, then more votes, then newer.
bool compareForumSearchHits(const ForumSearchHit& a, const ForumSearchHit& b);
// The best `limit` hits in that order.
std::vector<ForumSearchHit> bestSearchHits(std::vector<ForumSearchHit> hits, size_t limit = 40);

// The search over a board's topics that the preview and the cache share: every topic that scores
// is a hit; with replies, every post of every topic that scores too. The query is trimmed and
// lower-cased here; a blank one finds nothing. The best 40 in hit order.
struct ForumSearchSource {
    std::function<std::vector<ForumPost>(const QString& topicId)> postsOf;
    std::function<QString(const QString& categoryId)> categoryTitle;
};
std::vector<ForumSearchHit> searchForumTopics(const std::vector<ForumTopic>& topics, const ForumSearchSource& source,
                                              const QString& query, bool includeReplies);

// The latest freshness of the topics, none for none.
std::optional<UtcTime> latestFreshness(const std::vector<ForumTopic>& topics);
// A revision the client makes itself: the time as ISO text, none for none.
std::optional<QString> revisionOf(const std::optional<UtcTime>& time);

} // namespace zyv
