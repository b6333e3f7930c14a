#pragma once

#include "platform/sqlite/database.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace zyv::mapsbuild {

// What the lexicons say of one key.
struct LexiconEntry {
    QStringList pos;        // part-of-speech tokens ("n-pr-loc", "n-pr-m")
    QString word;           // the Hebrew or Greek word
    QString transliteration;
    QString meaning;        // the definition, tags removed
};
using Lexicon = std::map<QString, LexiconEntry>;

// HebrewStrong.xml (bibledit-data): id to its first word, part of speech, transliteration, meaning.
Lexicon readHebrewLexicon(const QString& path);
// greekstrong.sqlite (bibledit-data): id to its lemma, transliteration and definition.
Lexicon readGreekLexicon(const QString& path);

// H59 for H0059: the corpus's form of a stored key.
QString corpusKey(const QString& padded);

// One verse by its corpus book id.
struct Verse {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    bool operator<(const Verse& o) const
    {
        return std::tie(bookId, chapter, verse) < std::tie(o.bookId, o.chapter, o.verse);
    }
};

// What the builder reads of the corpus: verses, the occurrences of a key, display references.
class CorpusIndex {
public:
    explicit CorpusIndex(const QString& path);
    // "GEN 12:6" as a verse, which must be in the corpus (MapsBuildError otherwise).
    Verse evidence(const QString& text, const QString& owner);
    // Every word occurrence of the key, in verse order.
    std::vector<Verse> occurrences(const QString& paddedKeyText);
    // The keys the corpus gives words of a key's family: H2275A and H2275B for H2275 (the key
    // itself when the text uses it bare), in key order.
    QStringList senses(const QString& paddedKeyText);
    // The corpus lexicon's gloss of a key as the corpus writes it, or empty.
    QString gloss(const QString& corpusKeyText);
    // Whether the verse holds a word of one of the keys (corpus form) or names the entity in its
    // English text.
    bool verseNames(const Verse& v, const QSet<QString>& corpusKeys, const QSet<QString>& names);
    // "Gen 12:6": the corpus's own book abbreviation.
    QString display(const Verse& v) const;

private:
    std::unique_ptr<sql::Database> m_db;
    std::map<int, QString> m_abbrev;
};

} // namespace zyv::mapsbuild
