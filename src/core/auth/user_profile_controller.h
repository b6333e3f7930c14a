#pragma once

#include "core/access/user_access_profile.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>

namespace zyv {

// Who is signed in now. Until accounts exist nobody can sign in, so `load` settles on the
// signed-out profile; `setProfile` is how the account service will announce a change. Owner checks
// treat the profile as unknown until it is loaded.
class UserProfileController final : public ChangeNotifier {
    Q_OBJECT
public:
    UserProfileController() = default;
    const UserAccessProfile& profile() const { return m_profile; }
    bool loaded() const { return m_loaded; }

    QCoro::Task<> load();
    // Also marks the controller loaded.
    void setProfile(UserAccessProfile profile);

private:
    UserAccessProfile m_profile = UserAccessProfile::signedOut();
    bool m_loaded = false;
};

} // namespace zyv
