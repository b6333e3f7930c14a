#pragma once

#include "core/user_data/user_data_enums.h"

#include <QCoroTask>
#include <QString>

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
};

} // namespace zyv
