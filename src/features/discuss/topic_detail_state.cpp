/*
 * Keeps the live data of one open topic: its posts, reaction counts, sort order and the revision
 * used to ask for changes. A timer and forum events both lead to a reload of the posts, and
 * m_refreshing keeps those two from overlapping. User actions go to the repository, and the answer
 * is written into the held topic, posts or reaction maps before stateChanged tells listeners to
 * redraw. Since the state can be destroyed while a request is pending, the coroutines keep a
 * QPointer to it and test that after waiting, before they touch members.
 */
#include "features/discuss/topic_detail_state.h"

#include "core/forum/cache_backed_forum_repository.h"
#include "core/forum/forum_repository.h"
#include "features/discuss/forum_action_rules.h"
#include "features/discuss/forum_text.h"
#include "platform/async/spawn.h"

#include <QPointer>

#include <algorithm>

namespace zyv {

namespace topicdetail {

bool sameInstant(const UtcTime& a, const UtcTime& b)
{
    return a == b;
}

// User ids decide when both sides have one. If either is missing, names are compared without outer
// spaces or case, so " Ann" matches "ann".
bool sameAuthor(const ForumPost& post, const ForumTopic& topic)
{
    const QString topicUser = topic.authorUserId.value_or(QString());
    const QString postUser = post.authorUserId.value_or(QString());
    if (!topicUser.isEmpty() && !postUser.isEmpty())
        return topicUser == postUser;
    return post.authorName.trimmed().toLower() == topic.authorName.trimmed().toLower();
}

// Equal creation times are settled by the smaller id, so the result does not depend on the order
// of the input.
std::optional<ForumPost> oldestPost(const std::vector<ForumPost>& posts)
{
    // min_element returns the end iterator for an empty vector, and dereferencing that would be
    // undefined.
    if (posts.empty())
        return std::nullopt;
    return *std::min_element(posts.begin(), posts.end(), [](const ForumPost& a, const ForumPost& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        return QString::compare(a.id, b.id, Qt::CaseSensitive) < 0;
    });
}

// Picks the post that holds the topic's opening text, in three steps: the topic author's post
// created at the topic's own instant, else that author's oldest post, else the oldest post of
// anyone. For a topic by Ann at 10:00 with posts by Bob at 09:59 and Ann at 10:00 and 10:05, the
// result is Ann's 10:00 post.
std::optional<ForumPost> rootPost(const ForumTopic& topic, const std::vector<ForumPost>& posts)
{
    if (posts.empty())
        return std::nullopt;
    std::vector<ForumPost> sameMoment;
    std::vector<ForumPost> byAuthor;
    for (const ForumPost& post : posts) {
        if (!sameAuthor(post, topic))
            continue;
        byAuthor.push_back(post);
        if (sameInstant(post.createdAt, topic.createdAt))
            sameMoment.push_back(post);
    }
    if (!sameMoment.empty())
        return oldestPost(sameMoment);
    if (!byAuthor.empty())
        return oldestPost(byAuthor);
    return oldestPost(posts);
}

// Without a root nothing is filtered out; otherwise the root is recognised by id alone, so an
// edited copy of it is still left out.
std::vector<ForumPost> replyPosts(const std::vector<ForumPost>& posts, const std::optional<ForumPost>& root)
{
    std::vector<ForumPost> replies;
    for (const ForumPost& post : posts) {
        if (!root || post.id != root->id)
            replies.push_back(post);
    }
    return replies;
}

bool comparePostsByNewest(const ForumPost& a, const ForumPost& b)
{
    return a.createdAt > b.createdAt;
}

// Pinned replies come first, the latest pin leading. The rest go by votes and then by newest, or
// by newest alone when newestFirst is set. With votes 2 at 10:05 and 5 at 10:00, the default order
// puts the 5 first and newestFirst puts the 10:05 reply first.
std::vector<ForumPost> sortedReplyPosts(std::vector<ForumPost> replies, bool newestFirst)
{
    std::stable_sort(replies.begin(), replies.end(), [newestFirst](const ForumPost& a, const ForumPost& b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        if (a.isPinned) {
            // A pinned reply without a pin time is ranked by its creation time. Equal pin times
            // fall through to the vote and date rules below.
            const UtcTime pinA = a.pinnedAt.value_or(a.createdAt);
            const UtcTime pinB = b.pinnedAt.value_or(b.createdAt);
            if (pinA != pinB)
                return pinA > pinB;
        }
        if (!newestFirst && a.voteCount != b.voteCount)
            return a.voteCount > b.voteCount;
        if (a.createdAt != b.createdAt)
            return comparePostsByNewest(a, b);
        // The id settles full ties, so replies with equal votes and times do not swap places
        // between redraws.
        return QString::compare(a.id, b.id, Qt::CaseSensitive) < 0;
    });
    return replies;
}

// The revision is the latest creation or update time among the posts, as ISO text. Posts created
// at 10:00 and 10:20, the first edited at 10:30, give 10:30. No posts give no revision, which
// makes checkReplyChanges return at once.
std::optional<QString> revisionForPosts(const std::vector<ForumPost>& posts)
{
    if (posts.empty())
        return std::nullopt;
    UtcTime latest = posts.front().createdAt;
    for (const ForumPost& post : posts)
        latest = std::max({latest, post.createdAt, post.updatedAt});
    return latest.toIso();
}

// The restriction is tested before the admin rule, so a restricted admin cannot edit either. Other
// users need both an edit permission, on the topic or its opening post, and authorship of one of
// the two.
bool canEditTopic(const ForumTopic& topic, const std::optional<ForumPost>& opening, const UserAccessProfile& profile)
{
    if (profile.isDiscussRestricted())
        return false;
    if (forumrules::isAdminProfile(profile))
        return true;
    if (!topic.canEdit && !(opening && opening->canEdit))
        return false;
    const QString userId = profile.userId.value_or(QString());
    // An empty id must stop here, or it would match a topic whose stored author id is an empty
    // string.
    if (userId.isEmpty())
        return false;
    if (topic.authorUserId == userId)
        return true;
    return opening && opening->authorUserId == userId;
}

// Same order as canEditTopic: restriction, then admin, then the post's own permission together
// with a non-empty matching author id.
bool canEditPost(const ForumPost& post, const UserAccessProfile& profile)
{
    if (profile.isDiscussRestricted())
        return false;
    if (forumrules::isAdminProfile(profile))
        return true;
    const QString userId = profile.userId.value_or(QString());
    return post.canEdit && !userId.isEmpty() && post.authorUserId == userId;
}

} // namespace topicdetail

namespace {

// Post "p7" and reaction "r2" give "post:p7:r2". toggleReaction builds the same shape from a
// prefix, so a change of format must be made in both places.
QString reactionKey(const QString& postId, const QString& reactionId)
{
    return QStringLiteral("post:") + postId + QLatin1Char(':') + reactionId;
}

// One action on the server: its answer applied while the state lives, its failure in a snack bar.
template <typename T, typename Apply, typename Failure>
QCoro::Task<> runTopicAction(QPointer<TopicDetailState> self, std::shared_ptr<ForumRepository> repository,
                             QCoro::Task<T> call, Apply apply, Failure failure)
{
    // The repository outlives its call even when the state goes first.
    const auto keepRepository = std::move(repository);
    // QCoro tasks start when they are created, so the request is already under way and this only
    // waits for its answer. An exception thrown by apply is also caught below and shown as a
    // failed action.
    try {
        T result = co_await std::move(call);
        // The apply lambdas capture a plain this, which is valid only because they run after this
        // check.
        if (self)
            apply(result);
    } catch (const std::exception& error) {
        if (self)
            emit self->snackRequested(failure(error));
    }
}

auto actionFailure(const QString& prefix)
{
    // The prefix is captured by value because the lambda is called after this function has
    // returned.
    return [prefix](const std::exception& error) { return forumrules::forumActionError(prefix, error); };
}

} // namespace

TopicDetailState::TopicDetailState(TopicDetailParams params, std::shared_ptr<ForumRepository> repository,
                                   std::function<UserAccessProfile()> profile, UserProfileController* profiles,
                                   QObject* parent)
    : QObject(parent), m_params(std::move(params)), m_repository(std::move(repository)), m_profile(std::move(profile)),
      m_profiles(profiles)
{
    // The reaction types are requested once here and shared; activeReactionTypes looks at the
    // result without waiting for it.
    m_reactionTypes = SharedTask<std::vector<ForumReactionType>>(m_repository->reactionTypes());
    // The parameters were moved into m_params by the initializer list, so the starting values must
    // be read from the member and not from the emptied argument.
    m_topic = m_params.topic;
    m_posts = m_params.initialPosts;
    m_postsSource = m_params.initialSource;
    m_revision = topicdetail::revisionForPosts(m_posts);
    // Needs m_posts to be filled already, since the reaction maps are built from it.
    seedReactionState();
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { spawn(checkReplyChanges(), "topic poll"); });
    m_pollTimer.start();
}

TopicDetailState::~TopicDetailState()
{
    m_pollTimer.stop();
    disconnect(m_eventConnection);
}

// Copies the counts and the user's own reactions out of the posts into maps keyed by post and
// reaction. toggleReaction then updates a single entry there and leaves m_posts alone.
void TopicDetailState::seedReactionState()
{
    for (const ForumPost& post : m_posts) {
        for (const auto& [reactionId, count] : post.reactionCounts)
            m_reactionCountByKey[reactionKey(post.id, reactionId)] = count;
        for (const QString& reactionId : post.reactedReactionIds)
            m_reactedKeys.insert(reactionKey(post.id, reactionId));
    }
}

// Works on copies, so sorting and the changed flags do not reach m_posts, which keeps the
// permissions as the repository sent them.
std::vector<ForumPost> TopicDetailState::visibleReplies() const
{
    const UserAccessProfile who = profile();
    std::vector<ForumPost> replies =
        topicdetail::sortedReplyPosts(topicdetail::replyPosts(m_posts, openingPost()), m_sortNewestFirst);
    for (ForumPost& reply : replies) {
        // Must be worked out before the flags are overwritten, because canEditPost reads
        // reply.canEdit. Editing and deleting follow the same rule here.
        const bool may = topicdetail::canEditPost(reply, who);
        reply.canEdit = may;
        reply.canDelete = may;
    }
    return replies;
}

bool TopicDetailState::canEditTopic() const
{
    return topicdetail::canEditTopic(m_topic, openingPost(), profile());
}

bool TopicDetailState::writingPossible() const
{
    return m_params.canWrite && !profile().isDiscussRestricted();
}

void TopicDetailState::toggleSort()
{
    m_sortNewestFirst = !m_sortNewestFirst;
    emit stateChanged();
}

std::vector<ForumReactionType> TopicDetailState::activeReactionTypes() const
{
    // Stays empty while the types have not arrived, so callers must cope with no reactions at
    // first. Types with equal sortOrder keep the order they came in.
    std::vector<ForumReactionType> active;
    if (const auto types = m_reactionTypes.peek()) {
        for (const ForumReactionType& type : *types) {
            if (type.isActive)
                active.push_back(type);
        }
    }
    std::stable_sort(active.begin(), active.end(),
                     [](const ForumReactionType& a, const ForumReactionType& b) { return a.sortOrder < b.sortOrder; });
    return active;
}

void TopicDetailState::listenTo(ForumEventService* events)
{
    // The former connection is dropped first, so a second call does not cause double handling.
    // Passing null just stops listening.
    disconnect(m_eventConnection);
    m_eventConnection = {};
    if (!events)
        return;
    QPointer<ForumEventService> source(events);
    m_eventConnection = connect(events, &ChangeNotifier::changed, this, [this, source] {
        if (source)
            handleForumEvent(source->lastEvent());
    });
}

void TopicDetailState::notifyChanged() const
{
    if (m_params.onChanged)
        m_params.onChanged();
}

// Swaps in a whole new post list and derives the revision from it; the fallback matters only when
// the list is empty and has no times to offer.
void TopicDetailState::replacePosts(std::vector<ForumPost> posts, const std::optional<QString>& fallbackRevision)
{
    m_posts = std::move(posts);
    m_revision = topicdetail::revisionForPosts(m_posts);
    if (!m_revision)
        m_revision = fallbackRevision;
    emit stateChanged();
}

void TopicDetailState::replacePost(const ForumPost& updated)
{
    // An id that is not in the list changes nothing, though stateChanged is still sent.
    for (ForumPost& post : m_posts) {
        if (post.id == updated.id)
            post = updated;
    }
    emit stateChanged();
}

// The topic id and repository are copied before the wait, so the request does not depend on the
// state still being there. Failures end here, which lets both refresh paths wait for this without
// losing the posts they have loaded.
QCoro::Task<> TopicDetailState::markReadQuietly()
{
    QPointer<TopicDetailState> self(this);
    const QString topicId = m_topic.id;
    auto repository = m_repository;
    try {
        co_await repository->markTopicRead(topicId);
        if (self && self->m_params.onUnreadChanged)
            self->m_params.onUnreadChanged();
    } catch (const std::exception&) {
        // The read mark is best effort: the posts shown are what matters.
    }
}

// Asks what changed since m_revision and loads the posts only if there are new replies. It does
// nothing without a revision or while another refresh runs. If a request fails before
// replacePosts, m_revision is untouched and the next tick asks from the same point.
QCoro::Task<> TopicDetailState::checkReplyChanges()
{
    if (!m_revision || m_refreshing)
        co_return;
    QPointer<TopicDetailState> self(this);
    auto repository = m_repository;
    const QString topicId = m_topic.id;
    m_refreshing = true;
    try {
        const ForumChanges changes = co_await repository->changes(m_revision, topicId);
        if (!self)
            co_return;
        // Applied before the check for new replies, so a change of the user's discussion status
        // takes effect even when no reply has arrived.
        forumrules::applyDiscussStatus(changes, m_profiles);
        if (!changes.hasNewReplies) {
            if (changes.revision)
                m_revision = changes.revision;
            // This early return skips the reset at the end of the function; leaving the flag set
            // would block later polls and event refreshes.
            m_refreshing = false;
            co_return;
        }
        std::vector<ForumPost> posts = co_await repository->posts(topicId);
        if (!self)
            co_return;
        notePostsSource();
        co_await markReadQuietly();
        if (!self)
            co_return;
        // If the list came back empty, the revision sent with the changes takes over, so polling
        // can go on.
        replacePosts(std::move(posts), changes.revision);
        notifyChanged();
        emit statusRequested(QStringLiteral("Discussion updated."));
    } catch (const std::exception&) {
        // The poll fails silently; the next tick tries again.
    }
    if (self)
        self->m_refreshing = false;
}

void TopicDetailState::notePostsSource()
{
    // Only the cache-backed repository knows where its last read came from. With another kind the
    // cast gives null and the earlier source stays.
    if (auto* cached = dynamic_cast<CacheBackedForumRepository*>(m_repository.get()))
        m_postsSource = cached->lastReadSource();
}

// A moderation change is handled whichever topic it concerns, a new reply only for this topic.
void TopicDetailState::handleForumEvent(const std::optional<ForumEvent>& event)
{
    if (!event)
        return;
    // Guards against the same event being announced twice in a row. Only handled events store
    // their key, so an unrelated event in between does not make a repeat look new.
    const QString key = event->stableKey();
    if (m_lastEventKey == key)
        return;
    const bool handled = event->type == QLatin1String("forum_moderation_changed")
                         || (event->type == QLatin1String("forum_reply_created") && event->topicId() == m_topic.id);
    if (!handled)
        return;
    m_lastEventKey = key;
    spawn(refreshRepliesFromEvent(), "topic event refresh");
}

// Unlike the poll it sends no revision and loads the posts whether or not new replies are
// reported, because a moderation change may alter existing posts.
QCoro::Task<> TopicDetailState::refreshRepliesFromEvent()
{
    if (m_refreshing)
        co_return;
    QPointer<TopicDetailState> self(this);
    auto repository = m_repository;
    const QString topicId = m_topic.id;
    m_refreshing = true;
    try {
        const ForumChanges changes = co_await repository->changes(std::nullopt, topicId);
        if (!self)
            co_return;
        forumrules::applyDiscussStatus(changes, m_profiles);
        std::vector<ForumPost> posts = co_await repository->posts(topicId);
        if (!self)
            co_return;
        notePostsSource();
        co_await markReadQuietly();
        if (!self)
            co_return;
        replacePosts(std::move(posts), m_revision);
        notifyChanged();
        emit statusRequested(QStringLiteral("Discussion updated."));
    } catch (const ForumRepositoryException& error) {
        // A 403 or 404 means the topic can no longer be read, so the page is asked to close; other
        // repository errors leave the shown posts in place. The flag is cleared before the signal
        // because a listener may destroy the state.
        if (self && error.statusCode() && (*error.statusCode() == 403 || *error.statusCode() == 404)) {
            self->m_refreshing = false;
            emit self->closeRequested();
            co_return;
        }
    } catch (const std::exception&) {
        // Silent: the stream or the poll brings the next change.
    }
    if (self)
        self->m_refreshing = false;
}

// Returns true only once the created reply is in m_posts. A body such as " ok " has 2 characters
// after trimming and is refused, as is a second call while the first is pending.
QCoro::Task<bool> TopicDetailState::submitReply(QString body, QString linksText)
{
    if (forumtext::trimmedLength(body) < 3 || m_submittingReply)
        co_return false;
    QPointer<TopicDetailState> self(this);
    auto repository = m_repository;
    ForumReplyDraft draft{m_topic.id, body.trimmed(), forumtext::parseLinks(linksText)};
    m_submittingReply = true;
    emit stateChanged();
    try {
        const ForumPost created = co_await repository->createReply(std::move(draft));
        if (!self)
            co_return false;
        // Cleared before stateChanged, so listeners that redraw on the signal no longer see a
        // submission in progress.
        m_submittingReply = false;
        // Appending is enough, since visibleReplies sorts on each call. stateChanged precedes
        // scrollRequested so that listeners learn of the reply before they are asked to scroll to
        // it.
        m_posts.push_back(created);
        emit stateChanged();
        emit snackRequested(QStringLiteral("Reply posted."));
        notifyChanged();
        emit scrollRequested(created.id, 0.72, 220);
        co_return true;
    } catch (const std::exception& error) {
        if (!self)
            co_return false;
        m_submittingReply = false;
        emit stateChanged();
        emit snackRequested(forumrules::forumActionError(QStringLiteral("Could not post reply"), error));
    }
    co_return false;
}

// The direction comes from the post as the caller saw it. The numbers shown afterwards are those
// in the answer, not a local plus or minus one, so votes by others are included.
QCoro::Task<> TopicDetailState::upvote(ForumPost post)
{
    auto call = post.votedByCurrentUser ? m_repository->unvotePost(post.id) : m_repository->upvotePost(post.id);
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, std::move(call),
        [this, post](const ForumVoteResult& result) {
            for (ForumPost& current : m_posts) {
                if (current.id != post.id)
                    continue;
                current.voteCount = result.voteCount;
                // The answer may leave out the helpful count; the known value is then kept.
                if (result.helpfulCount)
                    current.helpfulCount = *result.helpfulCount;
                current.votedByCurrentUser = result.votedByCurrentUser;
            }
            emit stateChanged();
            emit snackRequested(result.votedByCurrentUser ? QStringLiteral("Reply upvoted.") : QStringLiteral("Upvote removed."));
            emit scrollRequested(post.id, 0.55, 180);
            notifyChanged();
        },
        [](const std::exception& error) { return forumrules::upvoteErrorMessage(error); });
}

QCoro::Task<> TopicDetailState::toggleReaction(ForumPost post, ForumReactionType type)
{
    const QString prefix = QStringLiteral("post:") + post.id;
    // The direction comes from m_reactedKeys, which follows earlier answers, and not from the post
    // passed in, whose reaction list may be older.
    auto call = m_reactedKeys.contains(reactionKey(post.id, type.id)) ? m_repository->unreactPost(post.id, type.id)
                                                                      : m_repository->reactPost(post.id, type.id);
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, std::move(call),
        [this, prefix](const ForumReactionResult& result) {
            const QString key = prefix + QLatin1Char(':') + result.reactionId;
            // Zero is stored as a missing entry: when the last reaction goes from 1 to 0, its key
            // is erased.
            if (result.reactionCount < 1)
                m_reactionCountByKey.erase(key);
            else
                m_reactionCountByKey[key] = result.reactionCount;
            if (result.reactedByCurrentUser)
                m_reactedKeys.insert(key);
            else
                m_reactedKeys.erase(key);
            emit stateChanged();
        },
        actionFailure(QStringLiteral("Could not update reaction")));
}

QCoro::Task<> TopicDetailState::togglePostFlag(ForumPost post)
{
    // The post's status chooses between flagging and unflagging, while the message follows what
    // the answer says about the current user.
    auto call = forumrules::isFlagged(post.status) ? m_repository->unflagPost(post.id)
                                                   : m_repository->flagPost(post.id, QStringLiteral("User flag"));
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, std::move(call),
        [this](const ForumFlagResult& result) {
            emit snackRequested(result.flaggedByCurrentUser ? QStringLiteral("Reply flagged.") : QStringLiteral("Reply unflagged."));
        },
        [](const std::exception& error) { return forumrules::reportErrorMessage(error, QStringLiteral("reply")); });
}

// The refresh follows even when no report callback is set. The callback is copied to a local
// because its coroutine may still be running when the state, and m_params with it, is destroyed.
QCoro::Task<> TopicDetailState::reportAndRefresh(ForumPost post)
{
    QPointer<TopicDetailState> self(this);
    if (m_params.onReportPost) {
        auto report = m_params.onReportPost;
        co_await report(post);
    }
    if (self)
        co_await self->refreshRepliesFromEvent();
}

QCoro::Task<> TopicDetailState::toggleTopicFlag(QString reason)
{
    auto call = forumrules::isFlagged(m_topic.status) ? m_repository->unflagTopic(m_topic.id)
                                                      : m_repository->flagTopic(m_topic.id, reason);
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, std::move(call),
        [this](const ForumFlagResult& result) {
            // The answer carries only a count and a status, so these are merged into the topic and
            // its other fields stay.
            m_topic = m_topic.copyWith(result.flagCount, result.status);
            emit stateChanged();
            emit snackRequested(result.flaggedByCurrentUser ? QStringLiteral("Topic flagged.") : QStringLiteral("Topic unflagged."));
        },
        [](const std::exception& error) { return forumrules::reportErrorMessage(error, QStringLiteral("topic")); });
}

QCoro::Task<> TopicDetailState::togglePostPin(ForumPost post)
{
    auto call = post.isPinned ? m_repository->unpinPost(post.id) : m_repository->pinPost(post.id);
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, std::move(call),
        [this](const ForumPost& updated) {
            // Storing the returned post also brings its new pin state and time, from which
            // visibleReplies works out its place.
            replacePost(updated);
            emit snackRequested(updated.isPinned ? QStringLiteral("Reply pinned.") : QStringLiteral("Reply unpinned."));
            notifyChanged();
        },
        actionFailure(QStringLiteral("Could not update pin")));
}

QCoro::Task<> TopicDetailState::toggleTopicPin()
{
    auto call = m_topic.isPinned ? m_repository->unpinTopic(m_topic.id) : m_repository->pinTopic(m_topic.id);
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, std::move(call),
        [this](const ForumTopic& updated) {
            m_topic = updated;
            emit stateChanged();
            emit snackRequested(updated.isPinned ? QStringLiteral("Topic pinned.") : QStringLiteral("Topic unpinned."));
        },
        actionFailure(QStringLiteral("Could not update pin")));
}

// A delete request wins over an edited body, which is then ignored.
QCoro::Task<> TopicDetailState::applyPostEdit(ForumPost post, PostEditResult result)
{
    if (result.deleteRequested) {
        co_await deletePost(std::move(post));
        co_return;
    }
    // The reply keeps the targets it had (those of its "App links" field among them) before the
    // links written in the new body.
    std::vector<QString> links = forumtext::mergeLinks(post.linkTargets, forumtext::parseLinks(result.body));
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, m_repository->updatePost(post.id, result.body, std::move(links)),
        [this](const ForumPost& updated) {
            replacePost(updated);
            emit snackRequested(QStringLiteral("Reply updated."));
            notifyChanged();
        },
        actionFailure(QStringLiteral("Could not update reply")));
}

// Deletion is left to the callback: without one nothing happens, and a false answer keeps the post
// in the list.
QCoro::Task<> TopicDetailState::deletePost(ForumPost post)
{
    if (!m_params.onDeletePost)
        co_return;
    QPointer<TopicDetailState> self(this);
    auto remove = m_params.onDeletePost;
    const bool deleted = co_await remove(post);
    if (!deleted || !self)
        co_return;
    std::erase_if(self->m_posts, [&](const ForumPost& p) { return p.id == post.id; });
    emit self->stateChanged();
}

QCoro::Task<> TopicDetailState::applyTopicEdit(TopicEditResult result)
{
    // A topic started from a verse holds that verse as a target outside its body: keep it.
    std::vector<QString> links = forumtext::mergeLinks(m_topic.linkTargets, forumtext::parseLinks(result.body));
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, m_repository->updateTopic(m_topic.id, result.title, result.body, std::move(links)),
        [this, body = result.body](const ForumTopic& updated) {
            // Looked up before m_topic is replaced, so the opening post is found by the topic as
            // it was when the edit was made.
            const std::optional<ForumPost> opening = openingPost();
            m_topic = updated;
            if (opening) {
                for (ForumPost& post : m_posts) {
                    if (post.id != opening->id)
                        continue;
                    // The answer is a topic and not a post, so the new text, links and time are
                    // copied into the opening post by hand. Otherwise that post would keep its old
                    // text until the next reload.
                    post.body = body;
                    post.linkTargets = updated.linkTargets;
                    post.updatedAt = updated.updatedAt;
                }
            }
            emit stateChanged();
            emit snackRequested(QStringLiteral("Topic updated."));
            notifyChanged();
        },
        actionFailure(QStringLiteral("Could not update topic")));
}

QCoro::Task<> TopicDetailState::deleteTopic()
{
    co_await runTopicAction(
        QPointer<TopicDetailState>(this), m_repository, m_repository->deleteTopic(m_topic.id),
        [this](const ForumTopic&) {
            // Runs before closeRequested, since closing may destroy the state along with the
            // callback held in m_params.
            notifyChanged();
            emit closeRequested();
        },
        actionFailure(QStringLiteral("Could not delete topic")));
}

} // namespace zyv

#include "moc_topic_detail_state.cpp"
