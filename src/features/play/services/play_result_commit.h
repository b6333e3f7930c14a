#pragma once

#include "core/achievements/frozen_achievement_awards.h"
#include "core/progression/progression_application_result.h"
#include "core/progression/scoring_v2/score_operation_identity.h"
#include "core/user_data/user_records.h"
#include "platform/json/json.h"

#include <optional>

namespace zyv {

// What one saved game result wrote, as stored with its operation. Apart from "awardsComplete"
// (set once when the frozen awards are written) the stored record never changes.
struct PlayResultCommit {
    UserGameScore score;
    ProgressionApplicationResult progression;
    bool committedNow = false;   // true only on the record of the transaction that wrote it; never stored
    ScoreVersion scoringVersion = ScoreVersion::legacyV1;
    std::optional<ScoreOperationIdentity> policyIdentity;
    std::optional<FrozenAchievementAwards> awards;
    bool awardsComplete = false;

    // Schema 3 with awards, 2 with a policy identity, else 1.
    int schema() const;
    json toMap() const;
    // ScoringFormatError "Unknown result commit" or "Conflicting result policy version" for a
    // record that breaks the format; errors of the nested readers pass through.
    static PlayResultCommit fromMap(const json& map);
};

} // namespace zyv
