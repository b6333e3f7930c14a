#include "app/registration/service_registration.h"

#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/sync/resource_resolver.h"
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
        return std::make_shared<ResourceResolver>(s.get<ResourceVersionRepository>());
    });
    c.addCreated<UpdateCheckService>(entries::kUpdateCheckService, [](ServiceContainer& s) {
        return std::make_shared<UpdateCheckService>(
            std::make_shared<RemoteDuvManifestService>(s.get<ZYVApiConfig>(), std::chrono::seconds(30)));
    });
    c.addCreated<ResourceDownloadService>(entries::kResourceDownloadService, [](ServiceContainer&) {
        return std::make_shared<ResourceDownloadService>();   // 120 s per step, 5 attempts
    });
}

} // namespace zyv
