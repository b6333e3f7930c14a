#pragma once

#include "core/access/user_access_profile.h"

#include <QString>

namespace zyv {

enum class AppFeature { read, home, discussRead, discussWrite };
enum class AccessAction { none, signIn };

struct AccessDecision {
    bool allowed = false;
    QString message;
    QString actionLabel;
    AccessAction action = AccessAction::none;
};

// Whether a profile may use a feature. Only the forum is gated: reading needs an account, writing
// also needs the account and its forum writing to be clear of moderation.
class AccessControlService {
public:
    AccessDecision evaluate(const UserAccessProfile& profile, AppFeature feature) const;
};

} // namespace zyv
