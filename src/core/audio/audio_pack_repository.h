#pragma once

#include "core/audio/audio_playback_service.h"
#include "core/audio/bible_audio_service.h"
#include "core/audio/lexicon_audio_service.h"
#include "core/user_data/user_data_enums.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

namespace zyv {

// Installed audio packs as lookups: word audio by Strong's key, verse audio by reference.
class AudioPackRepository {
public:
    virtual ~AudioPackRepository() = default;
    virtual QCoro::Task<std::optional<LexiconAudioSource>> lexiconAudioFor(BiblicalLanguage language, QString key) = 0;
    // The normalised keys of the language's installed word audio.
    virtual QCoro::Task<QSet<QString>> lexiconCoverage(BiblicalLanguage language) = 0;
    // Verse audio of the Hebrew folder ("heb" recordings), by corpus book id.
    virtual QCoro::Task<std::optional<VerseAudioMetadata>> bibleAudioFor(int bookId, int chapter, int verse) = 0;
    // Every verse that `bibleAudioFor` answers.
    virtual QCoro::Task<BibleAudioCoverage> bibleCoverage() = 0;
    // Forgets the built indexes; the next lookup reads the installed packs again.
    virtual void clearCache() = 0;
};

// "hebrew" for Hebrew and Aramaic, "greek" for Greek.
QString audioLanguageFolder(BiblicalLanguage language);
// The three-digit form of a chapter or verse number ("001"; longer numbers stay whole).
QString bibleAudioNumber(int n);
// "GEN" … "REV" for corpus book ids 1 to 66 (RUT is 31, as the corpus numbers it); none otherwise.
std::optional<QString> bibleAudioBookCode(int bookId);
// The corpus book id of a code ("GEN" is 1); none for a code that names no book.
std::optional<int> bibleAudioBookId(const QString& code);
// Trimmed; "H1" → "H0001", "G25a" → "G0025A"; a text that is not a Strong's key comes back
// trimmed and unchanged; none for an empty text.
std::optional<QString> normalizedLexiconAudioKey(const QString& key);
// "H0001A": a key with a variant suffix, which never falls back to another variant.
bool hasLexiconVariantSuffix(const QString& key);

} // namespace zyv
