#pragma once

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

// Compares a Greek step, and the other steps and tiles of its segment, with the literal roles the
// source gives the code; qualifiers and original-language cues make the task need review.
struct DikDukGreekRoleReview {
    std::optional<QString> sourceKey;   // "NT_WORD|G:V-PAI-3S" when the row applies exactly
    std::optional<QString> fullDefinition;
    std::optional<QString> sourceQualifier;
    std::optional<QString> originalLanguageCue;
    std::vector<std::pair<QString, QString>> sourceRoles;   // dimension name -> letter, row order
    std::vector<std::array<QString, 3>> crossedStepRoles;   // dimension, graded code, role or "no_source_role"
    std::vector<std::array<QString, 3>> crossedSlotRoles;
    QStringList uncoveredSourceRoles;
    QStringList reasons;

    json fingerprintValues() const;   // eleven values

    static DikDukGreekRoleReview audit(const DikDukStep& step, const QString& language, const QString& code,
                                       const std::vector<DikDukStep>& steps, bool exactSegment,
                                       const std::vector<DikDukMorphSlot>& codeSlots);
};

} // namespace zyv
