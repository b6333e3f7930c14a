#pragma once

#include "core/progression/scoring_v2/retained_evidence_reader.h"
#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/scoring_baseline.h"

#include <QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>
#include <memory>

namespace zyv {

class UserDatabase;

// Reads the retained-evidence part of a score snapshot: the owner's attempts within the size
// budget, checked and replayed into the vocabulary score projection. The budget and data queries
// (one read transaction), decoding, checking and the replay run as one job on a worker with its
// own connection. Any failure fails the read (the snapshot repository then keeps no projection);
// evidence over budget gives the empty diagnostics without an error.
class SqliteScoreSnapshotDiagnostics : public std::enable_shared_from_this<SqliteScoreSnapshotDiagnostics> {
public:
    using BaselineLoader = std::function<QCoro::Task<ScoringBaseline>()>;

    explicit SqliteScoreSnapshotDiagnostics(UserDatabase& database, RetainedEvidenceLimits limits = {},
                                            BaselineLoader loadBaseline = {});

    // The first baseline load's outcome, success or failure, holds for the object's lifetime.
    QCoro::Task<ScoreDiagnostics> read(ScoreSnapshotContext context);
    // `read` bound to this object, for the snapshot repository; it keeps the object alive.
    ScoreDiagnosticsReader reader();

    const RetainedEvidenceLimits& limits() const { return m_limits; }

    // The checks and the replay of the copied rows (the worker's job); throws on any doubtful row.
    static VocabularyScoreProjection project(const ScoringBaseline& baseline, const ScoreSnapshotContext& context,
                                             const RetainedEvidence& evidence);

    // Called on the UI thread when a stored checkpoint was found not to match its attempts and
    // was rebuilt, so that figures read from it are read again.
    void setCheckpointRebuilt(std::function<void()> rebuilt) { m_rebuilt = std::move(rebuilt); }
    // The digest walk of the stored checkpoint that a read took without walking it (once per
    // checkpoint and object); rebuilds the checkpoint when it does not match. True when it did.
    QCoro::Task<bool> verifyStoredCheckpoint(ScoreSnapshotContext context);

    // The replay state after the last attempt read, kept between reads of one object so that a
    // saved answer replays only what came after it. Shared with the worker's jobs.
    struct ReplayMemory;

private:
    static QCoro::Task<ScoreDiagnostics> readFor(std::shared_ptr<SqliteScoreSnapshotDiagnostics> self,
                                                 ScoreSnapshotContext context);
    static QCoro::Task<bool> verifyFor(std::shared_ptr<SqliteScoreSnapshotDiagnostics> self, ScoreSnapshotContext context);
    static QCoro::Task<ScoringBaseline> baselineFor(std::shared_ptr<SqliteScoreSnapshotDiagnostics> self);

    QPointer<UserDatabase> m_database;
    RetainedEvidenceLimits m_limits;
    BaselineLoader m_loadBaseline;
    // The first load's outcome: the baseline or what the load threw.
    bool m_baselineLoaded = false;
    std::optional<ScoringBaseline> m_baseline;
    std::exception_ptr m_baselineError;
    std::shared_ptr<ReplayMemory> m_memory;
    std::function<void()> m_rebuilt;
};

} // namespace zyv
