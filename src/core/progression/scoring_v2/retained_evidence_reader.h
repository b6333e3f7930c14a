#pragma once

#include "core/progression/scoring_v2/retained_target_replay.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv::sql {
class Database;
}

namespace zyv {

// How much retained evidence one score read may load: beyond either bound it loads nothing.
struct RetainedEvidenceLimits {
    static constexpr int kMaxAttempts = 5000;
    static constexpr int64_t kMaxBytes = 8388608;

    int maxAttempts = kMaxAttempts;
    int64_t maxBytes = kMaxBytes;
};

// The owner's retained attempts as copied out of the user database, ready for a worker.
struct RetainedEvidence {
    std::vector<RetainedAttemptRow> rows;
    std::optional<QString> importOrderPayload;   // checkpoint "retained-practice-import-order"
    int64_t importOrderBytes = 0;
};

// Which reader loads: the snapshot diagnostics count server receipts in the budget and load
// rows in device-time order; the practice-target reader counts no receipts and takes rows as
// the database yields them.
enum class RetainedEvidenceReader { snapshotDiagnostics, practiceTargets };

// In one read transaction: first the byte sizes (UTF-8, measured by SQL before any payload is
// read), then the rows and the import order. None when more than `maxAttempts` rows exist or the
// stored bytes exceed `maxBytes`.
std::optional<RetainedEvidence> loadRetainedEvidence(sql::Database& db, const RetainedEvidenceLimits& limits,
                                                     RetainedEvidenceReader reader);

} // namespace zyv
