#pragma once

#include "core/access/user_access_profile.h"
#include "platform/notify/change_notifier.h"

namespace zyv {

// Who is signed in now. Until accounts exist nobody can sign in, so the profile stays the
// signed-out one; `setProfile` is how the account service will announce a change.
class UserProfileController final : public ChangeNotifier {
    Q_OBJECT
public:
    UserProfileController() = default;
    const UserAccessProfile& profile() const { return m_profile; }
    void setProfile(UserAccessProfile profile);

private:
    UserAccessProfile m_profile = UserAccessProfile::signedOut();
};

} // namespace zyv
