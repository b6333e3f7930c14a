#include "core/auth/authenticated_sync_bootstrap.h"

#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_data_backup_service.h"
#include "platform/async/spawn.h"
#include "platform/log/log_categories.h"

#include <QCoroSignal>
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
    profileChanged();
}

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
    d.storageChanged = [self]() -> QCoro::Task<> {
        if (self && self->m_callbacks.storageChanged)
            self->m_callbacks.storageChanged();
        co_return;
    };
    return LocalUserDataOwnerStorage(std::move(d));
}

void AuthenticatedSyncBootstrap::profileChanged()
{
    if (!m_profile || !m_profile->loaded() || m_profile->profile().isSignedIn() || m_hideRunning)
        return;
    m_hideRunning = true;
    spawn(hideUserDataForSignedOutProfile(QPointer<AuthenticatedSyncBootstrap>(this)), "hide signed-out user data");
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
    while (self && self->m_hideRunning)
        co_await qCoro(self.data(), &AuthenticatedSyncBootstrap::hideFinished);
}

} // namespace zyv
