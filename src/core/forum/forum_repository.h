/*
 * Sets out the forum as an abstract interface of coroutines, with an exception that can carry an
 * HTTP status. Every operation takes its arguments by value, because a coroutine may still need
 * them after the caller's own objects are gone, and its result or exception reaches whoever awaits
 * the task. Creating, editing, deleting and pinning give back the topic or post itself, while
 * votes, reactions, flags and reviews give back a result record.
 */
#pragma once

#include "core/forum/forum_records.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// What a forum operation failed with; the text is the message alone.
class ForumRepositoryException : public UserFacingError {
public:
    explicit ForumRepositoryException(const QString& message, std::optional<int> statusCode = std::nullopt)
        : UserFacingError(message), m_statusCode(statusCode)
    {
    }
    // RemoteForumRepository sets this only when the server answered with a failing status. It is
    // empty for a refused id, a missing sign-in or no network, so test it before reading.
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    std::optional<int> m_statusCode;
};

// The one way the application reads and writes the forum. Operations that need a signed-in
// account fail with ForumRepositoryException when there is none.
class ForumRepository {
public:
    // Lets an implementation be destroyed through a pointer to this interface.
    virtual ~ForumRepository() = default;

    virtual QCoro::Task<std::vector<ForumCategory>> categories() = 0;
    // Without a category no filter is sent. Default arguments follow the static type, so calls
    // through this interface use these whatever an override declares.
    virtual QCoro::Task<std::vector<ForumTopic>> topics(std::optional<QString> categoryId = std::nullopt,
                                                        ForumTopicSort sort = ForumTopicSort::recentActivity) = 0;
    virtual QCoro::Task<std::vector<ForumPost>> posts(QString topicId) = 0;
    virtual QCoro::Task<std::vector<ForumReactionType>> reactionTypes() = 0;
    virtual QCoro::Task<ForumSummary> summary() = 0;
    // Both arguments narrow the answer; the remote implementation treats empty text like none and
    // leaves the filter out.
    virtual QCoro::Task<ForumChanges> changes(std::optional<QString> since = std::nullopt,
                                              std::optional<QString> topicId = std::nullopt) = 0;
    virtual QCoro::Task<std::vector<ForumSearchHit>> search(QString query, std::optional<QString> categoryId,
                                                            bool includeReplies) = 0;
    virtual QCoro::Task<std::optional<ForumReputation>> reputation() = 0;
    virtual QCoro::Task<ForumReadMarkResult> markTopicRead(QString topicId) = 0;

    virtual QCoro::Task<ForumTopic> createTopic(ForumTopicDraft draft) = 0;
    virtual QCoro::Task<ForumPost> createReply(ForumReplyDraft draft) = 0;
    // Title, body and links are all sent on each edit, so pass the present value for whatever
    // should stay unchanged.
    virtual QCoro::Task<ForumTopic> updateTopic(QString topicId, QString title, QString body,
                                                std::vector<QString> linkTargets) = 0;
    virtual QCoro::Task<ForumTopic> deleteTopic(QString topicId) = 0;
    virtual QCoro::Task<ForumPost> updatePost(QString postId, QString body, std::vector<QString> linkTargets) = 0;
    virtual QCoro::Task<ForumPost> deletePost(QString postId) = 0;
    virtual QCoro::Task<ForumVoteResult> upvotePost(QString postId) = 0;
    virtual QCoro::Task<ForumVoteResult> unvotePost(QString postId) = 0;
    virtual QCoro::Task<ForumReactionResult> reactPost(QString postId, QString reactionId) = 0;
    virtual QCoro::Task<ForumReactionResult> unreactPost(QString postId, QString reactionId) = 0;
    virtual QCoro::Task<ForumFlagResult> flagPost(QString postId, QString reason) = 0;
    virtual QCoro::Task<ForumFlagResult> unflagPost(QString postId) = 0;
    virtual QCoro::Task<ForumFlagResult> flagTopic(QString topicId, QString reason) = 0;
    virtual QCoro::Task<ForumFlagResult> unflagTopic(QString topicId) = 0;
    // With reportAuthor false this sends the same request as flagPost(); true sends the reason to
    // a separate address for reporting the author.
    virtual QCoro::Task<ForumReportResult> reportPost(QString postId, QString reason, bool reportAuthor) = 0;
    virtual QCoro::Task<ForumTopic> pinTopic(QString topicId) = 0;
    virtual QCoro::Task<ForumTopic> unpinTopic(QString topicId) = 0;
    virtual QCoro::Task<ForumPost> pinPost(QString postId) = 0;
    virtual QCoro::Task<ForumPost> unpinPost(QString postId) = 0;

    virtual QCoro::Task<std::vector<ForumModerationPost>> moderationQueue() = 0;
    virtual QCoro::Task<std::vector<ForumModerationTopic>> moderationTopicQueue() = 0;
    // A note that is blank after trimming is left out of the request.
    virtual QCoro::Task<ForumModerationReviewResult> reviewPost(QString postId, ForumModerationAction action,
                                                                QString note) = 0;
    virtual QCoro::Task<ForumModerationTopicReviewResult> reviewTopic(QString topicId, ForumModerationAction action,
                                                                      QString note) = 0;
};

} // namespace zyv
