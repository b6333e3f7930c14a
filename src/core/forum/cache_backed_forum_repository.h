#pragma once

#include "core/forum/forum_repository.h"

#include <functional>
#include <memory>

namespace zyv {

class CachedForumStore;
class RemoteForumRepository;

// The forum repository the application uses: every call goes to the server first. What a read
// returns is cached, and a read that fails answers from the cache, else from the preview forum;
// writes are only ever answered by the server. Once the server has applied a write, its record is
// returned whatever happens to the cache writes and fetches that follow (they are logged).
class CacheBackedForumRepository final : public ForumRepository {
public:
    CacheBackedForumRepository(std::shared_ptr<RemoteForumRepository> remote, std::shared_ptr<CachedForumStore> cache,
                               std::shared_ptr<ForumRepository> preview);

    // Where the last read was answered, and whether any read since the last reset used the cache.
    ForumReadSource lastReadSource() const { return m_lastReadSource; }
    bool cacheUsed() const { return m_cacheUsed; }
    void resetReadSource();
    // The cache itself, which the board reads at once before the server answers.
    const std::shared_ptr<CachedForumStore>& store() const { return m_cache; }

    QCoro::Task<std::vector<ForumCategory>> categories() override;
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

private:
    void mark(ForumReadSource source);
    template <typename T>
    QCoro::Task<std::vector<T>> listRead(std::function<QCoro::Task<std::vector<T>>()> fromServer,
                                         std::function<std::vector<T>()> fromCache,
                                         std::function<QCoro::Task<std::vector<T>>()> fromPreview);
    QCoro::Task<std::vector<ForumSearchHit>> serverSearch(QString query, std::optional<QString> categoryId,
                                                          bool includeReplies);
    QCoro::Task<std::vector<ForumSearchHit>> localSearch(QString query, std::optional<QString> categoryId,
                                                         bool includeReplies);
    // The cache effect of a write the server accepted: failures are logged, never thrown.
    void afterWrite(const char* operation, const std::function<void()>& cacheStep);
    QCoro::Task<> refetchPosts(const char* operation, QString topicId);
    void replaceCachedPost(const ForumPost& post);
    // A topic or post the server returned after a write, put in the cache.
    QCoro::Task<ForumTopic> cachedTopicWrite(const char* operation, QCoro::Task<ForumTopic> sent);
    QCoro::Task<ForumPost> cachedPostWrite(QCoro::Task<ForumPost> sent);

    std::shared_ptr<RemoteForumRepository> m_remote;
    std::shared_ptr<CachedForumStore> m_cache;
    std::shared_ptr<ForumRepository> m_preview;
    ForumReadSource m_lastReadSource = ForumReadSource::remote;
    bool m_cacheUsed = false;
    // Calls in flight hold a weak reference: once it expires, they stop at their next step.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace zyv
