#pragma once

#include "core/progression/scoring_v2/practice_target_model.h"
#include "core/progression/scoring_v2/score_field_key.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv {

namespace sql {
class Database;
}

// The practice demands that completed focus sessions leave behind, one checkpoint per owner and
// field, laid over the targets the scoring engine rebuilds.
class CompletedFocusPractice {
public:
    static constexpr const char* kKeyPrefix = "focus-session-target-v1:";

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
