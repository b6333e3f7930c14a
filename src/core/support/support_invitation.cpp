/*
 * Converts invitation kinds to their fixed texts and back; a new kind needs a branch in both
 * functions.
 */
#include "core/support/support_invitation.h"

namespace zyv {

QString toWireId(SupportInvitation kind)
{
    switch (kind) {
    case SupportInvitation::signup:
        return QStringLiteral("signup");
    }
    return {};
}

std::optional<SupportInvitation> supportInvitationFromName(const QString& name)
{
    // The match is case-sensitive, so "Signup" gives none.
    if (name == QLatin1String("signup"))
        return SupportInvitation::signup;
    return std::nullopt;
}

} // namespace zyv
