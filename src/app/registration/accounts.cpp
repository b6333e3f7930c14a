#include "app/registration/service_registration.h"

#include "core/access/access_control_service.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "platform/async/spawn.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerAccountServices(ServiceContainer& c)
{
    c.addCreated<AccessControlService>(entries::kAccessControlService,
                                       [](ServiceContainer&) { return std::make_shared<AccessControlService>(); });
    c.addNotifying<UserProfileController>(entries::kUserProfileController, [](ServiceContainer&) {
        auto controller = std::make_shared<UserProfileController>();
        spawn(controller->load(), "profile load");
        return controller;
    });
    c.addDerived<UserAccessProfile, UserProfileController>(
        entries::kUserAccessProfile,
        [](ServiceContainer& s) { return std::make_shared<UserAccessProfile>(s.get<UserProfileController>().profile()); },
        [](const UserAccessProfile& a, const UserAccessProfile& b) { return a == b; });
}

} // namespace zyv
