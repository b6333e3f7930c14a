/*
 * Reads score snapshots and detects when they have gone stale. Each read captures the owner
 * context and the generation, checks them, awaits the profile and the diagnostics, checks again,
 * and stamps the result with this repository's id and the captured generation. The later checks
 * compare that stamp and context with the live state, so raising the generation or changing the
 * owner makes earlier snapshots fail. Guards carry the same comparison into longer work without
 * keeping the repository alive.
 */
#include "core/progression/scoring_v2/score_snapshot_repository.h"

#include "core/progression/scoring_v2/progression_read_models.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "platform/log/log_categories.h"

#include <QDebug>

#include <atomic>
#include <exception>

namespace zyv {

namespace {
uint64_t nextRepositoryId()
{
    static std::atomic<uint64_t> sequence{0};
    // The increment comes before the return, so ids start at 1, and the atomic counter keeps them
    // distinct when repositories are created on several threads.
    return ++sequence;
}
} // namespace

ScoreSnapshotRepository::ScoreSnapshotRepository(Sources sources)
    : m_sources(std::move(sources)), m_id(nextRepositoryId())
{
}

QCoro::Task<ScoreSnapshot> ScoreSnapshotRepository::read(int recentLimit)
{
    // The coroutine gets a shared pointer, so the repository outlives its suspension points even
    // if the lifecycle lets go of it meanwhile.
    return readFor(shared_from_this(), recentLimit);
}

void ScoreSnapshotRepository::requireRead(const ScoreSnapshotContext& context, int64_t generation) const
{
    if (m_disposed || !m_sources.storageReady() || m_generation != generation || !(m_sources.currentContext() == context))
        throw StaleScoreSnapshot();
}

QCoro::Task<ScoreSnapshot> ScoreSnapshotRepository::readFor(std::shared_ptr<ScoreSnapshotRepository> self,
                                                            int recentLimit)
{
    const ScoreSnapshotContext context = self->currentContext();
    const int64_t generation = self->m_generation;
    // Before any statement: a read for storage that is not ready must not touch the database.
    self->requireRead(context, generation);

    // The profile is read on this thread without awaiting; the diagnostics read is the one that
    // spends time on a worker.
    ProgressionProfileReadModel profile = ProgressionProfileReadModel::empty();
    if (self->m_sources.readModels)
        profile = co_await self->m_sources.readModels->profile(recentLimit);
    ScoreDiagnostics diagnostics;
    if (self->m_sources.readDiagnostics) {
        try {
            // This handler must stay ahead of the broader ones, which would turn a stale read into
            // a snapshot with empty diagnostics.
            diagnostics = co_await self->m_sources.readDiagnostics(context);
        } catch (const StaleScoreSnapshot&) {
            throw;
        } catch (const std::exception& error) {
            qCWarning(lcServices).noquote() << "score snapshot without projection:" << error.what();
            diagnostics = ScoreDiagnostics::empty();
        } catch (...) {
            diagnostics = ScoreDiagnostics::empty();
        }
    }
    // Catches what moved while the reads were suspended: a read begun at generation 4 throws here
    // if an invalidation has raised it to 5.
    self->requireRead(context, generation);

    ScoreSnapshot snapshot(context, std::move(profile), std::move(diagnostics));
    snapshot.m_stamp = ScoreSnapshot::Stamp{self->m_id, generation};
    co_return snapshot;
}

bool ScoreSnapshotRepository::isCurrent(const ScoreSnapshot& snapshot) const
{
    // The id is compared as well as the generation, since two repositories can both stand at
    // generation 3. A snapshot without a stamp is never current.
    return isContextCurrent(snapshot.context()) && snapshot.m_stamp && snapshot.m_stamp->repository == m_id &&
           snapshot.m_stamp->generation == m_generation;
}

void ScoreSnapshotRepository::requireCurrent(const ScoreSnapshot& snapshot) const
{
    if (!isCurrent(snapshot))
        throw StaleScoreSnapshot();
}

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
    // The weak pointer lets a stored guard outlive the repository; it then throws instead of
    // keeping the repository alive.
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

// The post-increment returns the old value: at generation 4 it gives 4 and leaves 5.
int64_t ScoreSnapshotRepository::invalidate() { return m_generation++; }

void ScoreSnapshotRepository::dispose()
{
    m_disposed = true;
    invalidate();
}

} // namespace zyv
