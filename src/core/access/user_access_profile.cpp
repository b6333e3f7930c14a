/*
 * Derives what the application shows and permits from the stored profile fields. accountState()
 * merges the administrator flag and the account status into one state, and the forum check and the
 * state label build on it.
 */
#include "core/access/user_access_profile.h"

namespace zyv {

QString toWireId(AccountStatus status)
{
    switch (status) {
    case AccountStatus::signedIn:
        return QStringLiteral("signedIn");
    case AccountStatus::flagged:
        return QStringLiteral("flagged");
    case AccountStatus::anonymous:
        break;
    }
    return QStringLiteral("anonymous");
}

// The match is exact and case-sensitive, so "SignedIn" also becomes anonymous.
AccountStatus accountStatusFromName(const QString& name)
{
    if (name == QLatin1String("signedIn"))
        return AccountStatus::signedIn;
    if (name == QLatin1String("flagged"))
        return AccountStatus::flagged;
    return AccountStatus::anonymous;
}

AccountLifecycleState UserAccessProfile::accountState() const
{
    // The administrator flag is tested first, so a flagged administrator is ownerAdmin and not
    // restricted. Only the forum status can then limit their writing.
    if (isAdmin)
        return AccountLifecycleState::ownerAdmin;
    if (status == AccountStatus::flagged)
        return AccountLifecycleState::restricted;
    if (status == AccountStatus::anonymous)
        return AccountLifecycleState::anonymous;
    return AccountLifecycleState::signedIn;
}

bool UserAccessProfile::isDiscussRestricted() const
{
    // Anything but "clear" restricts, including an empty or unknown status, so a new status value
    // blocks writing until it is handled.
    return discussStatus != QLatin1String("clear") || accountState() == AccountLifecycleState::restricted;
}

QString UserAccessProfile::effectiveDisplayName() const
{
    const QString trimmed = displayName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Anonymous") : trimmed;
}

QString UserAccessProfile::accountStateLabel() const
{
    switch (accountState()) {
    case AccountLifecycleState::anonymous:
        return QStringLiteral("Anonymous");
    case AccountLifecycleState::signedIn:
        return QStringLiteral("Signed in");
    case AccountLifecycleState::restricted:
        return QStringLiteral("Restricted");
    case AccountLifecycleState::ownerAdmin:
        return QStringLiteral("Owner/Admin");
    }
    return QStringLiteral("Anonymous");
}

// An unset change keeps the current value, so this can't return an optional field such as the
// e-mail to unset; an empty string is stored as an empty string. Identity, role and account status
// are carried over as they are.
UserAccessProfile UserAccessProfile::copyWith(const Changes& changes) const
{
    UserAccessProfile next = *this;
    if (changes.avatarConfigJson)
        next.avatarConfigJson = changes.avatarConfigJson;
    if (changes.discussStatus)
        next.discussStatus = *changes.discussStatus;
    if (changes.displayName)
        next.displayName = *changes.displayName;
    if (changes.email)
        next.email = changes.email;
    if (changes.phone)
        next.phone = changes.phone;
    if (changes.profileVisibility)
        next.profileVisibility = *changes.profileVisibility;
    if (changes.socialLinksJson)
        next.socialLinksJson = changes.socialLinksJson;
    return next;
}

} // namespace zyv
