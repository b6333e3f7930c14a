/*
 * Looks up the local file of an installed resource; the coroutines here finish without suspending,
 * as each wraps a direct call.
 */
#include "core/sync/resource_resolver.h"

#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_data_repositories.h"

#include <QFileInfo>

namespace zyv {

QCoro::Task<std::optional<QString>> existingResourceFilePath(QString path) { co_return existingResourceFile(path); }

QCoro::Task<bool> resourcePathExists(QString path) { co_return resourcePathExistsNow(path); }

std::optional<QString> ResourceResolver::localFileOf(const std::optional<LocalResourceVersion>& record)
{
    return installedFileOf(record);
}

QCoro::Task<std::optional<QString>> ResourceResolver::resolvedLocalPath(QString resourceId)
{
    co_return localFileOf(m_versions.resourceVersion(resourceId));
}

std::function<std::optional<LocalResourceVersion>()> installedRecordReader(UserDatabase& database, QString resourceId)
{
    // Holds the database by reference, so the database must outlive the returned function. The id
    // is copied.
    return [&database, resourceId] { return SqliteResourceVersionRepository(database).resourceVersion(resourceId); };
}

} // namespace zyv
