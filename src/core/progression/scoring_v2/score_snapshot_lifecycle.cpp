/*
 * Ties score snapshots to the signed-in account and the state of its storage. Profile, storage and
 * preparation events raise the lease generation, which invalidates the snapshot repository; the
 * repository gets its context and readiness back through callbacks into this object. Storage
 * counts as ready only once a preparation has finished for the account still signed in.
 * Preparations queue one behind another, and a newer one or a change of account makes the older
 * ones stale.
 */
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"

#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"

#include <atomic>

namespace zyv {

namespace {
// Each lifecycle of the process reads under a reader id of its own.
QString nextReaderId()
{
    // Atomic, so lifecycles created on different threads still get distinct numbers; the first one
    // gets 1.
    static std::atomic<int64_t> sequence{0};
    return QString::fromLatin1(ScoreSnapshotLifecycle::kReaderPrefix) + QString::number(++sequence);
}
} // namespace

ScoreSnapshotLifecycle::ScoreSnapshotLifecycle(UserProfileController& profileController,
                                               std::vector<ChangeNotifier*> scoreSources, UserDatabase& database,
                                               SnapshotReads reads, QObject* parent)
    : ChangeNotifier(parent), m_profileController(&profileController), m_database(&database),
      m_readerId(nextReaderId())
{
    // Recorded before any signal is connected, so that profileChanged has a state to compare with
    // from its first call.
    m_observedAccountId = actualAccountId();
    m_observedLoaded = profileController.loaded();
    // The callbacks capture a bare `this`, so the repository must not call them after this object
    // is gone; dispose() shuts it down first.
    m_snapshots = std::make_shared<ScoreSnapshotRepository>(ScoreSnapshotRepository::Sources{
        [this] { return context(); },
        [this] { return storageReady(); },
        std::move(reads.readModels),
        std::move(reads.readDiagnostics),
    });
    m_connections.push_back(
        connect(&profileController, &ChangeNotifier::changed, this, &ScoreSnapshotLifecycle::profileChanged));
    m_connections.push_back(
        connect(&database, &UserDatabase::userScopedRevisionChanged, this, &ScoreSnapshotLifecycle::storageChanged));
    for (ChangeNotifier* source : scoreSources) {
        if (!source)
            continue;
        m_connections.push_back(connect(source, &ChangeNotifier::changed, this, &ScoreSnapshotLifecycle::scoresChanged));
    }
}

ScoreSnapshotLifecycle::~ScoreSnapshotLifecycle() { dispose(); }

// Empty when signed out, but also when signed in without a usable user id; storageReady tells
// these two apart.
std::optional<QString> ScoreSnapshotLifecycle::actualAccountId() const
{
    if (!m_profileController)
        return std::nullopt;
    const UserAccessProfile& profile = m_profileController->profile();
    if (!profile.isSignedIn() || !profile.userId || profile.userId->isEmpty())
        return std::nullopt;
    return profile.userId;
}

ScoreSnapshotContext ScoreSnapshotLifecycle::context() const
{
    ScoreSnapshotContext c;
    c.accountId = actualAccountId();
    // The same account gets a different lease after each rotation: generation 3 gives the reader
    // id followed by ":3", the next one ":4".
    c.lease = m_readerId + QLatin1Char(':') + QString::number(m_leaseGeneration);
    return c;
}

bool ScoreSnapshotLifecycle::storageReady() const
{
    if (m_disposed || !m_prepared || !m_profileController || !m_database)
        return false;
    if (!m_observedLoaded || !m_profileController->loaded())
        return false;
    // The profile can already have moved on while profileChanged has not run yet; until both
    // agree, nothing is ready.
    if (m_observedAccountId != actualAccountId())
        return false;
    // A signed-in profile without a user id is never ready.
    if (m_profileController->profile().isSignedIn() && !m_observedAccountId)
        return false;
    return m_database->userScopedMutationDepth() <= 0;
}

// The account is compared too, because it can switch before profileChanged raises the generation.
bool ScoreSnapshotLifecycle::isPreparationCurrent(int64_t preparationGeneration,
                                                  const std::optional<QString>& accountId) const
{
    return !m_disposed && preparationGeneration == m_preparationGeneration && accountId == actualAccountId();
}

int64_t ScoreSnapshotLifecycle::beginStoragePreparation()
{
    if (m_disposed)
        throw StaleScoreSnapshot();
    // Cleared before the lease rotates, so that whoever reacts to the rotation already finds the
    // storage not ready.
    m_prepared = false;
    ++m_preparationGeneration;
    rotateLease();
    return m_preparationGeneration;
}

void ScoreSnapshotLifecycle::finishStoragePreparation(int64_t preparationGeneration,
                                                      const std::optional<QString>& accountId)
{
    if (!isPreparationCurrent(preparationGeneration, accountId))
        return;
    // Set before the rotation, so the new lease is the first one under which storage can be ready.
    m_prepared = true;
    rotateLease();
}

QCoro::Task<bool> ScoreSnapshotLifecycle::prepareOwnedStorage(std::optional<QString> accountId,
                                                              StoragePreparation prepare, PreparedCallback onPrepared)
{
    // Supersedes every earlier preparation now, even those still waiting for their turn.
    const int64_t generation = beginStoragePreparation();
    // This object may be destroyed while the coroutine is suspended, so it is reached through a
    // guarded pointer after each wait.
    QPointer<ScoreSnapshotLifecycle> self(this);
    UserDataGuard check = [self, generation, accountId] {
        if (!self || !self->isPreparationCurrent(generation, accountId))
            throw StaleScoreSnapshot();
    };
    // Takes the old chain end before the next line replaces it: with calls A, B and C, C waits for
    // B, which waits for A.
    SharedTask<bool> step(runPreparation(m_preparationChain, self, generation, accountId, std::move(prepare),
                                         std::move(check), std::move(onPrepared)));
    m_preparationChain = step;
    const bool completed = co_await step.get();
    if (!self)
        co_return false;
    // Asked again after the wait: a finished preparation still gives false if the account changed
    // or a user-scoped mutation is running by now.
    co_return completed && self->isPreparationCurrent(generation, accountId) && self->storageReady();
}

QCoro::Task<bool> ScoreSnapshotLifecycle::runPreparation(SharedTask<bool> previous,
                                                         QPointer<ScoreSnapshotLifecycle> self,
                                                         int64_t preparationGeneration,
                                                         std::optional<QString> accountId, StoragePreparation prepare,
                                                         UserDataGuard check, PreparedCallback onPrepared)
{
    // One at a time: wait for the step before, whatever its outcome.
    if (previous.isValid()) {
        // An earlier failure belongs to its own caller; swallowing it here keeps it from failing
        // the steps queued behind.
        try {
            co_await previous.get();
        } catch (...) {
        }
    }
    // A step overtaken while queued ends here without running its `prepare`.
    if (!self || !self->isPreparationCurrent(preparationGeneration, accountId))
        co_return false;
    try {
        co_await prepare(check);
    } catch (const StaleScoreSnapshot&) {
        // Passed on while this preparation is still the current one; an overtaken one just ends.
        if (self && self->isPreparationCurrent(preparationGeneration, accountId))
            throw;
        co_return false;
    }
    // Checked again because `prepare` may return without having called `check` after its last
    // wait.
    if (!self || !self->isPreparationCurrent(preparationGeneration, accountId))
        co_return false;
    self->finishStoragePreparation(preparationGeneration, accountId);
    // Runs after the rotation, so the context passed on carries the new lease.
    if (onPrepared)
        onPrepared(self->context());
    co_return true;
}

void ScoreSnapshotLifecycle::profileChanged()
{
    if (m_disposed || !m_profileController)
        return;
    const std::optional<QString> accountId = actualAccountId();
    const bool loaded = m_profileController->loaded();
    // A signal that leaves account and loaded state as they were must not cost the finished
    // preparation.
    if (accountId == m_observedAccountId && loaded == m_observedLoaded)
        return;
    m_observedAccountId = accountId;
    m_observedLoaded = loaded;
    m_prepared = false;
    ++m_preparationGeneration;
    ++m_profileGeneration;
    rotateLease();
}

// Only the lease moves; the preparation stays valid, so m_prepared is left alone.
void ScoreSnapshotLifecycle::storageChanged()
{
    if (!m_disposed)
        rotateLease();
}

// The generation rises before the invalidation, so a context asked for from then on has the new
// lease.
void ScoreSnapshotLifecycle::rotateLease()
{
    ++m_leaseGeneration;
    scoresChanged();
}

// Also connected directly to the score sources: their changes invalidate the snapshots but keep
// the lease.
void ScoreSnapshotLifecycle::scoresChanged()
{
    if (m_disposed)
        return;
    m_snapshots->invalidate();
    // The storage revision moves inside user-scoped rewrites and their transactions, where no
    // listener may run: the lease has moved already, listeners hear of it on the next turn.
    notifyListenersCoalesced();
}

void ScoreSnapshotLifecycle::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that slots reached during the teardown return early and a second call, as from
    // the destructor, does nothing.
    m_disposed = true;
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_snapshots->dispose();
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

} // namespace zyv

#include "moc_score_snapshot_lifecycle.cpp"
