#pragma once

// The map services over the built maps database, registered as the application registers them:
// the resolver the map chain reads, then the map content and the maps database.
#include "app/registration/service_registration.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv::test {

inline void addRealMapServices(ServiceContainer& s)
{
    s.addCreated<ResourceVersionRepository>(entries::kResourceVersionRepository, [](ServiceContainer& c) {
        return std::make_shared<SqliteResourceVersionRepository>(c.get<UserDatabase>());
    });
    s.addDerived<ResourceResolver, ResourceVersionRepository>(entries::kResourceResolver, [](ServiceContainer& c) {
        return std::make_shared<ResourceResolver>(c.get<ResourceVersionRepository>());
    });
    registerMapServices(s);
    registerMapsDatabase(s);
}

} // namespace zyv::test
