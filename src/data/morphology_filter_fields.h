#pragma once

#include "models/morph_code_interpretation.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

// The morphology choices of a study scope, held as they are by the scope and by the filter the
// scope gives the corpus queries, so that one is copied into the other whole.
struct MorphologyFilterFields {
    std::optional<QString> morphologyPattern;   // glob over a whole code; "*" alone means none
    std::optional<QString> languageCode;        // "H", "A" or "G"; set beside languageCodes when one is chosen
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
    std::optional<QString> properTypeCode;      // "p" and "*" mean proper nouns in general

    // The single code field of a dimension (`languageCode` for language, and so on).
    const std::optional<QString>& code(MorphDimension dimension) const;

    // `languageCodes` when not empty, else `languageCode` when present, else nothing.
    QStringList effectiveLanguageCodes() const;
    // The same rule for `partOfSpeechCodes` and `partOfSpeechCode`.
    QStringList effectivePartOfSpeechCodes() const;

protected:
    // For the holders' own comparisons only: two filters or scopes that differ elsewhere must not
    // compare equal through these fields alone.
    bool operator==(const MorphologyFilterFields&) const = default;
};

} // namespace zyv
