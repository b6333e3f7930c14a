#include "app/registration/service_registration.h"

#include "core/maps/historical_map_sources.h"
#include "core/maps/maps_database.h"
#include "core/sync/resource_resolver.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/user_database.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

namespace {
QCoro::Task<std::optional<QString>> resolveMapsFile(ResourceResolver* resolver, QString resourceId)
{
    if (!resolver)
        co_return std::nullopt;
    co_return co_await resolver->resolvedLocalPath(std::move(resourceId));
}
} // namespace

void registerMapServices(ServiceContainer& c)
{
    c.addDerived<HistoricalMapRepository, ResourceResolver>(entries::kHistoricalMapRepository, [](ServiceContainer& s) {
        return createPlatformHistoricalMapRepository(s.get<ResourceResolver>(),
                                                     [&s]() -> MapsDatabase& { return s.get<MapsDatabase>(); });
    });
}

void registerMapsDatabase(ServiceContainer& c)
{
    // The database's choice reads the installed record and its file at each opening, so a
    // download made since the last close is seen.
    c.addCreated<MapsDatabase>(entries::kMapsDatabase, [](ServiceContainer& s) {
        s.get<UserDatabase>();   // the record lives there; it must exist before the first opening
        MapsDatabase::Options options;
        options.downloadedRecord = [&s]() -> std::optional<LocalResourceVersion> {
            auto* versions = s.find<ResourceVersionRepository>();
            if (!versions)
                return std::nullopt;
            return versions->resourceVersion(QString::fromLatin1(MapsDatabase::kResourceId));
        };
        options.resolveLocalPath = [&s](QString resourceId) {
            return resolveMapsFile(s.find<ResourceResolver>(), std::move(resourceId));
        };
        return std::make_shared<MapsDatabase>(std::move(options));
    });
}

} // namespace zyv
