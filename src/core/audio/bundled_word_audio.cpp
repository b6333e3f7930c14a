/*
 * Hands each language's shipped word-audio folder to the version repository as an audio pack,
 * building both the resource id and the absolute path from the same language word.
 */
#include "core/audio/bundled_word_audio.h"

#include "core/sync/shipped_resource.h"

#include <QDir>

namespace zyv {

void recordBundledWordAudio(ResourceVersionRepository& versions, const QString& dataFolder)
{
    for (const auto* language : {"hebrew", "greek"})
        recordShippedResourceFolder(
            versions, QStringLiteral("audio-lexicon-") + QLatin1String(language),
            QDir(dataFolder).absoluteFilePath(QStringLiteral("server/content/audio/lexicon/") + QLatin1String(language)),
            QStringLiteral("audio_pack"));
}

} // namespace zyv
