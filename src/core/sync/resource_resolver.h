#pragma once

#include "models/local_resource_version.h"
#include "platform/paths/resource_paths.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zyv {

class ResourceVersionRepository;
class UserDatabase;

// Which local file holds an installed resource. Unpacked packs (folders) never resolve here: their
// consumers read the record's local path themselves.
class ResourceResolver {
public:
    explicit ResourceResolver(ResourceVersionRepository& versions) : m_versions(versions) {}

    // The installed record's local path when a regular file is there, else none.
    QCoro::Task<std::optional<QString>> resolvedLocalPath(QString resourceId);

    // The same test over a record already read; safe on any thread.
    static std::optional<QString> localFileOf(const std::optional<LocalResourceVersion>& record);

private:
    ResourceVersionRepository& m_versions;
};

// Reads the installed record of `resourceId` from the user database at each call (on the UI
// thread, where that database is read).
std::function<std::optional<LocalResourceVersion>()> installedRecordReader(UserDatabase& database, QString resourceId);

// The path when a regular file (not a folder) exists there, else none. Never fails.
QCoro::Task<std::optional<QString>> existingResourceFilePath(QString path);
// True when anything (file, folder, link) exists there; false also when the query fails.
QCoro::Task<bool> resourcePathExists(QString path);

} // namespace zyv
