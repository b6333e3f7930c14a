/*
 * Registers the services that find, check and download resources. Version records feed the
 * resolver, the update check reads a remote manifest, and the coordinator brings both together
 * with the download service and the application's own update controller. Audio packs are
 * registered by a call of their own.
 */
#include "app/registration/service_registration.h"

#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/sync/resource_resolver.h"
#include "core/sync/resource_update_coordinator.h"
#include "core/app_update/app_update_controller.h"
#include "core/access/user_access_profile.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <chrono>

namespace zyv {

void registerResourceServices(ServiceContainer& c)
{
    addUserDatabaseRepository<ResourceVersionRepository, SqliteResourceVersionRepository>(
        c, entries::kResourceVersionRepository);
    registerAudioPackRepository(c);
    c.addDerived<ResourceResolver, ResourceVersionRepository>(entries::kResourceResolver, [](ServiceContainer& s) {
        // The resolver holds the version repository by reference, so it is registered as derived
        // from it and is rebuilt when that repository is replaced.
        return std::make_shared<ResourceResolver>(s.get<ResourceVersionRepository>());
    });
    c.addCreated<UpdateCheckService>(entries::kUpdateCheckService, [](ServiceContainer& s) {
        // The manifest service gets a 30 s limit, apart from the download service's own limits.
        return std::make_shared<UpdateCheckService>(
            std::make_shared<RemoteDuvManifestService>(s.get<ZYVApiConfig>(), std::chrono::seconds(30)));
    });
    c.addCreated<ResourceDownloadService>(entries::kResourceDownloadService, [](ServiceContainer&) {
        return std::make_shared<ResourceDownloadService>();   // 120 s per step, 5 attempts
    });
    c.addNotifying<ResourceUpdateCoordinator>(entries::kResourceUpdateCoordinator, [](ServiceContainer& s) {
        // The profile is read when asked for, so a later sign-in is seen.
        auto profile = [&s] {
            auto* current = s.find<UserAccessProfile>();
            // Without a profile in the container the coordinator is told that nobody is signed in.
            // The lambda returns a copy, so a later change of profile does not alter one already
            // handed out.
            return current ? *current : UserAccessProfile::signedOut();
        };
        return std::make_shared<ResourceUpdateCoordinator>(s.get<AppUpdateController>(), s.get<UpdateCheckService>(),
                                                           s.get<ResourceDownloadService>(), profile,
                                                           s.get<ResourceVersionRepository>());
    });
}

} // namespace zyv
