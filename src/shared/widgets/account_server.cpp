/*
 * Asks the registered profile controller whether a server is configured, counting a missing
 * controller as no, and borrows the network error's wording for the notice.
 */
#include "shared/widgets/account_server.h"

#include "core/auth/user_profile_controller.h"
#include "platform/http/network_errors.h"
#include "ui/service_container.h"

namespace zyv {

bool accountServerConfigured(ServiceContainer& services)
{
    const auto* profiles = services.find<UserProfileController>();
    return profiles && profiles->serverConfigured();
}

QString noAccountServerText()
{
    return ServerNotConfiguredError().message();
}

} // namespace zyv
