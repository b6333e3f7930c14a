#pragma once

#include <QString>

namespace zyv::corpus {

struct AbagadaPackReport {
    int cards = 0;
    int bands = 0;
    qint64 audioBytes = 0;
};

// The ABAGADA card pack in `outputDir`: manifest.json, cards/<band>.json and audio/<id>.mp3. Letters
// and vowels are authored here; words are the corpus's most frequent lexical forms at
// `corpusPath`, chosen by the shape of their transliteration. Sounds are synthetic (espeak-ng,
// lame): Hebrew and Aramaic from the transliteration's phonemes, Greek by the "grc" voice.
// When `scoringDir` is given (the folder of v2_baseline.json), the reading proposal and the
// compound-role audit of the pack just written go there too: v2_abagada_reading_proposal.json and
// v2_abagada_compound_roles.json, pinned to the pack's manifest and the baseline.
AbagadaPackReport writeAbagadaPack(const QString& corpusPath, const QString& outputDir,
                                   const QString& scoringDir = QString());

} // namespace zyv::corpus
