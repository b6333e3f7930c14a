#include "app/registration/service_registration.h"

#include "core/api/duv_diagnostics.h"
#include "platform/http/zyv_api_config.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <chrono>

namespace zyv {

void registerServerServices(ServiceContainer& c, const ZYVApiConfig& config)
{
    c.addValue<ZYVApiConfig>(entries::kApiConfig, const_cast<ZYVApiConfig*>(&config));
    c.addValue<DuvRelianceConfig>(entries::kDuvRelianceConfig, DuvRelianceConfig::constant());
    c.addCreated<DuvDiagnosticsService>(
        entries::kDuvDiagnosticsService, [](ServiceContainer& s) -> std::shared_ptr<DuvDiagnosticsService> {
            return std::make_shared<RemoteDuvDiagnosticsService>(s.get<ZYVApiConfig>(), std::chrono::seconds(8));
        });
}

} // namespace zyv
