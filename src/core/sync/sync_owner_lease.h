#pragma once

#include "core/user_data/user_database.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zyv {

class AccessTokenStore;
class ScoreSnapshotLifecycle;

// Who may sync, captured at the start of one sync operation: the owner context (through the score
// snapshots' context guard) and the access token of that moment. `requireCurrent` throws
// StaleScoreSnapshot as soon as the owner context or the token changed; it does no I/O, so it can
// run inside a database transaction and for every row a merge writes.
class SyncOwnerLease {
public:
    // Fails with StaleScoreSnapshot, and only with it: at once when the owner context is not current
    // (an owner switch or a preparation is under way), or when it changes while the token is read.
    static QCoro::Task<SyncOwnerLease> capture(ScoreSnapshotLifecycle* lifecycle, AccessTokenStore* tokens = nullptr);

    void requireCurrent() const;
    // `requireCurrent` as a function value, for guarded merges.
    UserDataGuard requireCurrentGuard() const;

    const std::optional<QString>& accessToken() const { return m_accessToken; }
    // An account is signed in and a token is stored.
    bool canSync() const { return m_canSync; }

private:
    SyncOwnerLease(std::function<void()> contextGuard, AccessTokenStore* tokens, std::optional<QString> accessToken,
                   bool canSync);

    std::function<void()> m_contextGuard;
    AccessTokenStore* m_tokens;
    std::optional<QString> m_accessToken;
    bool m_canSync;
};

} // namespace zyv
