/*
 * Registers the forum's repository, event service, unread badge source and draft store. The badge
 * source joins two feeds: it asks the repository for a summary when a count is wanted, and passes
 * on change signals from the event service as its own. Its listeners therefore learn of a new
 * event first and can then read the latest event or ask for a fresh count.
 */
#include "app/registration/service_registration.h"

#include "app/shell/forum_unread_source.h"
#include "core/forum/cache_backed_forum_repository.h"
#include "core/forum/cached_forum_store.h"
#include "core/forum/forum_event_service.h"
#include "core/forum/forum_topic_draft_store.h"
#include "core/forum/remote_forum_repository.h"
#include "core/forum/static_forum_repository.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "platform/log/log_categories.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <QDebug>

namespace zyv {

namespace {

// The badge's view of the forum: the summary's unread topics plus replies, and the latest event.
class ForumBadgeSource final : public ForumUnreadSource {
public:
    ForumBadgeSource(std::shared_ptr<ForumRepository> repository, std::shared_ptr<ForumEventService> events)
        : m_repository(std::move(repository)), m_events(std::move(events))
    {
        // The members are used here because both parameters have already been moved from. Naming
        // this object as the receiver lets Qt drop the connection when the source is destroyed,
        // even if the shared event service lives on.
        QObject::connect(m_events.get(), &ChangeNotifier::changed, this, &ForumBadgeSource::notifyListeners);
    }

    QCoro::Task<int> unreadCount() override
    {
        // The summary is kept by value across the suspension, so the sum reads no member
        // afterwards. With 3 unread topics and 4 unread replies the result is 7. A failure is not
        // caught here and reaches the awaiting caller.
        const ForumSummary summary = co_await m_repository->summary();
        co_return static_cast<int>(summary.unreadTopicCount + summary.unreadReplyCount);
    }

    void connectUser(std::optional<QString> userId) override { m_events->connect(userId); }

    std::optional<ForumUnreadEvent> latestEvent() const override
    {
        const auto event = m_events->lastEvent();
        if (!event)
            return std::nullopt;
        // The count starts empty, which differs from zero: empty means the event carried no usable
        // counters, zero means nothing is unread.
        ForumUnreadEvent out{event->stableKey(), std::nullopt};
        try {
            // The count is assigned only after the summary has been read, so an exception leaves
            // it empty and the event's key is still returned.
            if (const auto summary = event->summary())
                out.unreadCount = static_cast<int>(summary->unreadTopicCount + summary->unreadReplyCount);
        } catch (const std::exception& error) {
            // Unreadable counters: the shell asks for the summary instead.
            qCInfo(lcServices).noquote() << "forum events: unreadable summary:" << error.what();
        }
        return out;
    }

private:
    std::shared_ptr<ForumRepository> m_repository;
    std::shared_ptr<ForumEventService> m_events;
};

} // namespace

void registerForumServices(ServiceContainer& c)
{
    c.addCreated<ForumRepository>(entries::kForumRepository, [](ServiceContainer& s) -> std::shared_ptr<ForumRepository> {
        return std::make_shared<CacheBackedForumRepository>(
            std::make_shared<RemoteForumRepository>(s.get<ZYVApiConfig>(), RemoteForumRepository::kDefaultTimeout),
            std::make_shared<CachedForumStore>(s.get<UserDatabase>()), std::make_shared<StaticForumRepository>());
    });
    c.addNotifying<ForumEventService>(entries::kForumEventService, [](ServiceContainer& s) {
        return std::make_shared<ForumEventService>(s.get<ZYVApiConfig>());
    });
    c.addNotifying<ForumUnreadSource>(entries::kForumUnreadSource,
                                      [](ServiceContainer& s) -> std::shared_ptr<ForumUnreadSource> {
                                          return std::make_shared<ForumBadgeSource>(s.getShared<ForumRepository>(),
                                                                                    s.getShared<ForumEventService>());
                                      });
}

void registerForumDraftStore(ServiceContainer& c)
{
    c.addCreated<ForumTopicDraftStore>(entries::kForumTopicDraftStore, [](ServiceContainer& s) {
        return std::make_shared<ForumTopicDraftStore>(s.get<UserDatabase>());
    });
}

} // namespace zyv
