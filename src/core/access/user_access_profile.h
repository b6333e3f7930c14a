/*
 * Holds the user's identity, role and moderation state as a plain value that is copied and
 * compared whole. Stored fields are kept apart from the state derived from them, so callers ask
 * accountState() and its helpers instead of combining the fields themselves.
 */
#pragma once

#include "platform/time/utc_time.h"

#include <QString>

#include <optional>

namespace zyv {

enum class AccountStatus { anonymous, signedIn, flagged };
// Derived from the status and the administrator flag and not stored in the profile.
enum class AccountLifecycleState { anonymous, signedIn, restricted, ownerAdmin };

QString toWireId(AccountStatus status);
AccountStatus accountStatusFromName(const QString& name);   // unknown or missing: anonymous

// Who is using the application: anonymous or signed in, role and moderation state.
struct UserAccessProfile {
    AccountStatus status = AccountStatus::anonymous;
    std::optional<QString> userId;
    std::optional<QString> username;
    std::optional<QString> email;
    std::optional<QString> phone;
    bool isAdmin = false;
    // Kept as text and separate from the account status, so forum writing can be limited while the
    // account stays signed in.
    QString discussStatus = QStringLiteral("clear");
    QString displayName;
    std::optional<QString> avatarConfigJson;
    std::optional<QString> avatarPngPath;
    std::optional<QString> avatarPngSha256;
    std::optional<QString> socialLinksJson;
    QString profileVisibility = QStringLiteral("public");
    std::optional<UtcTime> profileUpdatedAt;

    // The member defaults describe a signed-out user, so changing one changes this profile too.
    static UserAccessProfile signedOut() { return {}; }

    AccountLifecycleState accountState() const;
    // True for restricted accounts and administrators as well, since only the anonymous state is
    // excluded.
    bool isSignedIn() const { return accountState() != AccountLifecycleState::anonymous; }
    bool isRestricted() const { return accountState() == AccountLifecycleState::restricted; }
    bool isDiscussRestricted() const;
    QString effectiveDisplayName() const;
    QString accountStateLabel() const;

    // Lists the fields copyWith() can replace.
    struct Changes {
        std::optional<QString> avatarConfigJson;
        std::optional<QString> discussStatus;
        std::optional<QString> displayName;
        std::optional<QString> email;
        std::optional<QString> phone;
        std::optional<QString> profileVisibility;
        std::optional<QString> socialLinksJson;
    };
    UserAccessProfile copyWith(const Changes& changes) const;

    bool operator==(const UserAccessProfile&) const = default;
};

} // namespace zyv
