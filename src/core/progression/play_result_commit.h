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

// The stored operation rows of saved results, read the one way that recovery and a backup import
// share: what recovery could not read is never imported. Each throws ScoringFormatError (or the
// error of the record readers) for a row it refuses.
namespace playresultrows {
// Longer than any result's record; a longer payload is not one.
inline constexpr qsizetype kMaxPayloadLength = 4 * 1024 * 1024;
// [owner or null, game id, session id]
json identity(const QString& operationId);
// The payload's JSON object, within the length and depth bounds.
json payload(const QString& text);
// The same of well-formed UTF-8 (as the engine holds text), without a copy of it in UTF-16.
json payload(const QByteArray& utf8);
// The whole row: identity, a lower-case SHA-256 fingerprint and a commit record.
PlayResultCommit read(const QString& operationId, const QString& fingerprint, const QString& payloadText);
} // namespace playresultrows

} // namespace zyv
