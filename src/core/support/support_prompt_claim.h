#pragma once

#include "core/support/support_invitation.h"

#include <QString>

namespace zyv {

// An invitation the engine allowed at a safe point; it awaits one answer.
struct SupportPromptClaim {
    QString id;
    SupportInvitation kind = SupportInvitation::signup;

    bool operator==(const SupportPromptClaim&) const = default;
};

} // namespace zyv
