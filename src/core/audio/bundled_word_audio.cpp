#include "core/audio/bundled_word_audio.h"

#include "core/user_data/user_data_repositories.h"
#include "platform/crypto/crypto.h"
#include "platform/log/log_categories.h"
#include "platform/time/utc_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zyv {

void recordBundledWordAudio(ResourceVersionRepository& versions, const QString& dataFolder)
{
    for (const auto* language : {"hebrew", "greek"}) {
        const QString folder =
            QDir::cleanPath(QDir(dataFolder).absoluteFilePath(QStringLiteral("server/content/audio/lexicon/") + QLatin1String(language)));
        QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.json")));
        if (!manifest.open(QIODevice::ReadOnly))
            continue;
        const QString checksum = crypto::sha256Hex(manifest.readAll());
        const QString id = QStringLiteral("audio-lexicon-") + QLatin1String(language);
        try {
            const auto existing = versions.resourceVersion(id);
            if (existing) {
                const bool shipped = QDir::cleanPath(existing->localPath) == folder;
                if (shipped ? existing->checksum == checksum : QFileInfo(existing->localPath).isDir())
                    continue;
            }
            versions.saveResourceVersion({id, QStringLiteral("bundled"), checksum, folder, UtcTime::now(), {}},
                                         QStringLiteral("audio_pack"));
        } catch (const std::exception& e) {
            qCWarning(lcServices) << "shipped word audio not recorded:" << e.what();
        }
    }
}

} // namespace zyv
