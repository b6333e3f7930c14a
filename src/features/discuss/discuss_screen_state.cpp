/*
 * Loads the discussion board from the device's cache and the server, and decides which result is
 * shown. start() runs once: it paints the board through loadCachedForum, then
 * refreshForumInBackground fetches the server's through loadForum and hands it to
 * adoptServerModel. Poll ticks and forum events lead to later reloads. Competing loads are told
 * apart by m_loadGeneration, and a result whose number is no longer current is not shown. Loads
 * also move m_forumRevision, the point from which checkForumChanges asks for news. The coroutines
 * hold a QPointer to the object, because it can be destroyed while they wait.
 */
#include "features/discuss/discuss_screen_state.h"

#include "core/forum/cache_backed_forum_repository.h"
#include "core/forum/cached_forum_store.h"
#include "core/forum/forum_catalog.h"
#include "core/forum/forum_repository.h"
#include "core/links/link_route_args.h"
#include "features/discuss/forum_action_rules.h"
#include "platform/async/spawn.h"

#include <QCoroTimer>
#include <QPointer>

#include <map>

namespace zyv {

namespace discussscreen {

// The argument's exact meta type picks the branch, so a value that could merely be converted to a
// route type is not taken for one. An argument of another type, or an invalid QVariant, leaves the
// default properties: no link target and an inactive page.
DiscussScreenProps propsFromArgs(const QVariant& argument)
{
    DiscussScreenProps props;
    if (argument.canConvert<ForumTopicRouteArgs>() && argument.userType() == qMetaTypeId<ForumTopicRouteArgs>()) {
        props.initialTopicId = argument.value<ForumTopicRouteArgs>().topicId;
    } else if (argument.userType() == qMetaTypeId<ForumPostRouteArgs>()) {
        const auto post = argument.value<ForumPostRouteArgs>();
        props.initialTopicId = post.topicId;
        props.initialPostId = post.postId;
    } else if (argument.userType() == qMetaTypeId<ForumLinkedTopicRouteArgs>()) {
        const auto linked = argument.value<ForumLinkedTopicRouteArgs>();
        props.linkedAppLink = linked.appLink;
        props.linkedLabel = linked.title;
    } else if (argument.userType() == QMetaType::QString) {
        props.initialTopicId = argument.toString();
    }
    return props;
}

std::vector<ForumCategory> withRequiredDiscussCategories(const std::vector<ForumCategory>& given)
{
    // emplace keeps the first category when two share an id. The loop below walks the catalogue
    // rather than this map, so a given category whose id the catalogue lacks is dropped.
    std::map<QString, ForumCategory> byId;
    for (const ForumCategory& category : given)
        byId.emplace(category.id, category);
    std::vector<ForumCategory> out;
    for (const ForumCategory& required : ForumCatalog::categories()) {
        const auto found = byId.find(required.id);
        out.push_back(found != byId.end() ? found->second : required);
    }
    return out;
}

std::optional<QString> revisionForTopics(const std::vector<ForumTopic>& topics)
{
    return revisionOf(latestFreshness(topics));
}

QStringList statusMessagesFor(const ForumReadModel& model, const AccessDecision& read, const AccessDecision& write)
{
    QStringList texts;
    if (model.source == ForumReadSource::cache)
        texts << QStringLiteral("Cached forum content");
    else if (model.source == ForumReadSource::bundledFallback)
        texts << QStringLiteral("Bundled forum preview");
    // A user who may not read either gets no read-only text, since there is no readable board to
    // describe.
    if (!write.allowed && read.allowed)
        texts << QStringLiteral("Read-only: ") + write.message;
    return texts;
}

QString postingLockedText(const AccessDecision& write)
{
    if (write.allowed)
        return QStringLiteral("Posting is available.");
    // The trim removes the joining space when either the message or the action label is empty.
    return (write.message + QLatin1Char(' ') + write.actionLabel).trimmed();
}

} // namespace discussscreen

// A null `access` is replaced here, so readDecision and writeDecision can dereference m_access
// without a test. The poll timer is only configured; start() or a later setProps sets it running.
DiscussScreenState::DiscussScreenState(DiscussScreenProps props, std::shared_ptr<ForumRepository> repository,
                                       std::function<UserAccessProfile()> profile, UserProfileController* profiles,
                                       std::shared_ptr<const AccessControlService> access, QObject* parent)
    : QObject(parent), m_props(std::move(props)), m_repository(std::move(repository)), m_profile(std::move(profile)),
      m_profiles(profiles), m_access(access ? std::move(access) : std::make_shared<const AccessControlService>())
{
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { spawn(checkForumChanges(), "forum change check"); });
}

DiscussScreenState::~DiscussScreenState()
{
    // ~QObject would cut this connection too, but only after the members are destroyed. Cutting it
    // first means no event handler can run on members that are already gone.
    disconnect(m_eventConnection);
    m_pollTimer.stop();
}

AccessDecision DiscussScreenState::readDecision() const
{
    return m_access->evaluate(profile(), AppFeature::discussRead);
}

AccessDecision DiscussScreenState::writeDecision() const
{
    return m_access->evaluate(profile(), AppFeature::discussWrite);
}

void DiscussScreenState::setProps(DiscussScreenProps props)
{
    // Forgetting the opened key lets a link open again after another one was shown: going from
    // topic A to B and back to A opens A twice. The comparison must come before m_props is
    // overwritten.
    if (props.initialTopicId != m_props.initialTopicId || props.initialPostId != m_props.initialPostId)
        m_openedLinkKey.reset();
    const bool activeChanged = props.isActive != m_props.isActive;
    m_props = std::move(props);
    // Before start() the timer stays off whatever `isActive` says; start() reads the current value
    // itself.
    if (activeChanged && m_started)
        syncForumPolling();
    emit stateChanged();
}

void DiscussScreenState::toggleCategory(const QString& categoryId)
{
    if (m_expanded == categoryId)
        m_expanded.reset();
    else
        m_expanded = categoryId;
    emit stateChanged();
}

void DiscussScreenState::start(ForumEventService* events)
{
    if (m_started)
        return;
    // Set before the load is spawned, because a QCoro task runs at once up to its first
    // suspension. With a readable cache, stateChanged is emitted before start() returns, and a
    // listener calling start() again must find the flag set.
    m_started = true;
    spawn(refreshForum(/*preferCache=*/true), "discuss board load");
    if (events) {
        QPointer<ForumEventService> source(events);
        m_eventConnection = connect(events, &ChangeNotifier::changed, this, [this, source] {
            if (source)
                handleForumEvent(source->lastEvent());
        });
    }
    syncForumPolling();
}

void DiscussScreenState::syncForumPolling()
{
    // Becoming active starts a full interval of 30000 ms, so the first check comes after that wait
    // and not at once.
    m_pollTimer.stop();
    if (m_props.isActive)
        m_pollTimer.start();
}

// Takes one revision from the topics of all categories together. When they yield none, as with an
// empty board, the earlier revision stays, so checkForumChanges still has a point to compare from.
void DiscussScreenState::keepRevision(const ForumReadModel& model)
{
    std::vector<ForumTopic> all;
    for (const auto& [id, topics] : model.topicsByCategory)
        all.insert(all.end(), topics.begin(), topics.end());
    if (const auto revision = discussscreen::revisionForTopics(all))
        m_forumRevision = revision;
}

// Gives nothing when the repository has no cache behind it. The choice between cache and bundled
// content is made once for the whole board: a single saved category is enough to read every
// category's topics from the store. Reading can throw, which both callers catch before turning to
// the server.
std::optional<ForumReadModel> DiscussScreenState::loadCachedForum()
{
    auto* cached = dynamic_cast<CacheBackedForumRepository*>(m_repository.get());
    if (!cached)
        return std::nullopt;
    std::vector<ForumCategory> categories = cached->store()->categories();
    const bool bundled = categories.empty();
    if (bundled)
        categories = ForumCatalog::categories();
    categories = discussscreen::withRequiredDiscussCategories(categories);
    if (categories.empty())
        return std::nullopt;
    ForumReadModel model;
    model.categories = categories;
    for (const ForumCategory& category : categories) {
        model.topicsByCategory[category.id] =
            bundled ? sortTopicsForBoard(ForumCatalog::topicsForCategory(category.id)) : cached->store()->topics(category.id);
    }
    model.source = bundled ? ForumReadSource::bundledFallback : ForumReadSource::cache;
    keepRevision(model);
    return model;
}

QCoro::Task<ForumReadModel> DiscussScreenState::loadForum(bool preferCache)
{
    QPointer<DiscussScreenState> self(this);
    // The local shared_ptr keeps the repository, and the raw `cached` pointer into it, alive for
    // the whole load even if the screen state is destroyed during a wait.
    auto repository = m_repository;
    auto* cached = dynamic_cast<CacheBackedForumRepository*>(repository.get());
    if (preferCache && cached) {
        std::optional<ForumReadModel> model;
        try {
            model = loadCachedForum();
        } catch (const std::exception&) {
            // An unreadable cache: the server's board instead.
        }
        if (model)
            co_return *model;
    }
    if (cached)
        cached->resetReadSource();
    // The repository's source flags are shared with every other reader (the topic page, the badge):
    // each read's own source is taken as soon as it returns.
    bool cacheUsed = false;
    bool previewUsed = false;
    std::optional<ForumReadSource> lastSource;
    const auto note = [&] {
        if (!cached)
            return;
        lastSource = cached->lastReadSource();
        cacheUsed = cacheUsed || *lastSource == ForumReadSource::cache;
        previewUsed = previewUsed || *lastSource == ForumReadSource::bundledFallback;
    };
    ForumReadModel model;
    model.categories = discussscreen::withRequiredDiscussCategories(co_await repository->categories());
    note();
    for (const ForumCategory& category : model.categories) {
        std::vector<ForumTopic> topics = co_await repository->topics(category.id, ForumTopicSort::recentActivity);
        note();
        // A category lists its own topics only, whatever the answer mixed in.
        std::erase_if(topics, [&](const ForumTopic& topic) { return topic.categoryId != category.id; });
        model.topicsByCategory[category.id] = std::move(topics);
    }
    // Up to here the waits are followed by work on locals only. The steps below touch members, so
    // a destroyed owner ends the load with the plain model.
    if (!self)
        co_return model;
    keepRevision(model);
    notifyUnreadChanged();
    // One answer from the cache marks the whole board as cached: reads answered by remote, cache,
    // remote give `cache`. With no cached answer, the last read decides.
    if (!cached)
        model.source = ForumReadSource::remote;
    else if (cacheUsed)
        model.source = ForumReadSource::cache;
    else
        model.source = lastSource.value_or(ForumReadSource::remote);
    // True only for a mixture. Cache and bundled answers together give source `cache` with this
    // flag set; bundled answers alone give `bundledFallback` with it clear.
    model.previewUsed = cacheUsed && previewUsed;
    co_return model;
}

void DiscussScreenState::adoptServerModel(ForumReadModel model)
{
    m_serverLoadSource = model.source;
    m_model = std::move(model);
    m_provisional = false;
    m_status = LoadStatus::loaded;
    emit stateChanged();
}

QStringList DiscussScreenState::statusMessages() const
{
    ForumReadModel shown;
    // A provisional or missing board is passed as `remote`, the source that adds no text. A
    // provisional cached board for a user who may only read thus yields just the "Read-only: "
    // text.
    shown.source = m_model && !m_provisional ? m_model->source : ForumReadSource::remote;
    return discussscreen::statusMessagesFor(shown, readDecision(), writeDecision());
}

QCoro::Task<> DiscussScreenState::refreshForum(bool preferCache)
{
    QPointer<DiscussScreenState> self(this);
    // If load 1 is still waiting when load 2 starts, the counter stands at 2. Load 1 then finds 1
    // != 2 when it ends and changes nothing on the board, whichever of them finishes first.
    const uint64_t generation = ++m_loadGeneration;
    if (preferCache) {
        std::optional<ForumReadModel> cachedModel;
        try {
            cachedModel = loadCachedForum();
        } catch (const std::exception&) {
            // An unreadable cache: the server's board instead.
        }
        // Only the device's own cache is shown before the server answers: the built-in preview
        // would flash over the live topics a moment later.
        if (cachedModel && cachedModel->source == ForumReadSource::cache) {
            m_model = std::move(*cachedModel);
            m_provisional = true;
            m_status = LoadStatus::loaded;
            emit stateChanged();
            co_await refreshForumInBackground();
            co_return;
        }
    }
    // A board already on show keeps its status during a reload, so the page is not sent back to
    // its loading state.
    if (!m_model)
        m_status = LoadStatus::loading;
    try {
        ForumReadModel model = co_await loadForum(false);
        if (!self)
            co_return;
        if (generation == m_loadGeneration)
            adoptServerModel(std::move(model));
    } catch (const std::exception&) {
        if (!self)
            co_return;
        // A failure of the current load discards the board shown before, unlike
        // refreshForumInBackground, which keeps it. An outdated load must not wipe out a newer
        // result.
        if (generation == m_loadGeneration) {
            m_model.reset();
            m_provisional = false;
            m_status = LoadStatus::failed;
            emit stateChanged();
        }
    }
}

QCoro::Task<> DiscussScreenState::refreshForumInBackground()
{
    QPointer<DiscussScreenState> self(this);
    // One turn of the event loop first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    // Taken after the pause, so this load supersedes the number refreshForum took and any load
    // begun in between.
    const uint64_t generation = ++m_loadGeneration;
    try {
        ForumReadModel model = co_await loadForum(false);
        if (!self || generation != m_loadGeneration)
            co_return;
        adoptServerModel(std::move(model));
    } catch (const std::exception&) {
        // The board keeps what it shows, which is now known to be the device's copy.
        if (!self || generation != m_loadGeneration || !m_provisional || !m_model)
            co_return;
        // Ending the provisional state lets statusMessages name the cache, and recording its
        // source makes isOffline true. Without this the board would look as if the server might
        // still answer.
        m_provisional = false;
        m_serverLoadSource = m_model->source;
        emit stateChanged();
    }
}

QCoro::Task<> DiscussScreenState::checkForumChanges()
{
    // Without a revision there is nothing to compare against. The flag keeps a poll tick and a
    // moderation event from running two checks at once.
    if (!m_props.isActive || !m_forumRevision || m_checkingChanges)
        co_return;
    QPointer<DiscussScreenState> self(this);
    m_checkingChanges = true;
    try {
        const ForumChanges changes = co_await m_repository->changes(m_forumRevision);
        if (!self)
            co_return;
        forumrules::applyDiscussStatus(changes, m_profiles);
        if (changes.revision)
            m_forumRevision = changes.revision;
        if (changes.hasNewTopics) {
            spawn(refreshForum(), "discuss board reload");
            emit snackRequested(QStringLiteral("New discussion topics loaded."), 4000);
        }
    } catch (const std::exception&) {
        // The next tick tries again.
    }
    // Reached after success and failure alike; a flag left set would block every later check.
    if (self)
        m_checkingChanges = false;
}

void DiscussScreenState::handleForumEvent(const std::optional<ForumEvent>& event)
{
    if (!event || !m_props.isActive)
        return;
    const QString key = event->stableKey();
    // Only the last handled key is remembered, which absorbs a notifier firing again for the same
    // event. Events ignored while the page is inactive do not set it, so one delivered again after
    // activation is still handled.
    if (m_lastEventKey == key)
        return;
    m_lastEventKey = key;
    const QString& type = event->type;
    if (type == QLatin1String("forum_topic_created") || type == QLatin1String("forum_reply_created")
        || type == QLatin1String("forum_topic_read") || type == QLatin1String("forum_moderation_changed"))
        spawn(refreshForum(), "discuss event reload");
    // The reload fetches topics only. The check also passes the changes to applyDiscussStatus
    // together with m_profiles.
    if (type == QLatin1String("forum_moderation_changed"))
        spawn(checkForumChanges(), "forum change check");
    if (type == QLatin1String("forum_topic_created"))
        emit snackRequested(QStringLiteral("New discussion topics loaded."), 4000);
}

void DiscussScreenState::notifyUnreadChanged()
{
    if (m_props.onUnreadChanged)
        m_props.onUnreadChanged();
}

void DiscussScreenState::queueStatusSnack(const QStringList& texts)
{
    if (texts.isEmpty())
        return;
    const QString text = texts.join(QStringLiteral(" - "));
    // Compared with the previous text only: A, A, B, A shows A, B, A. An empty list returns
    // earlier and does not reset this memory.
    if (m_lastStatusMessage == text)
        return;
    m_lastStatusMessage = text;
    QPointer<DiscussScreenState> self(this);
    QTimer::singleShot(0, this, [self, text] {
        if (self)
            emit self->snackRequested(text, 3000);
    });
}

void DiscussScreenState::maybeOpenInitialTopic()
{
    if (!m_model || !readDecision().allowed || !m_props.initialTopicId || m_props.initialTopicId->isEmpty())
        return;
    // The post is part of the key, so topic "t1" gives "t1:" and its post "p2" gives "t1:p2", and
    // each opens separately.
    const QString key = *m_props.initialTopicId + QLatin1Char(':') + m_props.initialPostId.value_or(QString());
    if (m_openedLinkKey == key)
        return;
    for (const ForumCategory& category : m_model->categories) {
        const auto found = m_model->topicsByCategory.find(category.id);
        if (found == m_model->topicsByCategory.end())
            continue;
        for (const ForumTopic& topic : found->second) {
            if (topic.id != *m_props.initialTopicId)
                continue;
            // Recorded before the signal is queued, so a second call in the same turn cannot queue
            // the page twice. When the topic is not among those loaded, the key stays unset and a
            // later call tries again.
            m_openedLinkKey = key;
            QPointer<DiscussScreenState> self(this);
            QTimer::singleShot(0, this, [self, topic, title = category.title, post = m_props.initialPostId] {
                if (self)
                    emit self->openTopicRequested(topic, title, post);
            });
            return;
        }
    }
}

} // namespace zyv

#include "moc_discuss_screen_state.cpp"
