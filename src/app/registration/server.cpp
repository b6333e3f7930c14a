#include "app/registration/service_registration.h"

#include "core/api/duv_diagnostics.h"
#include "platform/http/zyv_api_config.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <chrono>

namespace zyv {

void registerServerServices(ServiceContainer& c, const ZYVApiConfig& config)
{
    // The container owns its copy: services created later read it, long after a caller's
    // temporary is gone.
    c.addCreated<ZYVApiConfig>(entries::kApiConfig,
                               [config](ServiceContainer&) { return std::make_shared<ZYVApiConfig>(config); });
    c.get<ZYVApiConfig>();   // made now, as a value entry is: first in the creation order, last disposed
    c.addValue<DuvRelianceConfig>(entries::kDuvRelianceConfig, DuvRelianceConfig::constant());
    c.addCreated<DuvDiagnosticsService>(
        entries::kDuvDiagnosticsService, [](ServiceContainer& s) -> std::shared_ptr<DuvDiagnosticsService> {
            return std::make_shared<RemoteDuvDiagnosticsService>(s.get<ZYVApiConfig>(), std::chrono::seconds(8));
        });
}

} // namespace zyv
