#pragma once
// The corpus builder's working state, shared by its stages' source files.

#include "corpus_builder.h"
#include "english_sources.h"
#include "glosses.h"
#include "lexicon_sources.h"
#include "oshb_source.h"

#include "platform/sqlite/database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace zyv::corpus::detail {

struct Word {
    int corpusId = 0, bookId = 0, chapter = 0, verse = 0, wordNum = 0;
    QString original, ketiv, translit, ketivTranslit, notes, key, lemma, gloss, morph, englishRef, sourceId;
    QString webFragment, kjvFragment;
    QString displayText;   // Greek with punctuation, for the verse text
    EnglishVerseKey englishVerse;
    bool titleFirst = false;     // the psalm's English title comes before its English verse
    bool splitEnglish = false;   // other Hebrew verses share the English verse: the text is its own part
};

// A key's candidate glosses: the lexicons' senses, then the renderings they list.
struct GlossOptions { QStringList senses, listed; };

using EnglishGroupKey = std::tuple<int, EnglishVerseKey, bool>;   // book, English verse, title first

// The English of a group: the verse, after its psalm title where the title has no Hebrew
// verse of its own.
EnglishVerse englishOf(const EnglishBible& bible, const EnglishVerseKey& key, bool titleFirst);

std::unique_ptr<QFile> openSource(const QString& path, const QString& package);

// The most frequent of the counted codes, none when nothing is counted. A tie goes to the code
// first in text order: a hash's order differs between runs, and a build must choose alike.
QString mostFrequentCode(const QHash<QString, int>& counts);
// Strong's keys in number order (H2 before H10), a key's sense letters after its bare number.
bool strongsKeyLess(const QString& a, const QString& b);

class Builder {
public:
    explicit Builder(const BuildOptions& o) : m_opt(o) {}
    BuildReport run();
    // Only the stages that number lexicon entries, key words and choose parts of speech and
    // interpreter rows, into tables created beforehand: a quick check that two runs agree.
    void writeLexiconAndInterpreter(sql::Database& db);

private:
    void stage(const QString& name)
    {
        if (m_opt.progress)
            m_opt.progress(QStringLiteral("[%1 s] %2").arg(m_clock.elapsed() / 1000.0, 0, 'f', 1).arg(name));
    }
    void checkSources();
    void readLexicons();
    void readOldTestament();
    void readNewTestament();
    void assignEnglishVerses();
    void assignGreekEnglishVerses();
    void alignEnglish();
    GlossOptions glossOptionsFor(const QString& key) const;
    QString glossFor(const QString& key);
    void assignGlosses();
    void writeWordsAndVerses(sql::Database& db);
    void writeLexicon(sql::Database& db);
    void writeDerivedTables(sql::Database& db);
    void writeInterpreter(sql::Database& db);
    void writeVersions(sql::Database& db);
    void checkKeys(sql::Database& db);
    QByteArray metadata() const;

    BuildOptions m_opt;
    BuildReport m_report;
    QElapsedTimer m_clock;
    std::vector<Word> m_words;
    // lexicons
    std::vector<HebrewSense> m_senses;
    QHash<QString, HebrewStrongEntry> m_hebrewStrong;
    QHash<QString, QString> m_bdb;
    std::vector<GreekStrongEntry> m_greekStrong;
    std::vector<AbbottSmithEntry> m_abbott;
    QHash<QString, const HebrewSense*> m_senseByKey;
    QHash<QString, const AbbottSmithEntry*> m_abbottByKey;
    QHash<QString, const GreekStrongEntry*> m_greekByKey;
    QMap<VerseKey, VerseKey> m_verseMap;
    EnglishBible m_web, m_kjv;
    QHash<QString, RenderingCounts> m_renderings;   // by key and by key family
    // English verse (book id, chapter, verse) -> the Hebrew verse holding its first tagged word,
    // where that is not the verse of the same numbers or several Hebrew verses share it.
    std::map<std::tuple<int, int, int>, std::pair<int, int>> m_englishToHebrew;
    QHash<QString, QString> m_glosses;
};

} // namespace zyv::corpus::detail
