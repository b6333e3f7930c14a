/*
 * Registers the suggestion services with the container. A remote service talks to the server, and
 * the suggestion repository joins it with a SQLite repository over the user database; the service
 * that applies map edits then works on that joined repository. The factories fetch what they need
 * from the container when they run, not during registration.
 */
#include "app/registration/service_registration.h"

#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/suggestions/in_memory_suggestion_repository.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "core/suggestions/remote_first_suggestion_repository.h"
#include "core/suggestions/sqlite_suggestion_repository.h"
#include "core/sync/remote_suggestion_service.h"
#include "core/sync/sync_status_store.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <chrono>

namespace zyv {

void registerSuggestionServices(ServiceContainer& c)
{
    c.addCreated<RemoteSuggestionService>(entries::kRemoteSuggestionService, [](ServiceContainer& s) {
        // The status store is shared, while the snapshot lifecycle goes in as a bare address that
        // gives no ownership, so the container has to keep it alive as long as this service uses
        // it.
        return std::make_shared<RemoteSuggestionService>(
            HttpSuggestionTransport(s.get<ZYVApiConfig>(), std::chrono::seconds(8)), s.getShared<SyncStatusStore>(),
            &s.get<ScoreSnapshotLifecycle>());
    });
    registerRemoteAdminSuggestionService(c);
    c.addCreated<InMemorySuggestionRepository>(entries::kInMemorySuggestionRepository, [](ServiceContainer&) {
        return std::make_shared<InMemorySuggestionRepository>();
    });
    c.addDerived<SuggestionRepository, RemoteSuggestionService>(
        entries::kSuggestionRepository, [](ServiceContainer& s) -> std::shared_ptr<SuggestionRepository> {
            return std::make_shared<RemoteFirstSuggestionRepository>(
                std::make_shared<SqliteSuggestionRepository>(s.get<UserDatabase>(), AppLinkResolver::instance()),
                s.getShared<RemoteSuggestionService>());
        });
    c.addDerived<MapEditApplyService, SuggestionRepository, UserDatabase>(
        entries::kMapEditApplyService, [](ServiceContainer& s) {
            // The two lambdas can run after this factory has returned, so they hold the
            // container's address, and the container must still exist when they are called.
            ServiceContainer* services = &s;
            // Reading the profile at call time lets a change of account after creation be seen.
            auto profile = [services] { return services->get<UserProfileController>().profile(); };
            auto captureGuard = [services]() -> UserDataGuard {
                return services->get<ScoreSnapshotRepository>().captureContextGuard();
            };
            return std::make_shared<MapEditApplyService>(s.getShared<SuggestionRepository>(), s.get<UserDatabase>(),
                                                         profile, captureGuard, AppLinkResolver::instance());
        });
    registerAdminSuggestionRepository(c);
}

} // namespace zyv
