#pragma once

#include "core/progression/scoring_v2/score_snapshot_context.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zyv {

// A check that callers run between the steps of their own work: it throws StaleScoreSnapshot once
// what it was captured for is no longer current. The same shape as the user database's write guard,
// so it can be handed to guarded writes as it is.
using ScoreGuard = std::function<void()>;

// Answers whether an owner context (and, later, a snapshot read under it) is still current, and
// hands out guards for long operations. One per ScoreSnapshotLifecycle, which creates it with
// std::make_shared: guards hold it weakly and fail once it is gone.
class ScoreSnapshotRepository : public std::enable_shared_from_this<ScoreSnapshotRepository> {
public:
    struct Sources {
        std::function<ScoreSnapshotContext()> currentContext;
        std::function<bool()> storageReady;
    };

    explicit ScoreSnapshotRepository(Sources sources);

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
    Sources m_sources;
    int64_t m_generation = 0;
    bool m_disposed = false;
};

} // namespace zyv
