#pragma once

#include <QIODevice>
#include <QMap>
#include <QString>

#include <tuple>
#include <vector>

namespace zyv::corpus {

// One word of the Hebrew Bible as OSHB gives it.
struct OtWord {
    int chapter = 0, verse = 0, wordNum = 0;
    QString text;         // pointed, "/" removed, with the maqaf, paseq or sof pasuq after it
    QString lemma;        // OSHB lemma attribute (of the qere where there is one)
    QString morph;        // OSHB morphology attribute (of the qere where there is one)
    QString ketiv;        // the written form where the reading differs
    QString sourceId;
    QString notes;
};

// Streams one OSHB book. Qere readings replace the ketiv words they belong to (the ketiv is
// kept in `ketiv`); a qere of another word count is noted on the word instead.
std::vector<OtWord> readOshbBook(QIODevice& device);

// VerseMap.xml: Hebrew verse -> English verse, within the same book. Key and value are
// (osis book, chapter, verse).
using VerseKey = std::tuple<QString, int, int>;
QMap<VerseKey, VerseKey> readVerseMap(QIODevice& device);

} // namespace zyv::corpus
