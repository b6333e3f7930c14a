#pragma once

#include "core/sync/resource_model.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace zyv {

// A release manifest or installer that does not meet the rules (a format error).
class AppUpdateFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The newest Windows installer as the release manifest announces it. Built only by fromManifest.
struct AppRelease {
    QString version;       // x.y.z
    int64_t buildNumber = 0;
    QUrl url;              // https on the public web host, under /resources/downloads/releases/
    int64_t sizeBytes = 0;
    QString sha256;        // 64 lower-case hexadecimal digits
    QString releaseNotes;

    static constexpr int64_t kMaxSizeBytes = 2147483648LL;
    static constexpr int kMaxReleaseNotes = 8000;

    // "<version>+<buildNumber>": what snoozes and ready installers are stored by.
    QString id() const { return version + QLatin1Char('+') + QString::number(buildNumber); }

    // The Windows release of a decoded manifest, or none when it offers none. Throws
    // AppUpdateFormatError "Unsupported app release manifest.", "Invalid app release." or "Invalid
    // app release metadata.". The installer must lie on `publicWebHost` (no host matches an empty one).
    static std::optional<AppRelease> fromManifest(const json& manifest, const QString& publicWebHost);

    // Whether to offer this release over the installed application: a higher build, and a version
    // that is not lower. Throws when a version part is not a number.
    bool newerThan(const InstalledAppVersion& installed) const;

    bool operator==(const AppRelease&) const = default;
};

} // namespace zyv
