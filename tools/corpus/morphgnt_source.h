#pragma once

#include <QIODevice>
#include <QString>

#include <vector>

namespace zyv::corpus {

// One word of the Greek New Testament as MorphGNT gives it.
struct NtWord {
    int chapter = 0, verse = 0, wordNum = 0;
    QString pos, parse;
    QString text;     // with punctuation
    QString word;     // without punctuation
    QString normalized;
    QString lemma;
};

// Reads one book file ("BBCCVV POS PARSE text word normalized lemma" per line).
std::vector<NtWord> readMorphGntBook(QIODevice& device);

} // namespace zyv::corpus
