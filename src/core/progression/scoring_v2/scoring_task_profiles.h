#pragma once

#include "platform/json/json.h"

#include <QString>

namespace zyv {

// Game ids whose games record activity only: they have no proficiency profile, capture refuses
// them and the profile lookup guards against them.
bool isActivityOnlyScoringGame(const QString& gameId);

// The audited profile of every task template: game, field, languages, choice bounds, demand prior
// and single-word timing eligibility. The table is part of the program; the installed copy of it is
// pinned separately by the baseline loader.
class ScoringTaskProfiles {
public:
    static constexpr const char* kProfileVersion = "audited-task-profiles-v10";

    // The whole table (profile version, status, demand policy, calibration flag, templates).
    static const json& table();
    // The profile of a template; "placement.sentence-meaning" is answered without being in the
    // table. Throws ScoringFormatError "Unsupported task profile" for an unknown template.
    static const json& profile(const QString& templateId);
    static double demand(const QString& templateId);
    // Checks an evidence record's template, version and task shape; throws ScoringFormatError.
    static void validate(const json& record);
};

} // namespace zyv
