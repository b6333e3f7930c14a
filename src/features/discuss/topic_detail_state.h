#pragma once

#include "core/access/user_access_profile.h"
#include "core/forum/forum_event_service.h"
#include "core/forum/forum_records.h"
#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zyv {

class ForumRepository;
class UserProfileController;

// What the board hands the topic page.
struct TopicDetailParams {
    ForumTopic topic;
    QString categoryTitle;
    std::vector<ForumPost> initialPosts;    // the opening post included
    std::optional<QString> highlightedPostId;
    // Where the initial posts came from: the server, the device's cache or the preview.
    ForumReadSource initialSource = ForumReadSource::remote;
    bool canWrite = false;
    bool canInteract = false;
    bool isAdmin = false;
    std::function<void()> onChanged;
    std::function<void()> onUnreadChanged;
    std::function<void()> onPostingLocked;
    std::function<QCoro::Task<>(ForumPost)> onReportPost;
    std::function<QCoro::Task<bool>(ForumPost)> onDeletePost;
};

struct PostEditResult {
    QString body;
    bool deleteRequested = false;
};

struct TopicEditResult {
    QString title;
    QString body;
    bool deleteRequested = false;
};

namespace topicdetail {

bool sameInstant(const UtcTime& a, const UtcTime& b);
bool sameAuthor(const ForumPost& post, const ForumTopic& topic);
// Earliest creation; of two at one instant, the smaller id.
std::optional<ForumPost> oldestPost(const std::vector<ForumPost>& posts);
// The post made with the topic: same instant and author, else the author's oldest, else the oldest.
std::optional<ForumPost> rootPost(const ForumTopic& topic, const std::vector<ForumPost>& posts);
std::vector<ForumPost> replyPosts(const std::vector<ForumPost>& posts, const std::optional<ForumPost>& root);
bool comparePostsByNewest(const ForumPost& a, const ForumPost& b);
// Pinned first (latest pin first), then votes unless newest first, then newest, then id.
std::vector<ForumPost> sortedReplyPosts(std::vector<ForumPost> replies, bool newestFirst);
std::optional<QString> revisionForPosts(const std::vector<ForumPost>& posts);
bool canEditTopic(const ForumTopic& topic, const std::optional<ForumPost>& opening, const UserAccessProfile& profile);
bool canEditPost(const ForumPost& post, const UserAccessProfile& profile);

} // namespace topicdetail

// The topic page's state and actions, without a window. Results that arrive after the state is
// gone are dropped; no list changes before the server has answered.
class TopicDetailState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 20000;

    TopicDetailState(TopicDetailParams params, std::shared_ptr<ForumRepository> repository,
                     std::function<UserAccessProfile()> profile, UserProfileController* profiles = nullptr,
                     QObject* parent = nullptr);
    ~TopicDetailState() override;

    const TopicDetailParams& params() const { return m_params; }
    // Where the replies shown came from, as of their last load.
    ForumReadSource postsSource() const { return m_postsSource; }
    const ForumTopic& topic() const { return m_topic; }
    const std::vector<ForumPost>& posts() const { return m_posts; }
    std::optional<ForumPost> openingPost() const { return topicdetail::rootPost(m_topic, m_posts); }
    // The replies in display order, each carrying the page's permission to modify it.
    std::vector<ForumPost> visibleReplies() const;
    UserAccessProfile profile() const { return m_profile ? m_profile() : UserAccessProfile(); }
    bool canEditTopic() const;
    bool writingPossible() const;
    const std::optional<QString>& revision() const { return m_revision; }
    bool refreshing() const { return m_refreshing; }
    bool sortNewestFirst() const { return m_sortNewestFirst; }
    void toggleSort();
    bool submittingReply() const { return m_submittingReply; }

    const std::map<QString, int64_t>& reactionCounts() const { return m_reactionCountByKey; }
    const std::set<QString>& reactedKeys() const { return m_reactedKeys; }
    const SharedTask<std::vector<ForumReactionType>>& reactionTypes() const { return m_reactionTypes; }
    // The active types by sort order once loaded; empty while pending or after a failure.
    std::vector<ForumReactionType> activeReactionTypes() const;

    QTimer& pollTimer() { return m_pollTimer; }
    void listenTo(ForumEventService* events);

    QCoro::Task<> checkReplyChanges();
    void handleForumEvent(const std::optional<ForumEvent>& event);
    QCoro::Task<> refreshRepliesFromEvent();
    // Validated and sent; false when the text is too short (nothing sent).
    QCoro::Task<bool> submitReply(QString body, QString linksText);
    QCoro::Task<> upvote(ForumPost post);
    QCoro::Task<> toggleReaction(ForumPost post, ForumReactionType type);
    QCoro::Task<> togglePostFlag(ForumPost post);
    QCoro::Task<> reportAndRefresh(ForumPost post);
    // `reason` is the report dialog's answer for a topic not yet flagged; ignored for unflagging.
    QCoro::Task<> toggleTopicFlag(QString reason);
    QCoro::Task<> togglePostPin(ForumPost post);
    QCoro::Task<> toggleTopicPin();
    QCoro::Task<> applyPostEdit(ForumPost post, PostEditResult result);
    QCoro::Task<> deletePost(ForumPost post);
    QCoro::Task<> applyTopicEdit(TopicEditResult result);
    // After the learner confirmed.
    QCoro::Task<> deleteTopic();

signals:
    void stateChanged();
    // The answer to the learner's own action.
    void snackRequested(const QString& text);
    // Background news ("Discussion updated."): it never covers an answer the learner is reading.
    void statusRequested(const QString& text);
    void closeRequested();
    // Bring a post's tile to `fraction` of the viewport over `durationMs`; none is the list's end.
    void scrollRequested(const std::optional<QString>& postId, double fraction, int durationMs);

private:
    void seedReactionState();
    void replacePosts(std::vector<ForumPost> posts, const std::optional<QString>& fallbackRevision);
    void replacePost(const ForumPost& updated);
    void notifyChanged() const;
    // The source of the posts read just now, when the repository keeps one.
    void notePostsSource();
    QCoro::Task<> markReadQuietly();

    TopicDetailParams m_params;
    std::shared_ptr<ForumRepository> m_repository;
    ForumReadSource m_postsSource = ForumReadSource::remote;
    std::function<UserAccessProfile()> m_profile;
    UserProfileController* m_profiles;
    ForumTopic m_topic;
    std::vector<ForumPost> m_posts;
    SharedTask<std::vector<ForumReactionType>> m_reactionTypes;
    std::map<QString, int64_t> m_reactionCountByKey;
    std::set<QString> m_reactedKeys;
    std::optional<QString> m_revision;
    std::optional<QString> m_lastEventKey;
    QTimer m_pollTimer;
    QMetaObject::Connection m_eventConnection;
    bool m_refreshing = false;
    bool m_submittingReply = false;
    bool m_sortNewestFirst = false;
};

} // namespace zyv
