/*
 * Registers the sync status store and the repositories for bookmarks, lesson progress, game
 * scores, achievements and language skills, along with one game's own progress. The repositories
 * added through addUserDatabaseRepository take the container's user database, so they work on the
 * same records.
 */
#include "app/registration/service_registration.h"

#include "core/sync/sync_status_store.h"
#include "core/user_data/sqlite_progress_repositories.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "games/abagada/abagada_progress_repository.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerUserDataServices(ServiceContainer& c)
{
    // The return type is written out because the entry is asked for as SyncStatusStore while the
    // object made is a PreferencesSyncStatusStore.
    c.addCreated<SyncStatusStore>(entries::kSyncStatusStore, [](ServiceContainer&) -> std::shared_ptr<SyncStatusStore> {
        return std::make_shared<PreferencesSyncStatusStore>();
    });
    // The first template argument is the type callers ask the container for, the second the SQLite
    // class that is built.
    addUserDatabaseRepository<BookmarkRepository, SqliteBookmarkRepository>(c, entries::kBookmarkRepository);
    addUserDatabaseRepository<LessonProgressRepository, SqliteLessonProgressRepository>(
        c, entries::kLessonProgressRepository);
    addUserDatabaseRepository<GameScoreRepository, SqliteGameScoreRepository>(c, entries::kGameScoreRepository);
    // Over the process's one user database, as the loop screens share it.
    c.addCreated<AbagadaProgressRepository>(entries::kAbagadaProgressRepository, [](ServiceContainer&) {
        return std::make_shared<AbagadaProgressRepository>(UserDatabase::instance());
    });
    addUserDatabaseRepository<AchievementRepository, SqliteAchievementRepository>(c, entries::kAchievementRepository);
    addUserDatabaseRepository<LanguageSkillRepository, SqliteLanguageSkillRepository>(
        c, entries::kLanguageSkillRepository);
}

} // namespace zyv
