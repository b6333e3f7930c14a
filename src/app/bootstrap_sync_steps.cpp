#include "app/bootstrap_sync_steps.h"

#include "ui/service_container.h"
#include "core/forum/cache_backed_forum_repository.h"
#include "core/suggestions/suggestion_repository.h"
#include "core/sync/sync_status_store.h"
#include "platform/log/log_categories.h"
#include "core/sync/game_score_sync_service.h"
#include "core/sync/lesson_progress_sync_coordinator.h"
#include "core/sync/remote_suggestion_service.h"
#include "core/sync/suggestion_sync_coordinator.h"
#include "core/sync/user_data_sync_coordinator.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/play_favorites_controller.h"

#include <QDebug>

namespace zyv {

namespace {

template <typename T>
QCoro::Task<> withoutAnswer(QCoro::Task<T> task)
{
    co_await std::move(task);
}

QCoro::Task<> nothing() { co_return; }

// The container a step reads when it starts; a run that outlived the services stops there.
ServiceContainer& servicesFor(ServiceContainer* s, const std::weak_ptr<const void>& alive)
{
    if (alive.expired())
        throw std::runtime_error("the application's services were closed");
    return *s;
}

// The topic list of all categories fills the forum cache; the forum counts as synchronised only
// when the server answered it (not the cache, not the preview). Failures are the step's own.
// Nothing here keeps the repository alive while the server answers: its cache reads the user
// database, which closes with the container, and a repository that is gone stops its own read.
QCoro::Task<> syncForumPosts(ServiceContainer* s, std::weak_ptr<const void> alive)
{
    if (!servicesFor(s, alive).isRegistered<ForumRepository>())
        co_return;
    const std::weak_ptr<ForumRepository> held = s->getShared<ForumRepository>();
    try {
        co_await s->get<ForumRepository>().topics();
    } catch (const std::exception& error) {
        qCInfo(lcServices).noquote() << "forum posts sync:" << error.what();
        co_return;
    }
    const auto repository = held.lock();
    if (!repository || alive.expired())
        co_return;
    const auto* cacheBacked = dynamic_cast<const CacheBackedForumRepository*>(repository.get());
    if (cacheBacked && cacheBacked->lastReadSource() != ForumReadSource::remote)
        co_return;
    s->get<SyncStatusStore>().recordSuccess(SyncOperationResult::success(SyncContracts::forumPosts(), UtcTime::now()));
}

} // namespace

BootstrapSyncSteps bootstrapSyncSteps(ServiceContainer& services)
{
    // The steps run one after another over several server answers: they hold the container's
    // lifetime, not the container, and a step that starts after it closed fails at once.
    ServiceContainer* s = &services;
    const std::weak_ptr<const void> alive = services.lifetime();
    BootstrapSyncSteps steps;
    steps.userData = [s, alive] {
        ServiceContainer& c = servicesFor(s, alive);
        return c.get<UserDataSyncCoordinator>().sync(c.getShared<RemoteUserDataSyncService>());
    };
    // The merged document may bring other favourite games. A controller not created yet reads the
    // merged list when it is.
    steps.afterUserData = [s, alive] {
        ServiceContainer& c = servicesFor(s, alive);
        if (c.isRegistered<PlayFavoritesController>() && c.isCreated<PlayFavoritesController>())
            return c.get<PlayFavoritesController>().load();
        return nothing();
    };
    // The next three hold their repositories until the server answers; their owner lease, checked
    // after every answer and before every read or merge, ends with the score lifecycle when the
    // services close, so none of them reaches the user database after that.
    steps.lessonProgress = [s, alive] {
        ServiceContainer& c = servicesFor(s, alive);
        return withoutAnswer(c.get<LessonProgressSyncCoordinator>().sync(
            c.getShared<LessonProgressRepository>(), c.getShared<RemoteLessonProgressSyncService>()));
    };
    steps.gameScores = [s, alive] {
        ServiceContainer& c = servicesFor(s, alive);
        return withoutAnswer(
            c.get<RemoteGameScoreSyncService>().syncLocalScores(c.getShared<GameScoreRepository>()));
    };
    steps.suggestions = [s, alive] {
        ServiceContainer& c = servicesFor(s, alive);
        return withoutAnswer(c.get<SuggestionSyncCoordinator>().sync(c.getShared<SuggestionRepository>(),
                                                                      c.getShared<RemoteSuggestionService>()));
    };
    steps.forumPosts = [s, alive] { return syncForumPosts(s, alive); };
    return steps;
}

} // namespace zyv
