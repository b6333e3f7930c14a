#pragma once

#include "platform/paths/resource_paths.h"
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

// The record's local path when a regular file is there, else none; safe on any thread.
inline std::optional<QString> installedFileOf(const std::optional<LocalResourceVersion>& record)
{
    if (!record || record->localPath.trimmed().isEmpty())
        return std::nullopt;
    return existingResourceFile(record->localPath);
}

} // namespace zyv
