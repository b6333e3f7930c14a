#pragma once

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/score_field_key.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv {

namespace sql {
class Database;
}

class FocusPracticeResponses;

// The practice demands that completed focus sessions leave behind, one checkpoint per owner and
// field, laid over the targets the scoring engine rebuilds.
class CompletedFocusPractice {
public:
    static constexpr const char* kKeyPrefix = "focus-session-target-v1:";
    static constexpr const char* kPlacementResetPrefix = "placement-practice-reset-v1:";

    // Stores the next demand of every field of a completed session, on the caller's open
    // transaction. Nothing for a session that was not completed; a field whose checkpoint is
    // newer, or was written by this session, keeps it. A stored payload that is not an object, or
    // whose "completedAt" is not an integer, fails with ScoringFormatError (the caller rolls back).
    static void save(sql::Database& transaction, const UtcTime& completedAt, const std::optional<QString>& accountId,
                     const FocusPracticeResponses& responses, const QString& sessionId);

    // Deletes the field's checkpoint once per placement session, on the caller's open transaction;
    // the reset row records that this placement session did it.
    static void resetForPlacement(sql::Database& transaction, const ScoreFieldKey& field,
                                  const std::optional<QString>& accountId, const QString& placementSessionId);

    // A new vector with the same context, snapshot and reconstruction in which every field that
    // has a target and a saved demand gets a target with only that demand. Fields without a target
    // are not added. ScoringFormatError "Unknown session practice target" for a checkpoint of
    // another schema.
    static QCoro::Task<PracticeTargetVector> apply(sql::Database& db, PracticeTargetVector vector);
    static PracticeTargetVector applyNow(sql::Database& db, const PracticeTargetVector& vector);

    // The checkpoint id of an owner's field: the prefix and the JSON array [account id or null,
    // language id, skill id].
    static QString key(const std::optional<QString>& accountId, const ScoreFieldKey& field);
};

} // namespace zyv
