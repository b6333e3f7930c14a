#pragma once

#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <vector>

namespace zyv::corpus {

// A sense of LexicalIndex.xml, keyed by Strong's number and sense letter (H1254A).
struct HebrewSense {
    QString entryId;
    QString key;       // canonical key, sense letter included when the index gives one
    QString lemma, xlit, pos, def;
    QString bdbId;
    QString root;      // from the entry's own etymology or its parent's
    bool aramaic = false;
};

// An entry of HebrewStrong.xml (H1254).
struct HebrewStrongEntry {
    QString lemma, pos, xlit, html;
    QStringList defs;   // the meaning's defined words, in order ("create", "cut down")
    QString usage;      // the KJV renderings, as listed
    QString variantOf;  // H3068 for H3069: the key this entry is "a variation of"
};

// An entry of strongsgreek.xml (G3056).
struct GreekStrongEntry {
    QString key, lemma, xlit, definition, kjvDefinition, html;
    QString derivation;   // where a name's own description often stands ("…: Tyrus (i.e. Tsor), a place in Palestine")
};

// A Hebrew word an Abbott-Smith entry names as what its Greek word renders in the Septuagint, and
// how firmly the entry says so: 4 "nearly always for", 3 "chiefly for", 2 "freq. for", 1 a plain
// "for", 0 "also for", a phrase, a condition in brackets or a single verse.
struct SeptuagintSource {
    QString key;     // canonical H key
    int strength = 1;
    int order = 0;   // its place among the Hebrew words the entry cites, from 0
};

// An entry of the Abbott-Smith lexicon.
struct AbbottSmithEntry {
    QString lemma, key;   // key may be empty
    QStringList glosses;
    QString html;
    std::vector<SeptuagintSource> septuagintSources;
};

// How firmly the text of a Septuagint note before a cited word ties it to the entry (the scale of
// `SeptuagintSource`), given the strength carried from the words before it; inBrackets: the word
// stands inside an open bracket of the note.
int septuagintStrength(const QString& textBefore, int carried, bool inBrackets);
// The strength a note's text sets for the words after it, or `carried` when it names none.
int septuagintCarriedStrength(const QString& textBefore, int carried);

std::vector<HebrewSense> readLexicalIndex(QIODevice& device);
QHash<QString, HebrewStrongEntry> readHebrewStrong(QIODevice& device);
QHash<QString, QString> readBdbHtml(QIODevice& device);    // BDB id -> entry HTML
std::vector<GreekStrongEntry> readStrongsGreek(QIODevice& device);
std::vector<AbbottSmithEntry> readAbbottSmith(QIODevice& device);

} // namespace zyv::corpus
