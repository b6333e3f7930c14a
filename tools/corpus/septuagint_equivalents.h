#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zyv::corpus {

// A Greek word that an Abbott-Smith entry names as a Septuagint rendering of one Hebrew word.
struct SeptuagintCandidate {
    QString lemma;           // the Greek word
    int strength = 1;        // how firmly the entry ties the two (`SeptuagintSource`)
    int order = 0;           // the Hebrew word's place among those the entry cites
    int ntFrequency = 0;     // only to break the last ties
    QStringList glosses;     // the Greek word's English glosses
    QString renderings;      // its KJV renderings ("bond(-man), servant")
    QStringList definitions; // its longer definitions
};

// The Greek equivalents of a Hebrew word that the lexicons make sure, strongest first: a Greek
// word is sure when the entry ties it by at least a plain "for" and one of its glosses or KJV
// renderings is the Hebrew gloss itself; when the entry says "freq." or more and a gloss agrees
// (shares a word with the Hebrew gloss and adds none the Hebrew definitions lack: "high priest"
// does not agree with "priest"); or when the entry says "chiefly" or "nearly always" of the Hebrew
// word it cites first and their fuller definitions share a word. `hebrewGloss` is the word's short gloss,
// `hebrewDefinitions` its lexicon definitions and KJV renderings. Ranked by a gloss that is the
// Hebrew gloss itself, then an agreeing gloss, the Hebrew word cited first, the strength of the
// tie, agreeing definitions, and the Greek word's New Testament frequency.
QStringList sureSeptuagintEquivalents(const QString& hebrewGloss, const QStringList& hebrewDefinitions,
                                      std::vector<SeptuagintCandidate> candidates);

} // namespace zyv::corpus
