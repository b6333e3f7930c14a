#pragma once

#include "core/progression/scoring_v2/score_snapshot.h"
#include "core/progression/scoring_v2/score_snapshot_context.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>

namespace zyv {

// A check that callers run between the steps of their own work: it throws StaleScoreSnapshot once
// what it was captured for is no longer current. The same shape as the user database's write guard,
// so it can be handed to guarded writes as it is.
using ScoreGuard = std::function<void()>;

class ProgressionReadModelRepository;

// Reads the retained-evidence part of a snapshot for a context.
using ScoreDiagnosticsReader = std::function<QCoro::Task<ScoreDiagnostics>(ScoreSnapshotContext)>;

// Reads score snapshots and answers whether an owner context or a snapshot is still current, and
// hands out guards for long operations. One per ScoreSnapshotLifecycle, which creates it with
// std::make_shared: guards hold it weakly and fail once it is gone.
class ScoreSnapshotRepository : public std::enable_shared_from_this<ScoreSnapshotRepository> {
public:
    struct Sources {
        std::function<ScoreSnapshotContext()> currentContext;
        std::function<bool()> storageReady;
        // Without read models a snapshot carries the empty profile; without a reader, no projection.
        std::shared_ptr<const ProgressionReadModelRepository> readModels;
        ScoreDiagnosticsReader readDiagnostics;
    };

    explicit ScoreSnapshotRepository(Sources sources);

    // A fresh snapshot of the current owner; `recentLimit` game scores go into its profile.
    // Throws StaleScoreSnapshot when the owner, the storage or the generation moves during the read;
    // a failed profile read fails it, a failed diagnostics read leaves the snapshot without projection.
    QCoro::Task<ScoreSnapshot> read(int recentLimit = 0);
    // Throws StaleScoreSnapshot unless the snapshot was read here and is still current: its context
    // current and no invalidation since its read began.
    void requireCurrent(const ScoreSnapshot& snapshot) const;
    bool isCurrent(const ScoreSnapshot& snapshot) const;

    // Throws StaleScoreSnapshot once disposed.
    ScoreSnapshotContext currentContext() const;
    // Not disposed, storage ready, and the context equal to the current one (checked in that order).
    bool isContextCurrent(const ScoreSnapshotContext& context) const;
    // Throws StaleScoreSnapshot unless the context is still current.
    void requireContext(const ScoreSnapshotContext& context) const;

    // Captures the current context and generation and checks them at once; the guard fails once the
    // context or the generation moves on.
    ScoreGuard captureGuard() const;
    // Captures the current context and checks it at once; the guard fails once the context moves on
    // and ignores the generation, so a score refresh does not stop it.
    ScoreGuard captureContextGuard() const;

    // Makes every earlier read stale; gives the generation before the increase.
    int64_t invalidate();
    // Marks the repository disposed and invalidates: every check fails from now on.
    void dispose();

    int64_t generation() const { return m_generation; }
    bool isDisposed() const { return m_disposed; }

private:
    static QCoro::Task<ScoreSnapshot> readFor(std::shared_ptr<ScoreSnapshotRepository> self, int recentLimit);
    void requireRead(const ScoreSnapshotContext& context, int64_t generation) const;

    Sources m_sources;
    uint64_t m_id;   // tells this repository's stamps from another's
    int64_t m_generation = 0;
    bool m_disposed = false;
};

} // namespace zyv
