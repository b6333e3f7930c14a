#include "core/sync/resource_resolver.h"

#include "core/user_data/user_data_repositories.h"

#include <QFileInfo>

namespace zyv {

std::optional<QString> existingResourceFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return path;
}

bool resourcePathExistsNow(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();   // a dangling link still exists
}

QCoro::Task<std::optional<QString>> existingResourceFilePath(QString path) { co_return existingResourceFile(path); }

QCoro::Task<bool> resourcePathExists(QString path) { co_return resourcePathExistsNow(path); }

std::optional<QString> ResourceResolver::localFileOf(const std::optional<LocalResourceVersion>& record)
{
    if (!record || record->localPath.trimmed().isEmpty())
        return std::nullopt;
    return existingResourceFile(record->localPath);
}

QCoro::Task<std::optional<QString>> ResourceResolver::resolvedLocalPath(QString resourceId)
{
    co_return localFileOf(m_versions.resourceVersion(resourceId));
}

} // namespace zyv
