#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace zyv {

namespace sql {
class Row;
}

// One lexicon entry (a row of `lexicon_entries`).
struct LexiconEntry {
    int64_t lexiconId = 0;
    int corpusId = 0;
    std::optional<int64_t> dstrFreq;   // frequency of the key in the corpus
    QString dstr;                      // the entry's Strong's key, sense letter included
    std::optional<QString> eStrong;
    std::optional<QString> lemma;
    std::optional<QString> transliteration;
    std::optional<QString> morphology; // first letter is the language: H, A or G
    std::optional<QString> gloss;
    std::optional<QString> entryHtml;
    std::optional<QString> root;
    std::optional<QString> synPattern;
    std::optional<QString> diaPattern;
    std::optional<QString> lxx;        // Greek equivalents of the Septuagint
    std::optional<QString> rootRegisterStatus;
    std::optional<QString> rootAnalysisDisplay;

    // `root_register_latin` and `root_analysis_kind` are checked (text or null) but not kept.
    static LexiconEntry fromMap(const sql::Row& row);
};

// The answer of a lookup by Strong's key: the entry, the key as the caller gave it, and whether
// the entry is only a fallback for that key.
struct LexiconLookup {
    LexiconEntry entry;
    QString requestedKey;
    bool isFallback = false;
};

} // namespace zyv
