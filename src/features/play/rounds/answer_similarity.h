#pragma once

#include "core/user_data/user_data_enums.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

// Whether two answer texts are too alike to be offered as choices of one question: the same word
// in another inflection, a phrase holding the other, a word of one small meaning group, or a near
// spelling. Stateless; lengths and edits count UTF-16 units.
class GameAnswerSimilarity {
public:
    // A text prepared once for many comparisons: round builders prepare each gloss once and
    // compare the prepared forms, never the raw texts per pair.
    struct Text {
        QString normalized;
        std::vector<QString> tokens;   // significant stemmed tokens, sorted, unique
        uint32_t groups = 0;           // bit g: some token is a member of confusable group g
        QString skeleton;              // consonant skeleton of the text as given
    };

    static Text prepare(const QString& text);

    static bool areConfusing(const QString& left, const QString& right,
                             std::optional<BiblicalLanguage> leftLanguage = std::nullopt,
                             std::optional<BiblicalLanguage> rightLanguage = std::nullopt);
    static bool areConfusing(const Text& left, const Text& right,
                             std::optional<BiblicalLanguage> leftLanguage = std::nullopt,
                             std::optional<BiblicalLanguage> rightLanguage = std::nullopt);

    // Exposed for the tests of the pieces whose rules are easy to get subtly wrong.
    static QString normalizedText(const QString& text);
    static QString originalLanguageSkeleton(const QString& text);
    static int levenshtein(const QString& left, const QString& right);
};

} // namespace zyv
