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

// The topic list of all categories fills the forum cache; the forum counts as synchronised only
// when the server answered it (not the cache, not the preview). Failures are the step's own.
QCoro::Task<> syncForumPosts(ServiceContainer* s)
{
    if (!s->isRegistered<ForumRepository>())
        co_return;
    auto repository = s->getShared<ForumRepository>();
    try {
        co_await repository->topics();
    } catch (const std::exception& error) {
        qCInfo(lcServices).noquote() << "forum posts sync:" << error.what();
        co_return;
    }
    const auto* cacheBacked = dynamic_cast<const CacheBackedForumRepository*>(repository.get());
    if (cacheBacked && cacheBacked->lastReadSource() != ForumReadSource::remote)
        co_return;
    s->get<SyncStatusStore>().recordSuccess(SyncOperationResult::success(SyncContracts::forumPosts(), UtcTime::now()));
}

} // namespace

BootstrapSyncSteps bootstrapSyncSteps(ServiceContainer& services)
{
    ServiceContainer* s = &services;
    BootstrapSyncSteps steps;
    steps.userData = [s] {
        return s->get<UserDataSyncCoordinator>().sync(s->getShared<RemoteUserDataSyncService>());
    };
    // The merged document may bring other favourite games. A controller not created yet reads the
    // merged list when it is.
    steps.afterUserData = [s] {
        if (s->isRegistered<PlayFavoritesController>() && s->isCreated<PlayFavoritesController>())
            return s->get<PlayFavoritesController>().load();
        return nothing();
    };
    steps.lessonProgress = [s] {
        return withoutAnswer(s->get<LessonProgressSyncCoordinator>().sync(
            s->getShared<LessonProgressRepository>(), s->getShared<RemoteLessonProgressSyncService>()));
    };
    steps.gameScores = [s] {
        return withoutAnswer(
            s->get<RemoteGameScoreSyncService>().syncLocalScores(s->getShared<GameScoreRepository>()));
    };
    steps.suggestions = [s] {
        return withoutAnswer(s->get<SuggestionSyncCoordinator>().sync(s->getShared<SuggestionRepository>(),
                                                                      s->getShared<RemoteSuggestionService>()));
    };
    steps.forumPosts = [s] { return syncForumPosts(s); };
    return steps;
}

} // namespace zyv
