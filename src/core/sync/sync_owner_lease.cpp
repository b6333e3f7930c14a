/*
 * Ties a sync operation to the owner context and token it started with. The guard is taken first,
 * the token store is opened next, and the guard runs again before the token is read. A lease keeps
 * a plain pointer to the store, which must outlive it.
 */
#include "core/sync/sync_owner_lease.h"

#include "core/auth/access_token_store.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"

namespace zyv {

SyncOwnerLease::SyncOwnerLease(std::function<void()> contextGuard, AccessTokenStore* tokens,
                               std::optional<QString> accessToken, bool canSync)
    : m_contextGuard(std::move(contextGuard)), m_tokens(tokens), m_accessToken(std::move(accessToken)),
      m_canSync(canSync)
{
}

QCoro::Task<SyncOwnerLease> SyncOwnerLease::capture(ScoreSnapshotLifecycle* lifecycle, AccessTokenStore* tokens)
{
    if (!lifecycle)
        throw StaleScoreSnapshot();
    if (!tokens)
        tokens = &AccessTokenStore::shared();
    // Checks the context already: a capture during an owner switch fails here.
    ScoreGuard guard = lifecycle->snapshots().captureContextGuard();
    const bool hasAccount = lifecycle->context().accountId.has_value();
    co_await tokens->open();
    guard();
    std::optional<QString> token = tokens->current();
    // A missing or empty token still yields a lease, but one whose canSync() is false.
    const bool canSync = hasAccount && token && !token->isEmpty();
    SyncOwnerLease lease(std::move(guard), tokens, std::move(token), canSync);
    lease.requireCurrent();
    co_return lease;
}

void SyncOwnerLease::requireCurrent() const
{
    m_contextGuard();
    // A token that appeared, vanished or changed ends the lease; two absent tokens are equal.
    if (m_tokens->current() != m_accessToken)
        throw StaleScoreSnapshot();
}

UserDataGuard SyncOwnerLease::requireCurrentGuard() const
{
    // Captures a copy, so the function stays usable after this lease is gone.
    return [lease = *this] { lease.requireCurrent(); };
}

} // namespace zyv
