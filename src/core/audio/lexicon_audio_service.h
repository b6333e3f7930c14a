#pragma once

#include "core/user_data/user_data_enums.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

// An installed recording of one lexicon entry.
struct LexiconAudioSource {
    QString id;               // "lexicon." + "hebrew" or "greek" + "." + the normalised key
    QString filePath;
    QString languageFolder;   // "hebrew" or "greek"
    QString strongsKey;       // normalised
};

// Lexical audio. The resources subsystem registers its implementation; until then the container
// has none and no audio button is shown.
class LexiconAudioService {
public:
    virtual ~LexiconAudioService() = default;
    // The installed recording of the key, fetching the audio pack that covers it first when the
    // installed packs have none; none when there is no recording. Hebrew and Aramaic share one audio.
    virtual QCoro::Task<std::optional<LexiconAudioSource>> audioFor(BiblicalLanguage language, QString strongsKey) = 0;
    // The normalised keys that the installed audio of the language's folder holds. A source that
    // cannot list its recordings covers nothing.
    virtual QCoro::Task<QSet<QString>> coverage(BiblicalLanguage language)
    {
        Q_UNUSED(language);
        co_return QSet<QString>();
    }
    // Makes the recordings of the first `limit` keys available ahead of need; failures are dropped.
    virtual QCoro::Task<void> prefetchForStrongKeys(BiblicalLanguage language, int limit, QStringList keys)
    {
        Q_UNUSED(language);
        Q_UNUSED(limit);
        Q_UNUSED(keys);
        co_return;
    }
};

} // namespace zyv
