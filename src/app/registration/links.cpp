#include "app/registration/service_registration.h"

#include "core/links/external_link_service.h"
#include "platform/links/url_launcher.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerLinkServices(ServiceContainer& c)
{
    c.addCreated<ExternalLinkService>(entries::kExternalLinkService, [](ServiceContainer&) {
        return std::make_shared<UrlLauncherExternalLinkService>(std::make_shared<DesktopUrlLauncher>());
    });
}

} // namespace zyv
