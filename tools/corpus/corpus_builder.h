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
    int webAligned = 0, kjvAligned = 0, keyedWords = 0;
    int lexiconEntries = 0, interpreterRows = 0;
};

// Builds the whole corpus into a temporary file beside `output` and renames it into place when
// every stage and check has passed; a failed build leaves any earlier file untouched.
BuildReport buildCorpus(const BuildOptions& options);

// The lexicon's mishqal or binyan pattern of a Hebrew lemma: the root letters replaced by
// פ ע ל with the points kept (dia), and the word class with its affixes (syn). Empty when the
// root's letters do not appear in order in the lemma.
struct LexicalPatterns { QString dia, syn; };
LexicalPatterns deriveLexicalPatterns(const QString& lemma, const QString& root, const QString& pos);

} // namespace zyv::corpus
