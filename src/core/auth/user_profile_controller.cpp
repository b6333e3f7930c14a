#include "core/auth/user_profile_controller.h"

namespace zyv {

QCoro::Task<> UserProfileController::load()
{
    m_profile = UserAccessProfile::signedOut();
    m_loaded = true;
    notifyListeners();
    co_return;
}

void UserProfileController::setProfile(UserAccessProfile profile)
{
    if (m_loaded && profile == m_profile)
        return;
    m_profile = std::move(profile);
    m_loaded = true;
    notifyListeners();
}

} // namespace zyv
