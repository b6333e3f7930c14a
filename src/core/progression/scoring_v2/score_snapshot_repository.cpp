#include "core/progression/scoring_v2/score_snapshot_repository.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"

namespace zyv {

ScoreSnapshotRepository::ScoreSnapshotRepository(Sources sources) : m_sources(std::move(sources)) {}

ScoreSnapshotContext ScoreSnapshotRepository::currentContext() const
{
    if (m_disposed)
        throw StaleScoreSnapshot();
    return m_sources.currentContext();
}

bool ScoreSnapshotRepository::isContextCurrent(const ScoreSnapshotContext& context) const
{
    // Disposed first: after disposal the sources may point at a lifecycle that is gone.
    return !m_disposed && m_sources.storageReady() && m_sources.currentContext() == context;
}

void ScoreSnapshotRepository::requireContext(const ScoreSnapshotContext& context) const
{
    if (!isContextCurrent(context))
        throw StaleScoreSnapshot();
}

ScoreGuard ScoreSnapshotRepository::captureGuard() const
{
    ScoreSnapshotContext context = currentContext();
    const int64_t generation = m_generation;
    requireContext(context);
    return [self = weak_from_this(), context = std::move(context), generation] {
        const auto repo = self.lock();
        if (!repo)
            throw StaleScoreSnapshot();
        repo->requireContext(context);
        if (repo->m_generation != generation)
            throw StaleScoreSnapshot();
    };
}

ScoreGuard ScoreSnapshotRepository::captureContextGuard() const
{
    ScoreSnapshotContext context = currentContext();
    requireContext(context);
    return [self = weak_from_this(), context = std::move(context)] {
        const auto repo = self.lock();
        if (!repo)
            throw StaleScoreSnapshot();
        repo->requireContext(context);
    };
}

int64_t ScoreSnapshotRepository::invalidate() { return m_generation++; }

void ScoreSnapshotRepository::dispose()
{
    m_disposed = true;
    invalidate();
}

} // namespace zyv
