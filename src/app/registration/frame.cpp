/*
 * Registers the services that surround the pages: application updates, navigation and the support
 * prompt. The two observers are built over the controller they report to, taken from the container
 * by reference, so an observer and the rest of the application work with the same controller.
 */
#include "app/registration/service_registration.h"

#include "core/app_update/app_update_controller.h"
#include "core/support/support_prompt_controller.h"
#include "core/support/support_prompt_service.h"
#include "platform/http/zyv_api_config.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/support_invitation.h"
#include "ui/app_navigation_controller.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerFrameServices(ServiceContainer& c, const ZYVApiConfig& config)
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
    // The config is captured by copy because the factory can run after this function has returned,
    // when the caller's reference may no longer be valid. The service gets that copy instead of
    // asking the container.
    c.addNotifying<SupportPromptController>(entries::kSupportPromptController, [config](ServiceContainer&) {
        return std::make_shared<SupportPromptController>(std::make_shared<SupportPromptService>(config),
                                                         Preferences::shared());
    });
    c.addCreated<SupportLearningObserver>(entries::kSupportLearningObserver, [](ServiceContainer& s) {
        return std::make_shared<SupportLearningObserver>(s.get<SupportPromptController>());
    });
}

} // namespace zyv
