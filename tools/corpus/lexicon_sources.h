#pragma once

#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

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
};

// An entry of strongsgreek.xml (G3056).
struct GreekStrongEntry {
    QString key, lemma, xlit, definition, kjvDefinition, html;
    QString derivation;   // where a name's own description often stands ("…: Tyrus (i.e. Tsor), a place in Palestine")
};

// An entry of the Abbott-Smith lexicon.
struct AbbottSmithEntry {
    QString lemma, key;   // key may be empty
    QStringList glosses;
    QString html;
    QStringList hebrewEquivalents;   // canonical H keys cited as Septuagint sources
};

std::vector<HebrewSense> readLexicalIndex(QIODevice& device);
QHash<QString, HebrewStrongEntry> readHebrewStrong(QIODevice& device);
QHash<QString, QString> readBdbHtml(QIODevice& device);    // BDB id -> entry HTML
std::vector<GreekStrongEntry> readStrongsGreek(QIODevice& device);
std::vector<AbbottSmithEntry> readAbbottSmith(QIODevice& device);

} // namespace zyv::corpus
