#pragma once

#include "source_files.h"

#include <QString>

#include <functional>

namespace zyv::corpus {

struct BuildOptions {
    QString output;            // .../assets/db/zyv.sqlite; metadata goes beside it
    SourcePaths sources;
    QString sourceRevision;    // empty: today's date, "YYYY.MM.DD"
    std::function<void(const QString&)> progress;
};

struct BuildReport {
    int otWords = 0, ntWords = 0, otVerses = 0, ntVerses = 0;
    int greekKeyed = 0;              // Greek words with a Strong's key
    int webAligned = 0, kjvAligned = 0, keyedWords = 0;   // keyed words whose chunk holds a token tagged with their key
    int webOwnChunk = 0, kjvOwnChunk = 0;                  // keyed words with a chunk of their own
    int webVerses = 0, kjvVerses = 0;                      // verses with English text
    int webJoinedEqual = 0, kjvJoinedEqual = 0;            // ... whose joined fragments give that text
    int titleVerses = 0;       // Hebrew verses that are an English psalm title
    int versesWithTitle = 0;   // Hebrew verses that hold a psalm title with their first verse
    int lexiconEntries = 0, interpreterRows = 0;
    int greekProperNames = 0;   // Greek noun entries the lexicon marks as names
    // Keys glossed by their grammatical function, by the sense the English renders most, by
    // the dictionary's first sense, or not at all.
    int glossesByFunction = 0, glossesByRendering = 0, glossesByFirstSense = 0, glossesMissing = 0;
};

// Builds the whole corpus into a temporary file beside `output` and renames it into place when
// every stage and check has passed; a failed build leaves any earlier file untouched.
BuildReport buildCorpus(const BuildOptions& options);

// The lexicon's mishqal or binyan pattern of a Hebrew lemma: the root letters replaced by
// פ ע ל with their vowels kept (dia; a replaced shin's dot and a dagesh that ayin cannot take
// are dropped), and the word class with its affixes (syn). Empty when the root's letters do
// not appear in order in the lemma.
struct LexicalPatterns { QString dia, syn; };
LexicalPatterns deriveLexicalPatterns(const QString& lemma, const QString& root, const QString& pos);

} // namespace zyv::corpus
