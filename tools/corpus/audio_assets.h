#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace zyv::corpus {

// The espeak-ng "he" phonemes of transliterated Hebrew (one or more words, blanks or maqaf
// between them), stress on each word's last syllable, without the surrounding [[ ]]. The voice
// misreads pointed text, so speech is made from the corpus transliteration instead.
QString hebrewPhonemes(const QString& transliteration);

// One synthetic recording: espeak-ng's `voice` reads `text` ("[[…]]" for phonemes) into the MP3 file `output`.
struct SpeechClip {
    QString voice;
    QString text;
    QString output;
};

// Makes the clips four at a time; the first failure is thrown once all have stopped.
void makeSpeechClips(const QList<SpeechClip>& clips);

struct AudioReport {
    int verseClips = 0;
    int wordClips[2] = {0, 0};      // hebrew, greek
    int wordsSkipped[2] = {0, 0};   // entries without a transliteration
    qint64 bytes = 0;
};

// Synthetic recordings made with espeak-ng and lame from the corpus at `corpusPath`: verse audio of
// Genesis 1 to 3 (Hebrew) and John 1 to 3 (Greek) under
// "<dataFolder>/server/content/audio/bible/hebrew/", and word audio of each language folder's
// most frequent Strong's keys as unpacked word packs under "<dataFolder>/server/content/audio/lexicon/".
// When `packsFolder` is not empty, the same audio is also written there as ZIP packs with their
// resource-manifest entries ("resource-manifest.json"; each "url" is the pack's file name).
AudioReport writeAudio(const QString& corpusPath, const QString& dataFolder, const QString& packsFolder,
                       int wordsPerLanguage = 2000);

// One audio pack as a ZIP file: its manifest.json and the files (path in the pack, bytes).
QByteArray audioPackZip(const nlohmann::ordered_json& manifest, const QList<QPair<QString, QByteArray>>& files);

} // namespace zyv::corpus
