#pragma once

#include "core/user_data/local_resource_version.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv {

class ResourceVersionRepository;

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

// The path when a regular file (not a folder) exists there, else none. Never fails.
QCoro::Task<std::optional<QString>> existingResourceFilePath(QString path);
// True when anything (file, folder, link) exists there; false also when the query fails.
QCoro::Task<bool> resourcePathExists(QString path);
// The synchronous tests behind them.
std::optional<QString> existingResourceFile(const QString& path);
bool resourcePathExistsNow(const QString& path);

} // namespace zyv
