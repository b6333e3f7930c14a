/*
 * Registers the course catalog repository as a derived service built from the resource resolver,
 * download service, version records and update check. The type list names the same four services
 * that the factory reads, so a collaborator added to one belongs in the other as well.
 */
#include "app/registration/service_registration.h"

#include "core/learn/course_catalog_repository.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/user_data_repositories.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerLearnServices(ServiceContainer& c)
{
    // Rebuilt with the resolver it holds; the repository itself keeps no state.
    c.addDerived<CourseCatalogRepository, ResourceResolver, UpdateCheckService, ResourceDownloadService,
                 ResourceVersionRepository>(
        entries::kCourseCatalogRepository,
        [](ServiceContainer& s) {
            return buildCourseCatalogRepository(s.get<ResourceResolver>(), s.get<ResourceDownloadService>(),
                                                s.get<ResourceVersionRepository>(), s.get<UpdateCheckService>());
        });
}

} // namespace zyv
