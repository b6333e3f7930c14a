/*
 * Answers the forum interface from the data of ForumCatalog, with no server. Reads collect catalog
 * values on the spot and hand them to previewAnswer, which wraps them in a finished task; writes
 * and moderation decisions go to previewRefusal, whose task fails with kReadOnlyMessage. summary()
 * and changes() share previewSummary, so both report the same revision, and topics() and search()
 * share the board order. The repository keeps no state of its own between calls.
 */
#include "core/forum/static_forum_repository.h"

#include "core/forum/forum_catalog.h"

namespace zyv {

namespace {

// Takes the value into the coroutine's own frame; with no co_await inside, the task is already
// finished when the caller gets it.
template <typename T>
QCoro::Task<T> previewAnswer(T value)
{
    co_return value;
}

// The co_return after the throw is unreachable but makes this a coroutine. Without it the
// exception would leave the plain call itself; as it is, the task stores it and throws it when
// awaited. It also means that T needs a default constructor.
template <typename T>
QCoro::Task<T> previewRefusal()
{
    throw ForumRepositoryException(QString::fromLatin1(StaticForumRepository::kReadOnlyMessage));
    co_return T{};
}

// The two scans start from empty dates, so a catalog without topics or replies leaves that date
// unset. The revision is derived from latestActivityAt and must be computed after it.
ForumSummary previewSummary()
{
    ForumSummary s;
    for (const ForumTopic& topic : ForumCatalog::topics())
        s.latestTopicAt = latestDate(s.latestTopicAt, topic.createdAt);
    for (const ForumPost& post : ForumCatalog::posts()) {
        // A post without a parent is not a reply, so it does not move latestReplyAt.
        if (post.parentPostId)
            s.latestReplyAt = latestDate(s.latestReplyAt, post.createdAt);
    }
    s.latestActivityAt = latestFreshness(ForumCatalog::topics());
    s.revision = revisionOf(s.latestActivityAt);
    return s;
}

// Whether the time is after `since`: as instants when `since` is a time, else as ISO texts.
bool previewDateAfter(const std::optional<UtcTime>& time, const std::optional<QString>& since)
{
    // With no time or no reference point there is nothing to compare, so a first call without
    // `since` reports no news.
    if (!time || !since || since->isEmpty())
        return false;
    // Strictly later: an item dated exactly at `since` counts as already seen.
    if (const auto parsed = UtcTime::parse(*since))
        return *time > *parsed;
    // For a `since` that is no time, such as "latest", the texts are compared by character: an ISO
    // text starting with 2 sorts before l, so the answer is false.
    return time->toIso() > *since;
}

} // namespace

QCoro::Task<std::vector<ForumCategory>> StaticForumRepository::categories()
{
    return previewAnswer(ForumCatalog::categories());
}

QCoro::Task<std::vector<ForumTopic>> StaticForumRepository::topics(std::optional<QString> categoryId, ForumTopicSort)
{
    // The board order holds whatever sort is asked for; a missing category id means all topics.
    return previewAnswer(
        sortTopicsForBoard(categoryId ? ForumCatalog::topicsForCategory(*categoryId) : ForumCatalog::topics()));
}

QCoro::Task<std::vector<ForumPost>> StaticForumRepository::posts(QString topicId)
{
    return previewAnswer(ForumCatalog::postsForTopic(topicId));
}

QCoro::Task<std::vector<ForumReactionType>> StaticForumRepository::reactionTypes()
{
    return previewAnswer(ForumCatalog::reactionTypes());
}

QCoro::Task<ForumSummary> StaticForumRepository::summary() { return previewAnswer(previewSummary()); }

QCoro::Task<ForumChanges> StaticForumRepository::changes(std::optional<QString> since, std::optional<QString> topicId)
{
    const ForumSummary summary = previewSummary();
    ForumChanges c;
    // A call about one topic does not report new topics, even when the catalog has one later than
    // `since`.
    c.hasNewTopics = !topicId && previewDateAfter(summary.latestTopicAt, since);
    std::optional<UtcTime> replyAt = summary.latestReplyAt;
    if (topicId) {
        // Drops the catalog-wide reply date, so a newer reply in another topic cannot count for
        // this one; a topic without replies leaves it empty and hasNewReplies false.
        replyAt.reset();
        for (const ForumPost& post : ForumCatalog::postsForTopic(*topicId)) {
            if (post.parentPostId)
                replyAt = latestDate(replyAt, post.createdAt);
        }
    }
    c.hasNewReplies = previewDateAfter(replyAt, since);
    c.revision = summary.revision;
    return previewAnswer(c);
}

QCoro::Task<std::vector<ForumSearchHit>> StaticForumRepository::search(QString query,
                                                                        std::optional<QString> categoryId,
                                                                        bool includeReplies)
{
    const auto topics =
        sortTopicsForBoard(categoryId ? ForumCatalog::topicsForCategory(*categoryId) : ForumCatalog::topics());
    const ForumSearchSource source{
        [](const QString& topicId) { return ForumCatalog::postsForTopic(topicId); },
        [](const QString& id) {
            for (const ForumCategory& category : ForumCatalog::categories()) {
                if (category.id == id)
                    return category.title;
            }
            return QString();
        },
    };
    return previewAnswer(searchForumTopics(topics, source, query, includeReplies));
}

QCoro::Task<std::optional<ForumReputation>> StaticForumRepository::reputation()
{
    return previewAnswer(std::optional<ForumReputation>());
}

QCoro::Task<ForumReadMarkResult> StaticForumRepository::markTopicRead(QString topicId)
{
    // The mark is answered but not stored: the result carries the current time and the number of
    // posts the catalog has for the topic, 0 if it has none.
    const auto count = static_cast<int64_t>(ForumCatalog::postsForTopic(topicId).size());
    return previewAnswer(ForumReadMarkResult{topicId, UtcTime::now(), count});
}

QCoro::Task<std::vector<ForumModerationPost>> StaticForumRepository::moderationQueue()
{
    return previewAnswer(std::vector<ForumModerationPost>());
}

QCoro::Task<std::vector<ForumModerationTopic>> StaticForumRepository::moderationTopicQueue()
{
    return previewAnswer(std::vector<ForumModerationTopic>());
}

// Nothing typed by the user is kept in the preview.
QCoro::Task<ForumTopic> StaticForumRepository::createTopic(ForumTopicDraft) { return previewRefusal<ForumTopic>(); }
QCoro::Task<ForumPost> StaticForumRepository::createReply(ForumReplyDraft) { return previewRefusal<ForumPost>(); }
QCoro::Task<ForumTopic> StaticForumRepository::updateTopic(QString, QString, QString, std::vector<QString>)
{
    return previewRefusal<ForumTopic>();
}
QCoro::Task<ForumTopic> StaticForumRepository::deleteTopic(QString) { return previewRefusal<ForumTopic>(); }
QCoro::Task<ForumPost> StaticForumRepository::updatePost(QString, QString, std::vector<QString>)
{
    return previewRefusal<ForumPost>();
}
QCoro::Task<ForumPost> StaticForumRepository::deletePost(QString) { return previewRefusal<ForumPost>(); }
QCoro::Task<ForumVoteResult> StaticForumRepository::upvotePost(QString) { return previewRefusal<ForumVoteResult>(); }
QCoro::Task<ForumVoteResult> StaticForumRepository::unvotePost(QString) { return previewRefusal<ForumVoteResult>(); }
QCoro::Task<ForumReactionResult> StaticForumRepository::reactPost(QString, QString)
{
    return previewRefusal<ForumReactionResult>();
}
QCoro::Task<ForumReactionResult> StaticForumRepository::unreactPost(QString, QString)
{
    return previewRefusal<ForumReactionResult>();
}
QCoro::Task<ForumFlagResult> StaticForumRepository::flagPost(QString, QString)
{
    return previewRefusal<ForumFlagResult>();
}
QCoro::Task<ForumFlagResult> StaticForumRepository::unflagPost(QString) { return previewRefusal<ForumFlagResult>(); }
QCoro::Task<ForumFlagResult> StaticForumRepository::flagTopic(QString, QString)
{
    return previewRefusal<ForumFlagResult>();
}
QCoro::Task<ForumFlagResult> StaticForumRepository::unflagTopic(QString) { return previewRefusal<ForumFlagResult>(); }
QCoro::Task<ForumReportResult> StaticForumRepository::reportPost(QString, QString, bool)
{
    return previewRefusal<ForumReportResult>();
}
QCoro::Task<ForumTopic> StaticForumRepository::pinTopic(QString) { return previewRefusal<ForumTopic>(); }
QCoro::Task<ForumTopic> StaticForumRepository::unpinTopic(QString) { return previewRefusal<ForumTopic>(); }
QCoro::Task<ForumPost> StaticForumRepository::pinPost(QString) { return previewRefusal<ForumPost>(); }
QCoro::Task<ForumPost> StaticForumRepository::unpinPost(QString) { return previewRefusal<ForumPost>(); }
QCoro::Task<ForumModerationReviewResult> StaticForumRepository::reviewPost(QString, ForumModerationAction, QString)
{
    return previewRefusal<ForumModerationReviewResult>();
}
QCoro::Task<ForumModerationTopicReviewResult> StaticForumRepository::reviewTopic(QString, ForumModerationAction,
                                                                                 QString)
{
    return previewRefusal<ForumModerationTopicReviewResult>();
}

} // namespace zyv
