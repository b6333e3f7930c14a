/*
 * Answers forum calls from the server and keeps the local store in step with what comes back.
 * Reads have up to three sources, tried in order: server, cached rows, preview repository;
 * listRead() holds that sequence for plain lists, while posts, summary, changes and search carry
 * their own variants. Writes await the server first and let its exception through; the cache
 * changes only afterwards, inside afterWrite(), which logs a failure. mark() notes which source
 * answered, in two members shared by overlapping calls. An await can outlast this object, so
 * coroutines copy m_life into a local weak pointer before suspending and test it after resuming.
 */
#include "core/forum/cache_backed_forum_repository.h"

#include "core/forum/cached_forum_store.h"
#include "core/forum/remote_forum_repository.h"
#include "platform/log/log_categories.h"

#include <QDebug>

#include <set>

namespace zyv {

namespace {

// Logged at info level, since the read still goes on to a local source; the write path warns
// instead, because there the cache may now lag behind the server.
void logForumFallback(const char* operation, const std::exception& error)
{
    qCInfo(lcServices).noquote() << "forum:" << operation << "answered locally:" << error.what();
}

// A call whose repository went away while it waited (the application is closing) goes no further:
// the cache it would read or write may be gone too.
void stopIfForumRepositoryGone(const std::weak_ptr<int>& life)
{
    // Callers pass a local weak pointer taken before their first await, since m_life itself cannot
    // be read once the object is destroyed. The throw unwinds the coroutine before it reaches
    // another member.
    if (life.expired())
        throw std::runtime_error("the forum repository was closed");
}

} // namespace

// All three pointers are used later without a null check, so each must be set.
CacheBackedForumRepository::CacheBackedForumRepository(std::shared_ptr<RemoteForumRepository> remote,
                                                       std::shared_ptr<CachedForumStore> cache,
                                                       std::shared_ptr<ForumRepository> preview)
    : m_remote(std::move(remote)), m_cache(std::move(cache)), m_preview(std::move(preview))
{
}

// Call this before a batch of reads and query the two getters after it: m_cacheUsed is cleared
// nowhere else in the class.
void CacheBackedForumRepository::resetReadSource()
{
    m_lastReadSource = ForumReadSource::remote;
    m_cacheUsed = false;
}

// The last source is overwritten each time, while the cache flag can only turn on here. A read
// answered by the cache followed by one answered by the server leaves lastReadSource() at remote
// and cacheUsed() at true. A preview answer does not set the flag.
void CacheBackedForumRepository::mark(ForumReadSource source)
{
    m_lastReadSource = source;
    if (source == ForumReadSource::cache)
        m_cacheUsed = true;
}

// The callables are taken by value so that they live in this coroutine's frame. A lambda that is
// itself a coroutine, like the ones in categories() and topics(), reads its captures from the
// lambda object after it resumes; by reference, that object would be gone with the caller's
// temporaries.
template <typename T>
QCoro::Task<std::vector<T>> CacheBackedForumRepository::listRead(
    std::function<QCoro::Task<std::vector<T>>()> fromServer, std::function<std::vector<T>()> fromCache,
    std::function<QCoro::Task<std::vector<T>>()> fromPreview)
{
    // The server call and the cache write after it are one step: a failure of either falls back.
    const std::weak_ptr<int> life = m_life;
    // The optional separates a failed call from an empty answer: a server that returns zero items
    // has still answered, and that empty list is returned as remote.
    std::optional<std::vector<T>> answer;
    try {
        answer = co_await fromServer();
    } catch (const std::exception& error) {
        // C++ forbids co_await inside a catch handler, so the handler only logs and the fallback
        // runs after it.
        logForumFallback("read", error);
    }
    // The handler above also catches the exception thrown by the same check inside fromServer, so
    // the check is repeated here to stop the call for good.
    stopIfForumRepositoryGone(life);
    if (answer) {
        mark(ForumReadSource::remote);
        co_return std::move(*answer);
    }
    // An empty result means either nothing cached or nothing readable; both go on to the preview.
    std::vector<T> cached = fromCache();
    if (!cached.empty()) {
        mark(ForumReadSource::cache);
        co_return cached;
    }
    mark(ForumReadSource::bundledFallback);
    co_return co_await fromPreview();
}

QCoro::Task<std::vector<ForumCategory>> CacheBackedForumRepository::categories()
{
    return listRead<ForumCategory>(
        [this, life = std::weak_ptr<int>(m_life)]() -> QCoro::Task<std::vector<ForumCategory>> {
            auto list = co_await m_remote->categories();
            // Needed in addition to the check in listRead(), because the save that follows already
            // uses m_cache.
            stopIfForumRepositoryGone(life);
            m_cache->saveCategories(list);
            co_return list;
        },
        [this] { return m_cache->categories(); }, [this] { return m_preview->categories(); });
}

// The sort argument is unnamed and has no effect: server and preview are both asked for recent
// activity, and the store applies its own order.
QCoro::Task<std::vector<ForumTopic>> CacheBackedForumRepository::topics(std::optional<QString> categoryId,
                                                                         ForumTopicSort)
{
    return listRead<ForumTopic>(
        [this, categoryId, life = std::weak_ptr<int>(m_life)]() -> QCoro::Task<std::vector<ForumTopic>> {
            auto list = co_await m_remote->topics(categoryId, ForumTopicSort::recentActivity);
            stopIfForumRepositoryGone(life);
            // A category's list is taken as complete, so cached topics of that category missing
            // from it are removed. The list without a category only adds and updates, and removes
            // topics the server reports as no longer visible.
            if (categoryId)
                m_cache->replaceTopicsForCategory(*categoryId, list);
            else
                m_cache->saveTopics(list);
            co_return list;
        },
        [this, categoryId] { return m_cache->topics(categoryId); },
        [this, categoryId] { return m_preview->topics(categoryId, ForumTopicSort::recentActivity); });
}

// Does not use listRead(), because some server refusals must reach the caller instead of being
// covered by cached posts.
QCoro::Task<std::vector<ForumPost>> CacheBackedForumRepository::posts(QString topicId)
{
    const std::weak_ptr<int> life = m_life;
    std::optional<std::vector<ForumPost>> answer;
    bool gone = false;
    try {
        auto list = co_await m_remote->posts(topicId);
        stopIfForumRepositoryGone(life);
        m_cache->savePosts(topicId, list);
        // Set only after the save went through: if savePosts() throws, the answer stays empty and
        // the read falls back like a failed call.
        answer = std::move(list);
    } catch (const ForumRepositoryException& error) {
        stopIfForumRepositoryGone(life);
        const auto status = error.statusCode();
        // With 403 or 404 the topic is hidden in the cache and the error is rethrown, so old posts
        // are not shown for it. A 500, by contrast, is logged and answered from the cache or the
        // preview.
        gone = status == 403 || status == 404;
        if (!gone)
            logForumFallback("posts", error);
        else
            m_cache->hideTopic(topicId);
        // A bare throw passes on the original exception, status code included; the handler below
        // belongs to the same try and does not catch it.
        if (gone)
            throw;
    } catch (const std::exception& error) {
        logForumFallback("posts", error);
    }
    stopIfForumRepositoryGone(life);
    if (answer) {
        mark(ForumReadSource::remote);
        co_return std::move(*answer);
    }
    std::vector<ForumPost> cached = m_cache->posts(topicId);
    if (!cached.empty()) {
        mark(ForumReadSource::cache);
        co_return cached;
    }
    mark(ForumReadSource::bundledFallback);
    co_return co_await m_preview->posts(topicId);
}

// No cached copy is consulted for reaction types: a failed call goes straight to the preview.
QCoro::Task<std::vector<ForumReactionType>> CacheBackedForumRepository::reactionTypes()
{
    const std::weak_ptr<int> life = m_life;
    try {
        auto list = co_await m_remote->reactionTypes();
        mark(ForumReadSource::remote);
        co_return list;
    } catch (const std::exception& error) {
        logForumFallback("reaction types", error);
    }
    stopIfForumRepositoryGone(life);
    mark(ForumReadSource::bundledFallback);
    co_return co_await m_preview->reactionTypes();
}

// Offline, the summary is worked out from the visible cached topics of all categories. With three
// cached topics of which two are unread, unreadTopicCount is 2; the latest activity comes from the
// same list, and the revision is derived from that time. Without cached topics the preview's
// summary is returned.
QCoro::Task<ForumSummary> CacheBackedForumRepository::summary()
{
    const std::weak_ptr<int> life = m_life;
    try {
        auto answer = co_await m_remote->summary();
        mark(ForumReadSource::remote);
        co_return answer;
    } catch (const std::exception& error) {
        logForumFallback("summary", error);
    }
    stopIfForumRepositoryGone(life);
    const auto topics = m_cache->topics();
    if (topics.empty()) {
        mark(ForumReadSource::bundledFallback);
        co_return co_await m_preview->summary();
    }
    mark(ForumReadSource::cache);
    ForumSummary s;
    for (const ForumTopic& topic : topics) {
        if (topic.isUnread)
            ++s.unreadTopicCount;
    }
    s.latestActivityAt = latestFreshness(topics);
    s.revision = revisionOf(s.latestActivityAt);
    co_return s;
}

// The fallback knows no individual changes: it returns a ForumChanges holding only a revision,
// whatever `since` and `topicId` were.
QCoro::Task<ForumChanges> CacheBackedForumRepository::changes(std::optional<QString> since,
                                                              std::optional<QString> topicId)
{
    const std::weak_ptr<int> life = m_life;
    try {
        auto answer = co_await m_remote->changes(since, topicId);
        mark(ForumReadSource::remote);
        co_return answer;
    } catch (const std::exception& error) {
        logForumFallback("changes", error);
    }
    stopIfForumRepositoryGone(life);
    // This asks the server again before turning to the cache, and summary() marks the source
    // itself, so the read may still end up marked as remote.
    const ForumSummary s = co_await summary();
    ForumChanges c;
    c.revision = s.revision;
    co_return c;
}

// Runs the search on the server and caches what the hits refer to, so that a later local search
// can find it. Errors are not handled here: one from a follow-up fetch or save also makes search()
// answer locally.
QCoro::Task<std::vector<ForumSearchHit>> CacheBackedForumRepository::serverSearch(QString query,
                                                                                   std::optional<QString> categoryId,
                                                                                   bool includeReplies)
{
    const std::weak_ptr<int> life = m_life;
    auto hits = co_await m_remote->search(query, categoryId, includeReplies);
    stopIfForumRepositoryGone(life);
    std::vector<ForumTopic> topics;
    for (const ForumSearchHit& hit : hits)
        topics.push_back(hit.topic);
    m_cache->saveTopics(topics);
    std::set<QString> fetched;
    for (const ForumSearchHit& hit : hits) {
        // The order of the two tests matters: a hit without a post must not enter the set, or a
        // later reply hit of the same topic would be skipped. For hits T1 (topic only), T1 with a
        // post, T1 with another post and T2 with a post, the posts of T1 and T2 are fetched once
        // each.
        if (!hit.post || !fetched.insert(hit.topic.id).second)
            continue;
        // The whole topic is fetched because savePosts() replaces all its cached posts; saving
        // just the matching post would drop the others.
        const auto posts = co_await m_remote->posts(hit.topic.id);
        stopIfForumRepositoryGone(life);
        m_cache->savePosts(hit.topic.id, posts);
    }
    co_return hits;
}

// No match in the cache counts as no answer, so the preview is searched next.
QCoro::Task<std::vector<ForumSearchHit>> CacheBackedForumRepository::localSearch(QString query,
                                                                                  std::optional<QString> categoryId,
                                                                                  bool includeReplies)
{
    auto hits = m_cache->search(query, categoryId, includeReplies);
    if (!hits.empty()) {
        mark(ForumReadSource::cache);
        co_return hits;
    }
    mark(ForumReadSource::bundledFallback);
    co_return co_await m_preview->search(query, categoryId, includeReplies);
}

// The source is marked here for the server and in localSearch() for the other two.
QCoro::Task<std::vector<ForumSearchHit>> CacheBackedForumRepository::search(QString query,
                                                                             std::optional<QString> categoryId,
                                                                             bool includeReplies)
{
    const std::weak_ptr<int> life = m_life;
    try {
        auto hits = co_await serverSearch(query, categoryId, includeReplies);
        mark(ForumReadSource::remote);
        co_return hits;
    } catch (const std::exception& error) {
        logForumFallback("search", error);
    }
    stopIfForumRepositoryGone(life);
    co_return co_await localSearch(query, categoryId, includeReplies);
}

// This and the moderation calls below have no local answer: a server failure reaches the caller,
// and the recorded read source stays as it was.
QCoro::Task<std::optional<ForumReputation>> CacheBackedForumRepository::reputation()
{
    co_return co_await m_remote->reputation();
}

QCoro::Task<std::vector<ForumModerationPost>> CacheBackedForumRepository::moderationQueue()
{
    co_return co_await m_remote->moderationQueue();
}

QCoro::Task<std::vector<ForumModerationTopic>> CacheBackedForumRepository::moderationTopicQueue()
{
    co_return co_await m_remote->moderationTopicQueue();
}

// Neither review call changes the cache; the effect shows there once the topics or posts are read
// again.
QCoro::Task<ForumModerationReviewResult> CacheBackedForumRepository::reviewPost(QString postId,
                                                                                ForumModerationAction action,
                                                                                QString note)
{
    co_return co_await m_remote->reviewPost(postId, action, note);
}

QCoro::Task<ForumModerationTopicReviewResult> CacheBackedForumRepository::reviewTopic(QString topicId,
                                                                                      ForumModerationAction action,
                                                                                      QString note)
{
    co_return co_await m_remote->reviewTopic(topicId, action, note);
}

// ---- writes: the server's answer stands once it is given ----

void CacheBackedForumRepository::afterWrite(const char* operation, const std::function<void()>& cacheStep)
{
    // The step runs synchronously, so lambdas passed in may capture the caller's locals by
    // reference.
    try {
        cacheStep();
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "forum:" << operation << "applied; the cache was not updated:"
                                        << error.what();
    }
}

// Brings a topic's cached posts up to date after a write. A failed fetch is logged and leaves the
// cached posts alone. The operation name is kept as a bare pointer across the await, so callers
// pass string literals.
QCoro::Task<> CacheBackedForumRepository::refetchPosts(const char* operation, QString topicId)
{
    const std::weak_ptr<int> life = m_life;
    std::optional<std::vector<ForumPost>> posts;
    try {
        posts = co_await m_remote->posts(topicId);
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "forum:" << operation << "applied; its posts were not fetched:"
                                        << error.what();
    }
    stopIfForumRepositoryGone(life);
    if (posts)
        afterWrite(operation, [&] { m_cache->savePosts(topicId, *posts); });
}

void CacheBackedForumRepository::replaceCachedPost(const ForumPost& post)
{
    afterWrite("post change", [&] {
        // The store replaces posts per topic only, so the full list is read, one element swapped
        // and the list written back: a, b, c with a changed b is saved as a, b', c.
        auto cached = m_cache->posts(post.topicId);
        bool found = false;
        for (ForumPost& p : cached) {
            if (p.id == post.id) {
                p = post;
                found = true;
            }
        }
        // A post that was never cached is not added.
        if (found)
            m_cache->savePosts(post.topicId, cached);
    });
}

// The topic record has no posts with it, so they are fetched separately; if that fails, the topic
// is still cached and returned.
QCoro::Task<ForumTopic> CacheBackedForumRepository::createTopic(ForumTopicDraft draft)
{
    const std::weak_ptr<int> life = m_life;
    const ForumTopic topic = co_await m_remote->createTopic(std::move(draft));
    stopIfForumRepositoryGone(life);
    afterWrite("new topic", [&] { m_cache->saveTopics({topic}); });
    co_await refetchPosts("new topic", topic.id);
    stopIfForumRepositoryGone(life);
    mark(ForumReadSource::remote);
    co_return topic;
}

QCoro::Task<ForumPost> CacheBackedForumRepository::createReply(ForumReplyDraft draft)
{
    const std::weak_ptr<int> life = m_life;
    // Copied before the draft is moved into the call, since the cache step needs the id
    // afterwards.
    const QString topicId = draft.topicId;
    const ForumPost post = co_await m_remote->createReply(std::move(draft));
    stopIfForumRepositoryGone(life);
    afterWrite("reply", [&] {
        auto cached = m_cache->posts(topicId);
        // Never cached: the reply alone would read back offline as the topic's opening post.
        if (cached.empty())
            return;
        // The position in the list does not matter: posts() sorts by creation time when it reads.
        cached.push_back(post);
        m_cache->savePosts(topicId, cached);
    });
    mark(ForumReadSource::remote);
    co_return post;
}

// Cached topic rows have no body column, so the edited text reaches the cache only through the
// fetched posts.
QCoro::Task<ForumTopic> CacheBackedForumRepository::updateTopic(QString topicId, QString title, QString body,
                                                                std::vector<QString> linkTargets)
{
    const std::weak_ptr<int> life = m_life;
    const ForumTopic topic = co_await m_remote->updateTopic(topicId, title, body, linkTargets);
    stopIfForumRepositoryGone(life);
    afterWrite("topic edit", [&] { m_cache->saveTopics({topic}); });
    co_await refetchPosts("topic edit", topic.id);
    stopIfForumRepositoryGone(life);
    mark(ForumReadSource::remote);
    co_return topic;
}

// What happens to the cached topic depends on the status the server returns: a visible one is
// stored, another is deleted. The posts are cleared in either case.
QCoro::Task<ForumTopic> CacheBackedForumRepository::deleteTopic(QString topicId)
{
    const std::weak_ptr<int> life = m_life;
    const ForumTopic topic = co_await m_remote->deleteTopic(topicId);
    stopIfForumRepositoryGone(life);
    afterWrite("topic deletion", [&] {
        m_cache->saveTopics({topic});
        m_cache->savePosts(topicId, {});
    });
    mark(ForumReadSource::remote);
    co_return topic;
}

// A plain function, not a coroutine: it hands the pending request to cachedPostWrite(), which
// awaits it and updates the cache.
QCoro::Task<ForumPost> CacheBackedForumRepository::updatePost(QString postId, QString body,
                                                              std::vector<QString> linkTargets)
{
    return cachedPostWrite(m_remote->updatePost(postId, body, linkTargets));
}

// The topic is known only from the returned record, as the caller gives just a post id. Deleting b
// from cached a, b, c saves a, c; removing the last one leaves the topic without cached posts.
QCoro::Task<ForumPost> CacheBackedForumRepository::deletePost(QString postId)
{
    const std::weak_ptr<int> life = m_life;
    const ForumPost post = co_await m_remote->deletePost(postId);
    stopIfForumRepositoryGone(life);
    afterWrite("post deletion", [&] {
        auto cached = m_cache->posts(post.topicId);
        std::erase_if(cached, [&](const ForumPost& p) { return p.id == postId; });
        m_cache->savePosts(post.topicId, cached);
    });
    mark(ForumReadSource::remote);
    co_return post;
}

QCoro::Task<ForumTopic> CacheBackedForumRepository::pinTopic(QString topicId)
{
    return cachedTopicWrite("pin", m_remote->pinTopic(topicId));
}

QCoro::Task<ForumTopic> CacheBackedForumRepository::unpinTopic(QString topicId)
{
    return cachedTopicWrite("unpin", m_remote->unpinTopic(topicId));
}

QCoro::Task<ForumPost> CacheBackedForumRepository::pinPost(QString postId)
{
    return cachedPostWrite(m_remote->pinPost(postId));
}

QCoro::Task<ForumPost> CacheBackedForumRepository::unpinPost(QString postId)
{
    return cachedPostWrite(m_remote->unpinPost(postId));
}

// Stores the returned topic record and leaves the topic's posts alone, as pinning changes only the
// topic row.
QCoro::Task<ForumTopic> CacheBackedForumRepository::cachedTopicWrite(const char* operation, QCoro::Task<ForumTopic> sent)
{
    const std::weak_ptr<int> life = m_life;
    const ForumTopic topic = co_await std::move(sent);
    stopIfForumRepositoryGone(life);
    afterWrite(operation, [&] { m_cache->saveTopics({topic}); });
    mark(ForumReadSource::remote);
    co_return topic;
}

// Shared by the calls that change one post. The task is awaited as an rvalue, and a server failure
// throws here before the cache is touched.
QCoro::Task<ForumPost> CacheBackedForumRepository::cachedPostWrite(QCoro::Task<ForumPost> sent)
{
    const std::weak_ptr<int> life = m_life;
    const ForumPost post = co_await std::move(sent);
    stopIfForumRepositoryGone(life);
    replaceCachedPost(post);
    mark(ForumReadSource::remote);
    co_return post;
}

// The result of the read mark is not a topic record, so the topic and its posts are fetched again
// to bring the cached unread flags up to date.
QCoro::Task<ForumReadMarkResult> CacheBackedForumRepository::markTopicRead(QString topicId)
{
    const std::weak_ptr<int> life = m_life;
    const ForumReadMarkResult result = co_await m_remote->markTopicRead(topicId);
    stopIfForumRepositoryGone(life);
    std::optional<ForumTopic> topic;
    // Independent of the posts below: if the topic cannot be fetched, its posts are still tried,
    // and the mark's result is returned.
    try {
        topic = co_await m_remote->topic(topicId);
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "forum: read mark applied; the topic was not fetched:" << error.what();
    }
    stopIfForumRepositoryGone(life);
    if (topic)
        afterWrite("read mark", [&] { m_cache->saveTopics({*topic}); });
    co_await refetchPosts("read mark", topicId);
    stopIfForumRepositoryGone(life);
    mark(ForumReadSource::remote);
    co_return result;
}

namespace {

// Votes, reactions, flags and reports: the server's answer, the cache untouched.
template <typename T>
QCoro::Task<T> forumPassWrite(QCoro::Task<T> task, std::function<void()> onSuccess)
{
    // A failed call throws here, so onSuccess runs only after the server has answered.
    T result = co_await std::move(task);
    onSuccess();
    co_return result;
}

} // namespace

// Expands to code that uses `this`, so it works only inside member functions. The callback merely
// skips the mark when the repository is gone: unlike the cached writes, such a call still returns
// the server's result.
#define ZYV_FORUM_MARKED(call)                                                                        \
    forumPassWrite(call, [this, life = std::weak_ptr<int>(m_life)] {                                  \
        if (!life.expired())                                                                           \
            mark(ForumReadSource::remote);                                                             \
    })

// The cached post keeps its earlier counts until the topic's posts are saved again; the same holds
// for the calls below.
QCoro::Task<ForumVoteResult> CacheBackedForumRepository::upvotePost(QString postId)
{
    return ZYV_FORUM_MARKED(m_remote->upvotePost(postId));
}
QCoro::Task<ForumVoteResult> CacheBackedForumRepository::unvotePost(QString postId)
{
    return ZYV_FORUM_MARKED(m_remote->unvotePost(postId));
}
QCoro::Task<ForumReactionResult> CacheBackedForumRepository::reactPost(QString postId, QString reactionId)
{
    return ZYV_FORUM_MARKED(m_remote->reactPost(postId, reactionId));
}
QCoro::Task<ForumReactionResult> CacheBackedForumRepository::unreactPost(QString postId, QString reactionId)
{
    return ZYV_FORUM_MARKED(m_remote->unreactPost(postId, reactionId));
}
QCoro::Task<ForumFlagResult> CacheBackedForumRepository::flagPost(QString postId, QString reason)
{
    return ZYV_FORUM_MARKED(m_remote->flagPost(postId, reason));
}
QCoro::Task<ForumFlagResult> CacheBackedForumRepository::unflagPost(QString postId)
{
    return ZYV_FORUM_MARKED(m_remote->unflagPost(postId));
}
QCoro::Task<ForumFlagResult> CacheBackedForumRepository::flagTopic(QString topicId, QString reason)
{
    return ZYV_FORUM_MARKED(m_remote->flagTopic(topicId, reason));
}
QCoro::Task<ForumFlagResult> CacheBackedForumRepository::unflagTopic(QString topicId)
{
    return ZYV_FORUM_MARKED(m_remote->unflagTopic(topicId));
}
QCoro::Task<ForumReportResult> CacheBackedForumRepository::reportPost(QString postId, QString reason,
                                                                      bool reportAuthor)
{
    return ZYV_FORUM_MARKED(m_remote->reportPost(postId, reason, reportAuthor));
}

#undef ZYV_FORUM_MARKED

} // namespace zyv
