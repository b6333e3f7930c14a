/*
 * Turns changes of the signed-in profile into work on the owner's storage. profileChanged is the
 * entry: with no owner it starts a hide, and with a new owner it schedules a run that prepares the
 * storage, recovers pending awards and then syncs. Both jobs are coroutines that hold a QPointer
 * to this object and test it after they wait, because it can be destroyed meanwhile.
 * m_lastOwnerKey, m_running and m_hideRunning decide whether a notification starts anything. The
 * end of a run compares the owner and the profile generation again, and so picks up changes that
 * were ignored while it ran.
 */
#include "core/auth/authenticated_sync_bootstrap.h"

#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_data_backup_service.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"

#include <QCoroSignal>
#include <QTimer>
#include <QDebug>

namespace zyv {

AuthenticatedSyncBootstrap::AuthenticatedSyncBootstrap(UserProfileController& profile,
                                                       ScoreSnapshotLifecycle& lifecycle, UserDatabase& database,
                                                       UserDataBackupService& backup, Callbacks callbacks,
                                                       QObject* parent)
    : QObject(parent), m_profile(&profile), m_lifecycle(&lifecycle), m_database(&database), m_backup(backup),
      m_callbacks(std::move(callbacks))
{
    connect(&profile, &UserProfileController::changed, this, &AuthenticatedSyncBootstrap::profileChanged);
    // Called by hand because a profile that was loaded before the connection may send no further
    // signal.
    profileChanged();
}

// A blank candidate is passed over, so a user id of two spaces with the username " anna " gives
// "anna". The order matters: the key identifies the owner of the storage, and another order could
// give the same account another key.
std::optional<QString> AuthenticatedSyncBootstrap::bootstrapKey(const UserAccessProfile& profile, bool loaded)
{
    if (!loaded || !profile.isSignedIn())
        return std::nullopt;
    for (const auto* candidate : {&profile.userId, &profile.username, &profile.email}) {
        if (*candidate && !(*candidate)->trimmed().isEmpty())
            return (*candidate)->trimmed();
    }
    return std::nullopt;
}

LocalUserDataOwnerStorage AuthenticatedSyncBootstrap::ownerStorage()
{
    // The storage returned below can outlive this object, so its callbacks hold a guarded pointer
    // instead of this.
    QPointer<AuthenticatedSyncBootstrap> self(this);
    LocalUserDataOwnerStorage::Dependencies d;
    d.lifecycle = m_lifecycle.data();
    d.database = m_database.data();
    d.backup = &m_backup;
    // The questions belong to this component: once it is gone they end the preparation.
    if (m_callbacks.confirmClaimAnonymousProgress) {
        d.confirmClaimAnonymousProgress = [self, ask = m_callbacks.confirmClaimAnonymousProgress]() {
            if (!self)
                throw StaleScoreSnapshot();
            return ask();
        };
    }
    if (m_callbacks.notifyGuestProgressPreserved) {
        d.notifyGuestProgressPreserved = [self, tell = m_callbacks.notifyGuestProgressPreserved]() {
            if (!self)
                throw StaleScoreSnapshot();
            return tell();
        };
    }
    // Unlike the two questions, this notice does nothing when the component is gone and lets the
    // preparation go on.
    d.storageChanged = [self]() -> QCoro::Task<> {
        if (self && self->m_callbacks.storageChanged)
            self->m_callbacks.storageChanged();
        co_return;
    };
    return LocalUserDataOwnerStorage(std::move(d));
}

std::optional<QString> AuthenticatedSyncBootstrap::currentOwnerKey() const
{
    return m_profile ? bootstrapKey(m_profile->profile(), m_profile->loaded()) : std::nullopt;
}

void AuthenticatedSyncBootstrap::later(std::chrono::milliseconds delay, std::function<void()> fn)
{
    if (m_callbacks.schedule) {
        m_callbacks.schedule(delay, std::move(fn));
        return;
    }
    // With this as context Qt drops the call when the object is destroyed. A schedule callback
    // gives no such promise, which is why the functions passed in check their own QPointer.
    QTimer::singleShot(delay, this, std::move(fn));
}

void AuthenticatedSyncBootstrap::profileChanged()
{
    if (!m_profile || !m_profile->loaded())
        return;
    const std::optional<QString> key = currentOwnerKey();
    if (!key) {
        // Forgetting the owner makes the next sign-in count as a change, even when it is the same
        // account.
        m_lastOwnerKey.reset();
        m_retryDelay = kFirstRetryDelay;
        if (m_profile->profile().isSignedIn() || m_hideRunning)
            return;   // signed in without any id: nothing to put away, nothing to prepare
        // Set before the spawn, so that a further signed-out notification during the hide returns
        // above.
        m_hideRunning = true;
        spawn(hideUserDataForSignedOutProfile(QPointer<AuthenticatedSyncBootstrap>(this)),
              "hide signed-out user data");
        return;
    }
    // A notification that leaves the owner as it was (an edit, the busy flag) starts nothing; a
    // change during a run is picked up when the run ends.
    if (key == m_lastOwnerKey || m_running)
        return;
    // Recorded when the run is scheduled, not when it starts, so a second notification for the
    // same owner in between schedules nothing.
    m_lastOwnerKey = key;
    m_retryDelay = kFirstRetryDelay;
    startRun(*key);
}

void AuthenticatedSyncBootstrap::startRun(const QString& key)
{
    QPointer<AuthenticatedSyncBootstrap> self(this);
    later(std::chrono::milliseconds(0), [self, key] {
        if (self)
            spawn(prepareAndRunBootstrapSync(self, key), "first sync after sign-in");
    });
}

QCoro::Task<> AuthenticatedSyncBootstrap::prepareAndRunBootstrapSync(QPointer<AuthenticatedSyncBootstrap> self,
                                                                     QString key)
{
    // Time has passed since the run was scheduled: the owner may have changed, or another run may
    // have begun.
    if (!self || !self->m_lifecycle || self->currentOwnerKey() != key || self->m_running)
        co_return;
    self->m_running = true;
    QPointer<ScoreSnapshotLifecycle> lifecycle = self->m_lifecycle;
    // Compared after the run to see whether the profile moved, which the owner key alone would not
    // show.
    const int64_t generation = lifecycle->profileGeneration();
    bool notReady = false;
    bool ready = false;
    try {
        LocalUserDataOwnerStorage storage = self->ownerStorage();
        ready = co_await storage.prepare(key);
        notReady = !ready;
        if (ready && self && lifecycle && self->currentOwnerKey() == key) {
            // Taken once the storage is ready and checked again after the award recovery. If the
            // context went stale during that wait, the sync is skipped and the run counts as not
            // ready.
            const ScoreSnapshotContext context = lifecycle->context();
            if (self->m_callbacks.recoverPendingAwards)
                co_await self->m_callbacks.recoverPendingAwards();
            bool current = false;
            if (self && lifecycle) {
                try {
                    lifecycle->snapshots().requireContext(context);
                    current = true;
                } catch (const StaleScoreSnapshot&) {
                    notReady = true;
                }
            }
            if (current && self && self->m_callbacks.syncSteps)
                co_await AuthenticatedBootstrapSync(*lifecycle).run(self->m_callbacks.syncSteps());
        }
    } catch (const std::exception& error) {
        // The learner sees nothing of it: each sync records its own outcome.
        qCInfo(lcServices) << "first sync after sign-in ended early:" << error.what();
    }
    if (!self)
        co_return;
    // Cleared before the signal, because whenIdle tests it again when runFinished wakes it.
    self->m_running = false;
    const bool moved = !lifecycle || lifecycle->profileGeneration() != generation;
    emit self->runFinished(ready && !notReady);
    const std::optional<QString> current = self->currentOwnerKey();
    if (!current)
        co_return;
    // If the owner changes from A to B during A's run, profileChanged leaves m_lastOwnerKey at A,
    // so B differs here and gets its run. Signing out and back in as A clears the key, which also
    // leads to a new run.
    if (*current != self->m_lastOwnerKey || moved) {
        // Another owner, or the same one after the profile moved: again at once.
        self->m_lastOwnerKey = current;
        self->m_retryDelay = kFirstRetryDelay;
        self->startRun(*current);
    } else if (notReady) {
        // Storage would not get ready: try again later, less and less often, not in a tight loop.
        const auto delay = self->m_retryDelay;
        // The delays go 1, 2, 4, 8, 16, 32 and then 60 seconds, as 64 is cut to the maximum.
        self->m_retryDelay = std::min(self->m_retryDelay * 2, kMaxRetryDelay);
        QPointer<AuthenticatedSyncBootstrap> guard = self;
        const QString again = *current;
        self->later(delay, [guard, again] {
            if (guard && !guard->m_running)
                spawn(prepareAndRunBootstrapSync(guard, again), "first sync after sign-in (retry)");
        });
    } else {
        self->m_retryDelay = kFirstRetryDelay;
    }
}

QCoro::Task<> AuthenticatedSyncBootstrap::hideUserDataForSignedOutProfile(QPointer<AuthenticatedSyncBootstrap> self)
{
    bool ready = false;
    try {
        LocalUserDataOwnerStorage storage = self->ownerStorage();
        ready = co_await storage.hideSignedOut();
    } catch (const std::exception& error) {
        // The next profile change tries again; the storage's entries say where this one stopped.
        qCWarning(lcServices) << "owner storage: signed-out preparation failed:" << error.what();
    }
    if (!self)
        co_return;
    self->m_hideRunning = false;
    emit self->hideFinished(ready);
}

QCoro::Task<> AuthenticatedSyncBootstrap::whenIdle()
{
    QPointer<AuthenticatedSyncBootstrap> self(this);
    // A loop, since another hide may have started by the time this coroutine resumes. The pointer
    // is tested first on each round because the object can go away during the wait.
    while (self && self->m_hideRunning)
        co_await qCoro(self.data(), &AuthenticatedSyncBootstrap::hideFinished);
    while (self && self->m_running)
        co_await qCoro(self.data(), &AuthenticatedSyncBootstrap::runFinished);
}

} // namespace zyv

#include "moc_authenticated_sync_bootstrap.cpp"
