#include "app/registration/service_registration.h"

#include "core/app_update/app_update_controller.h"
#include "ui/app_navigation_controller.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerFrameServices(ServiceContainer& c)
{
    c.addNotifying<AppUpdateController>(entries::kAppUpdateController, [](ServiceContainer&) {
        return std::make_shared<AppUpdateController>(createAppUpdateBackend());
    });
    c.addNotifying<AppNavigationController>(entries::kAppNavigationController, [](ServiceContainer&) {
        return std::make_shared<AppNavigationController>();
    });
    c.addCreated<AppNavigationObserver>(entries::kAppNavigationObserver, [](ServiceContainer& s) {
        return std::make_shared<AppNavigationObserver>(s.get<AppNavigationController>());
    });
}

} // namespace zyv
