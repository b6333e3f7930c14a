#pragma once

#include "core/sync/resource_model.h"
#include "platform/errors/user_facing_error.h"

#include <QString>

#include <optional>

namespace zyv {

// A staged update that failed a check; its recorded text form is "Bad state: " + the message.
class ResourceStateError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
    QString textForm() const { return QStringLiteral("Bad state: ") + message(); }
};

// A verified download waiting for the next start to be activated.
struct PendingResourceUpdate {
    ResourceManifestEntry remote;
    LocalResourceVersion local;
    std::optional<QString> error;   // why the last activation rejected it; none while ready

    // The stored form: {"remote", "path", "downloadedAt", "error", "verificationPath"}.
    json toJson() const;
    // Throws when "remote" is not an object, "path" not text or "downloadedAt" not ISO-8601 text.
    static PendingResourceUpdate fromJson(const json& object);
};

} // namespace zyv
