#include "core/auth/user_profile_controller.h"

namespace zyv {

void UserProfileController::setProfile(UserAccessProfile profile)
{
    if (profile == m_profile)
        return;
    m_profile = std::move(profile);
    notifyListeners();
}

} // namespace zyv
