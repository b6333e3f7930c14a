#pragma once

#include <QString>

namespace zyv {

struct UserAccessProfile;

// The per-user suffix of preference keys that keep one entry per learner of this device: the
// first non-blank of user id, username, e-mail, phone and display name ("Anonymous" when there is
// none), with every UTF-16 unit outside [A-Za-z0-9_.-] turned into "_".
QString userPreferenceKey(const UserAccessProfile& profile);

} // namespace zyv
