/*
 * Fetches the record stored under "zyv.sqlite" from the user database, and separately turns such a
 * record into the path of an existing file.
 */
#include "data/corpus_resource_lookup.h"

#include "core/user_data/sqlite_record_repositories.h"
#include "core/user_data/user_database.h"

#include <QFileInfo>

namespace zyv {

CorpusResourceRecordReader userDatabaseCorpusRecord()
{
    // The repository is built inside the lambda, so the user database is touched when the reader
    // runs, not here.
    return [] {
        SqliteResourceVersionRepository repository(UserDatabase::instance());
        return repository.resourceVersion(QStringLiteral("zyv.sqlite"));
    };
}

std::optional<QString> resolvedResourceLocalPath(const std::optional<LocalResourceVersion>& record)
{
    if (!record)
        return std::nullopt;
    const QString path = record->localPath.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return path;
}

} // namespace zyv
