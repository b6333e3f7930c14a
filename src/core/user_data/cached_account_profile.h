#pragma once

#include "core/access/user_access_profile.h"
#include "platform/records/row_fields.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <optional>

namespace zyv {

// The signed-in account's profile as last seen, kept for offline starts. Read leniently: missing
// or odd values fall back rather than fail, except the required `updated_at`.
struct CachedAccountProfile {
    // Stored by name ("anonymous", "signedIn" or "flagged"); any other stored text reads as
    // anonymous.
    AccountStatus status = AccountStatus::anonymous;
    bool isAdmin = false;
    QString discussStatus = QStringLiteral("clear");
    std::optional<QString> userId;
    std::optional<QString> username;
    std::optional<QString> email;
    std::optional<QString> phone;
    QString displayName;
    std::optional<QString> avatarConfigJson;
    std::optional<QString> avatarPngPath;
    std::optional<QString> avatarPngSha256;
    std::optional<QString> socialLinksJson;
    QString profileVisibility = QStringLiteral("public");
    std::optional<UtcTime> profileUpdatedAt;
    UtcTime updatedAt;

    static CachedAccountProfile fromMap(const sql::Row& row);
    ColumnValues toMap() const;
};

} // namespace zyv
