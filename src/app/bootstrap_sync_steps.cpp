#include "app/bootstrap_sync_steps.h"

#include "ui/service_container.h"
#include "core/suggestions/suggestion_repository.h"
#include "core/sync/game_score_sync_service.h"
#include "core/sync/lesson_progress_sync_coordinator.h"
#include "core/sync/remote_suggestion_service.h"
#include "core/sync/suggestion_sync_coordinator.h"
#include "core/sync/user_data_sync_coordinator.h"
#include "core/user_data/user_data_repositories.h"

namespace zyv {

namespace {

template <typename T>
QCoro::Task<> withoutAnswer(QCoro::Task<T> task)
{
    co_await std::move(task);
}

QCoro::Task<> nothing() { co_return; }

} // namespace

BootstrapSyncSteps bootstrapSyncSteps(ServiceContainer& services)
{
    ServiceContainer* s = &services;
    BootstrapSyncSteps steps;
    steps.userData = [s] {
        return s->get<UserDataSyncCoordinator>().sync(s->getShared<RemoteUserDataSyncService>());
    };
    // The favourites reload once the play favourites controller exists; nothing else reads the
    // document's preferences back yet.
    steps.afterUserData = [] { return nothing(); };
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
    // The forum's topic list is refreshed (and "forum_posts" recorded) once the forum repository
    // exists; until then the step does nothing and records nothing.
    steps.forumPosts = [] { return nothing(); };
    return steps;
}

} // namespace zyv
