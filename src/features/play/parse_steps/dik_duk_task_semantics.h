#pragma once

#include "features/play/parse_steps/dik_duk_feature_notation.h"
#include "features/play/parse_steps/dik_duk_greek_role_review.h"
#include "platform/json/json.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

struct DikDukMorphSlot;
struct DikDukStep;

// The last source check on a parse step: where the source's own definition of a code and the
// graded feature do not line up (Greek particles and voices, nominal extras, Hebrew part-of-speech
// forms, infinitive states offered as gender, …), merged with the notation and Greek role audits.
struct DikDukTaskSemantics {
    std::optional<QString> sourceCode;   // the audited code, with a verified segment only
    std::optional<QString> fullDefinition;
    std::optional<QString> originalLanguageCue;   // "A" or "H"
    DikDukFeatureNotation featureNotation;
    DikDukGreekRoleReview greekRoleReview;
    QStringList reasons;
    std::vector<std::array<QString, 2>> overlappingChoicePairs;   // the first's wording includes the second
    std::vector<std::pair<QString, QString>> choiceSourceRoles;    // choice code -> source role, first set first

    json fingerprintValues() const;   // nine values

    // `language` and `code` are the verified segment's (else the round's); `exactSegment`: a
    // standalone segment was verified for the step.
    static DikDukTaskSemantics audit(const DikDukStep& step, const QString& language, const QString& code,
                                     bool exactSegment, const std::vector<DikDukMorphSlot>& codeSlots,
                                     const std::vector<DikDukStep>& steps);
};

} // namespace zyv
