#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace zyv::corpus {

struct ZadarPackReport {
    int songs = 0;
    int words = 0;
    int64_t audioMs = 0;
    qint64 audioBytes = 0;
};

// The built-in ZADAR song pack in `outputDir` (manifest.json, songs/<id>.json, audio/<id>.wav) from
// the corpus at `corpusPath`. Each song is a passage chanted word by word: one espeak-ng clip per
// word, each on the next note of a fixed tune, with short rests between words and longer ones
// between verses, so every word's times are exact. Hebrew is spoken from the transliteration's
// phonemes, Greek by the "grc" voice. The audio is synthetic speech, not singing.
ZadarPackReport writeZadarPack(const QString& corpusPath, const QString& outputDir);

// 16-bit mono PCM samples at 22,050 Hz as a WAV file.
QByteArray zadarWavFile(const QByteArray& samples);

} // namespace zyv::corpus
