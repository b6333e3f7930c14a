/*
 * Decides by a chain of rules in which the first match wins: forum moderation, administrator, open
 * features, then having an account. Each outcome carries a message, and only the refusal for a
 * missing account offers an action.
 */
#include "core/access/access_control_service.h"

namespace zyv {

AccessDecision AccessControlService::evaluate(const UserAccessProfile& profile, AppFeature feature) const
{
    // Moderation binds administrators too, so it is checked before the admin rule.
    if (feature == AppFeature::discussWrite && profile.isDiscussRestricted()) {
        // A flagged account whose forum status is still "clear" also lands here and gets the
        // suspended text.
        return {false,
                profile.discussStatus == QLatin1String("restricted")
                    ? QStringLiteral("Discuss writing is frozen pending admin review.")
                    : QStringLiteral("Discuss writing is suspended for this account."),
                {}, AccessAction::none};
    }
    if (profile.isAdmin)
        return {true, QStringLiteral("Admin access"), {}, AccessAction::none};
    if (feature == AppFeature::read || feature == AppFeature::home)
        return {true, QStringLiteral("Available"), {}, AccessAction::none};
    // Flagged accounts are restricted, not anonymous, so they can still read discussions.
    if (profile.accountState() != AccountLifecycleState::anonymous)
        return {true, QStringLiteral("Available"), {}, AccessAction::none};
    return {false, QStringLiteral("Create a free account to read discussions."),
            QStringLiteral("Sign in or create account"), AccessAction::signIn};
}

} // namespace zyv
