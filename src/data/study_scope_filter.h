#pragma once

#include "data/morphology_filter_fields.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

// The "*" of the filter's code and pattern fields; each field says what it means there.
inline const QString kStudyScopeStar = QStringLiteral("*");

// A band of corpus frequencies; both bounds inclusive, either may be open.
struct FrequencyRange {
    std::optional<int> min;
    std::optional<int> max;
};

// A group of books (for example the Torah, books 1 to 5); both ends inclusive, either may be open.
struct CorpusRange {
    std::optional<int> startBook;
    std::optional<int> endBook;
};

// What a study scope asks of the corpus: the parameter record of every word-pool query. The study
// scope builds it; the queries only read it.
struct StudyScopeFilter : MorphologyFilterFields {
    std::optional<int> minFrequency;
    std::optional<int> maxFrequency;
    std::vector<FrequencyRange> frequencyRanges;   // when not empty, replaces min/max
    bool excludeProperNouns = false;
    bool useContextForms = false;
    std::optional<int> startBook;
    std::optional<int> startChapter;
    std::optional<int> endBook;
    std::optional<int> endChapter;
    std::vector<CorpusRange> corpusRanges;         // when not empty, replaces the reference range
    QStringList strongsKeys;

    // A copy restricted to other keys; the keys are kept as given (trimmed when the query is built).
    StudyScopeFilter withStrongsKeys(const QStringList& keys) const;
};

} // namespace zyv
