/*
 * Registers a folder on disk as an installed resource version, with the SHA-256 of its
 * manifest.json as the mark of change. The version already stored decides whether anything is
 * written.
 */
#include "core/sync/shipped_resource.h"

#include "core/user_data/user_data_repositories.h"
#include "platform/crypto/crypto.h"
#include "platform/log/log_categories.h"
#include "platform/time/utc_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zyv {

void recordShippedResourceFolder(ResourceVersionRepository& versions, const QString& resourceId, const QString& folder,
                                 const QString& resourceType)
{
    // Cleaned here and again on the stored path, so that "packs/a/" and "packs/x/../a" compare
    // equal below.
    const QString cleaned = QDir::cleanPath(QDir().absoluteFilePath(folder));
    QFile manifest(QDir(cleaned).filePath(QStringLiteral("manifest.json")));
    if (!manifest.open(QIODevice::ReadOnly))
        return;
    const QString checksum = crypto::sha256Hex(manifest.readAll());
    try {
        const auto existing = versions.resourceVersion(resourceId);
        if (existing) {
            const bool shipped = QDir::cleanPath(existing->localPath) == cleaned;
            // For the same folder an equal checksum ends the call; for another folder, its
            // presence on disk does.
            if (shipped ? existing->checksum == checksum : QFileInfo(existing->localPath).isDir())
                return;
        }
        versions.saveResourceVersion({resourceId, QStringLiteral("bundled"), checksum, cleaned, UtcTime::now(), {}},
                                     resourceType);
    } catch (const std::exception& e) {
        qCWarning(lcServices) << "shipped resource" << resourceId << "not recorded:" << e.what();
    }
}

} // namespace zyv
