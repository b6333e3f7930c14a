#pragma once

#include "models/morph_code_interpretation.h"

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
struct StudyScopeFilter {
    std::optional<QString> morphologyPattern;   // glob over a whole code; "*" alone means none
    std::optional<QString> languageCode;        // "H", "A" or "G"
    QStringList languageCodes;
    std::optional<QString> partOfSpeechCode;
    QStringList partOfSpeechCodes;
    std::optional<QString> stemCode;
    std::optional<QString> tenseFormCode;
    std::optional<QString> voiceCode;
    std::optional<QString> moodCode;
    std::optional<QString> personCode;
    std::optional<QString> genderCode;
    std::optional<QString> numberCode;
    std::optional<QString> caseCode;
    std::optional<QString> stateCode;
    std::optional<QString> properTypeCode;      // "*" means proper names only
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

    // The single code field of a dimension (`languageCode` for language, and so on).
    const std::optional<QString>& code(MorphDimension dimension) const;

    // `languageCodes` when not empty, else `languageCode` when present, else nothing.
    QStringList effectiveLanguages() const;
    // The same rule for `partOfSpeechCodes` and `partOfSpeechCode`.
    QStringList effectivePartsOfSpeech() const;
};

} // namespace zyv
