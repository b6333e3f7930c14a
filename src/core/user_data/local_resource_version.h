#pragma once

#include "platform/time/utc_time.h"

#include <QString>

#include <optional>

namespace zyv {

// One installed resource (corpus or maps database, audio, course or game pack). The user database
// stores every field but the verification path.
struct LocalResourceVersion {
    QString resourceId;
    QString version;
    QString checksum;
    QString localPath;
    UtcTime updatedAt;
    std::optional<QString> verificationPath;
};

} // namespace zyv
