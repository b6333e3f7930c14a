#pragma once

#include "models/verse_word.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

namespace sql {
class Row;
}

// One Strong's key and its corpus totals (a row of `strongs_summary`, with the entry's root and
// patterns joined in from `lexicon_entries`).
struct StrongsSummary {
    QString strongsKey;
    int corpusId = 0;
    int64_t totalFrequency = 0;
    std::optional<QString> lemma;
    std::optional<QString> transliteration;
    std::optional<QString> gloss;
    std::optional<QString> root;
    std::optional<QString> synPattern;
    std::optional<QString> diaPattern;

    // `lexicon_id` is checked (integer or null) but not kept.
    static StrongsSummary fromMap(const sql::Row& row);
    // The same from the current row of a statement read in place whose columns are, in order,
    // strongs_key, corpus_id, total_frequency, lexicon_id, lemma, transliteration, gloss, root,
    // syn_pattern and dia_pattern.
    static StrongsSummary fromSummaryStatement(const sql::Statement& stmt);
};

// One verse in which a form occurs (a row of `strongs_form_refs`).
struct StrongsFormRef {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    QString refText;
    int64_t occurrenceCountInVerse = 0;

    static StrongsFormRef fromMap(const sql::Row& row);
    VerseReference reference() const;
};

// One attested written form and morphology of a Strong's key (a row of `strongs_forms`).
struct StrongsForm {
    int64_t formId = 0;
    QString formText;
    std::optional<QString> transliteration;
    std::optional<QString> morphology;
    int64_t frequency = 0;
    std::vector<StrongsFormRef> refs;

    // `strongs_key` is checked (text or null) but not kept.
    static StrongsForm fromMap(const sql::Row& row, std::vector<StrongsFormRef> refs);
};

// A whole Strong's family: the summary over every member and the attested forms.
struct StrongsDetails {
    StrongsSummary summary;
    std::vector<StrongsForm> forms;
};

// The forms explorer's data for one key or pattern.
struct FormsExplorerDetails {
    StrongsSummary summary;
    std::vector<StrongsForm> forms;
    bool truncated = false;
    std::vector<StrongsSummary> familySummaries;
};

// Merges the forms of a family that differ only in cantillation marks (U+0591..U+05AF) and share a
// morphology code: frequencies and per-verse counts are summed, the most frequent member leads.
// Result sorted by frequency, highest first.
std::vector<StrongsForm> pooledStrongsForms(const std::vector<StrongsForm>& forms);

// The text without Hebrew cantillation marks (U+0591..U+05AF).
QString withoutCantillation(const QString& text);

} // namespace zyv
