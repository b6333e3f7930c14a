/*
 * Puts the forum interface on top of HTTP: a caller awaits the task a method returns, and the
 * private request() carries the HTTP method, path, query pairs and optional JSON body out and a
 * JSON answer back. The public methods speak in forum types, so JSON stays behind this class. The
 * configuration, timeout and credential store given at construction are the object's whole state
 * and are shared by its calls. Apart from topic(), the public calls override ForumRepository, so a
 * caller holding that interface does not need to know which implementation answers.
 */
#pragma once

#include "core/forum/forum_repository.h"
#include "platform/http/zyv_api_config.h"

#include <chrono>

namespace zyv {

class CredentialStore;

// The server's forum API. Each call reads the stored access token itself, sends one request
// through a client of its own and reads the answer; nothing is cached or retried here. A call that
// needs an account fails with "Sign in before posting." before anything is sent.
class RemoteForumRepository final : public ForumRepository {
public:
    // Eight seconds, used when the caller passes no timeout. The unit is part of the type: a bare
    // 8000 does not convert, while a value in seconds converts exactly.
    static constexpr std::chrono::milliseconds kDefaultTimeout{8000};

    // Explicit, so a bare configuration does not turn silently into a repository. The store is
    // borrowed: it is a plain pointer and no destructor here frees it, so it has to outlive this
    // object and the calls still running.
    explicit RemoteForumRepository(ZYVApiConfig config, std::chrono::milliseconds timeout = kDefaultTimeout,
                                   CredentialStore* credentials = nullptr);

    QCoro::Task<std::vector<ForumCategory>> categories() override;
    // Default arguments follow the static type of the call: these apply when calling through this
    // class, while a call through ForumRepository takes the defaults declared there. The two sets
    // have to agree for both to act alike.
    QCoro::Task<std::vector<ForumTopic>> topics(std::optional<QString> categoryId = std::nullopt,
                                                        ForumTopicSort sort = ForumTopicSort::recentActivity) override;
    QCoro::Task<std::vector<ForumPost>> posts(QString topicId) override;
    QCoro::Task<std::vector<ForumReactionType>> reactionTypes() override;
    QCoro::Task<ForumSummary> summary() override;
    QCoro::Task<ForumChanges> changes(std::optional<QString> since = std::nullopt,
                                              std::optional<QString> topicId = std::nullopt) override;
    QCoro::Task<std::vector<ForumSearchHit>> search(QString query, std::optional<QString> categoryId,
                                                            bool includeReplies) override;
    QCoro::Task<std::optional<ForumReputation>> reputation() override;
    QCoro::Task<ForumReadMarkResult> markTopicRead(QString topicId) override;

    QCoro::Task<ForumTopic> createTopic(ForumTopicDraft draft) override;
    QCoro::Task<ForumPost> createReply(ForumReplyDraft draft) override;
    QCoro::Task<ForumTopic> updateTopic(QString topicId, QString title, QString body,
                                                std::vector<QString> linkTargets) override;
    QCoro::Task<ForumTopic> deleteTopic(QString topicId) override;
    QCoro::Task<ForumPost> updatePost(QString postId, QString body, std::vector<QString> linkTargets) override;
    QCoro::Task<ForumPost> deletePost(QString postId) override;
    QCoro::Task<ForumVoteResult> upvotePost(QString postId) override;
    QCoro::Task<ForumVoteResult> unvotePost(QString postId) override;
    QCoro::Task<ForumReactionResult> reactPost(QString postId, QString reactionId) override;
    QCoro::Task<ForumReactionResult> unreactPost(QString postId, QString reactionId) override;
    QCoro::Task<ForumFlagResult> flagPost(QString postId, QString reason) override;
    QCoro::Task<ForumFlagResult> unflagPost(QString postId) override;
    QCoro::Task<ForumFlagResult> flagTopic(QString topicId, QString reason) override;
    QCoro::Task<ForumFlagResult> unflagTopic(QString topicId) override;
    QCoro::Task<ForumReportResult> reportPost(QString postId, QString reason, bool reportAuthor) override;
    QCoro::Task<ForumTopic> pinTopic(QString topicId) override;
    QCoro::Task<ForumTopic> unpinTopic(QString topicId) override;
    QCoro::Task<ForumPost> pinPost(QString postId) override;
    QCoro::Task<ForumPost> unpinPost(QString postId) override;

    QCoro::Task<std::vector<ForumModerationPost>> moderationQueue() override;
    QCoro::Task<std::vector<ForumModerationTopic>> moderationTopicQueue() override;
    QCoro::Task<ForumModerationReviewResult> reviewPost(QString postId, ForumModerationAction action,
                                                                QString note) override;
    QCoro::Task<ForumModerationTopicReviewResult> reviewTopic(QString topicId, ForumModerationAction action,
                                                                      QString note) override;

    // One topic as the server has it now.
    QCoro::Task<ForumTopic> topic(QString topicId);

private:
    using ForumQueryPairs = QList<QPair<QString, QString>>;
    // Every call goes through here (see the source for the steps).
    QCoro::Task<json> request(QString method, QString path, ForumQueryPairs query = {},
                              std::optional<json> body = std::nullopt, bool requireAuth = false);

    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
    CredentialStore* m_credentials;
};

} // namespace zyv
