/*
 * Registers access control, the profile controller and the access profile derived from it. The
 * controller's factory puts a cache in the user database behind the account service, starts
 * loading the profile and links parental controls to the signed-in account. The access profile is
 * computed from the controller's current profile.
 */
#include "app/registration/service_registration.h"

#include "core/access/access_control_service.h"
#include "core/access/user_access_profile.h"
#include "core/auth/remote_account_service.h"
#include "core/auth/user_profile_controller.h"
#include "core/parental/parental_controls_controller.h"
#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"
#include "platform/http/zyv_api_config.h"
#include "platform/async/spawn.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerAccountServices(ServiceContainer& c)
{
    c.addCreated<AccessControlService>(entries::kAccessControlService,
                                       [](ServiceContainer&) { return std::make_shared<AccessControlService>(); });
    c.addNotifying<UserProfileController>(entries::kUserProfileController, [](ServiceContainer& s) {
        auto cache = std::make_shared<SqliteCachedAccountProfileRepository>(s.get<UserDatabase>());
        auto controller = std::make_shared<UserProfileController>(buildAccountService(cache, s.get<ZYVApiConfig>()));
        // The load is not awaited, so the controller is handed out while its profile may still be
        // on the way; readers must cope with a later change.
        spawn(controller->load(), "profile load");
        // A parental password records the account that set it: only that account may reset it.
        if (auto* parental = s.find<ParentalControlsController>())
            parental->setCurrentUserSource([profiles = QPointer<UserProfileController>(controller.get())] {
                // The source may outlive the controller: with the controller gone or nobody signed
                // in it answers no user, otherwise the profile's userId.
                return profiles && profiles->profile().isSignedIn() ? profiles->profile().userId
                                                                    : std::optional<QString>();
            });
        return controller;
    });
    // Two access profiles are compared by value, not by pointer, so a rebuilt profile with the
    // same rights counts as equal.
    c.addDerived<UserAccessProfile, UserProfileController>(
        entries::kUserAccessProfile,
        [](ServiceContainer& s) { return std::make_shared<UserAccessProfile>(s.get<UserProfileController>().profile()); },
        [](const UserAccessProfile& a, const UserAccessProfile& b) { return a == b; });
}

} // namespace zyv
