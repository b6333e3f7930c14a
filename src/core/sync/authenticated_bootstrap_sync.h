#pragma once

#include "core/sync/remote_user_data_sync_service.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

namespace zyv {

class AccessTokenStore;
class ScoreSnapshotLifecycle;

// The six steps of the catch-up after a sign-in, built by the caller from the application's
// services. An empty step does nothing.
struct BootstrapSyncSteps {
    std::function<QCoro::Task<UserDataSyncResult>()> userData;
    // After a successful user-data sync: reload what the document may have brought (favourites).
    std::function<QCoro::Task<>()> afterUserData;
    std::function<QCoro::Task<>()> lessonProgress;
    std::function<QCoro::Task<>()> gameScores;
    std::function<QCoro::Task<>()> suggestions;
    std::function<QCoro::Task<>()> forumPosts;
};

// Runs the catch-up in a fixed order (user data, then lesson progress, game scores, suggestions
// and the forum's topics) and stops the moment the owner or the access token changes. A failing
// sync is passed over; the checks between the steps are not.
class AuthenticatedBootstrapSync {
public:
    explicit AuthenticatedBootstrapSync(ScoreSnapshotLifecycle& lifecycle, AccessTokenStore* tokens = nullptr);

    // Fails with StaleScoreSnapshot (the owner or the token changed), or with the error of the
    // step after the user-data sync.
    QCoro::Task<> run(BootstrapSyncSteps steps);

private:
    QPointer<ScoreSnapshotLifecycle> m_lifecycle;
    AccessTokenStore* m_tokens;
};

} // namespace zyv
