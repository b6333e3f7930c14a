#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace zyv {

struct DikDukStep;

// Whether a parse step says what the morphology source says: the pinned code and classifier, the
// graded code of the source's rule, and per choice the notations it stands for and whether its
// label names them literally. An audit never fails; what it cannot verify becomes a reason.
struct DikDukFeatureNotation {
    std::optional<QString> sourceKey;   // "NT_WORD|G:A-APF" of a pinned code matching the step
    std::optional<QString> feature;     // "case"; absent for a dimension without a notation name
    std::optional<QString> ruleKind;
    QStringList ruleNotations;
    std::vector<std::pair<QString, bool>> literalChoices;            // choice code, in choice order
    std::vector<std::pair<QString, QStringList>> choiceNotations;   // choice code, in choice order
    QStringList reasons;                                             // each once, first added first

    std::optional<bool> literalFeatureChoicesDisjoint() const;
    std::optional<bool> literalNominalChoicesDisjoint() const;
    // The eleven values the task semantics fingerprint carries, absent values as null.
    json fingerprintValues() const;

    // `language` and `code` are those of the step's verified source segment (else the round's);
    // `exactSegment`: a standalone segment was verified for the step.
    static DikDukFeatureNotation audit(const DikDukStep& step, const QString& language, const QString& code,
                                       bool exactSegment);
};

} // namespace zyv
