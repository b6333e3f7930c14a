#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/morph_code_interpretation.h"
#include "models/verse_word.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One offered form of a morphology-mismatch round.
struct RurorChoice {
    QString id;                // the pool item's key
    QString label;             // the form as written, trimmed: the button text
    QString code;              // its morphology code, trimmed
    QString meaning;           // the code in words
    QString differenceLabel;   // the code's value in the dimension the odd form differs in
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    std::optional<VerseWord> word;
};

// The pill shown on a settled choice: its value in the differing dimension.
struct RurorDifferenceBadge {
    QString label;
    bool odd = false;
};

// One line pair of the settled round's explanation: "Matching code: HVqp3ms" and its meaning.
struct RurorMorphSummary {
    QString caption;
    QString code;
    QString meaning;

    QString line() const { return caption + QStringLiteral(": ") + code; }
};

// What the settled round explains: the dimension and both codes.
struct RurorExplanation {
    QString heading;   // "Odd dimension: " and the dimension
    RurorMorphSummary matching;
    RurorMorphSummary odd;
};

// Four forms of one language: three share a code, the fourth differs from it in one dimension.
struct RurorRound {
    QString id;               // the candidate key: dimension, matching code, odd code, odd item
    QString dimensionLabel;   // the dimension the odd form differs in
    std::vector<RurorChoice> choices;   // display order
    QString answer;           // the odd form's label
    BiblicalLanguage language = BiblicalLanguage::hebrew;

    bool isCorrect(const QString& text) const { return text == answer; }

    const RurorChoice& oddChoice() const;
    // The first choice in display order that is not the odd one.
    const RurorChoice& matchingChoice() const;
    // "All but one match by " and the dimension.
    QString hintText() const;
    // One badge per choice, in display order.
    std::vector<RurorDifferenceBadge> badges() const;
    RurorExplanation explanation() const;

    // The scoring facts of the first answer: the four labels in display order, the content
    // (the four choice ids, sorted) and the contrast (matching code, odd code) as opaque ids,
    // the odd form's Strong's key (the round's lexical key) and the word ids shown.
    QString promptText() const;
    QString contentId() const;
    QString unitId() const;
    std::optional<QString> lexicalKey() const;
    QStringList requiredWordIds() const;
};

class RurorRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct RurorRoundSet {
    std::vector<RurorRound> rounds;

    // At most `count` rounds (one when `count` is 0 and a round can be made) over a morphology
    // pool of word forms and the interpretations of its codes; candidates whose key is excluded are
    // left out. `random` seeds every shuffle (tests); absent, the call seeds its own. Throws
    // RurorRoundBuildException, or the pool's blocked-targets error when a scheduled deck card
    // got no round.
    static RurorRoundSet fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds,
                                  const std::vector<MorphCodeInterpretation>& interpretations, int count,
                                  std::mt19937* random = nullptr);
};

} // namespace zyv
