#pragma once

#include "platform/http/zyv_api_config.h"
#include "core/user_data/user_records.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace zyv {

class AccessTokenStore;
class GameScoreRepository;
class ScoreSnapshotLifecycle;
class SyncStatusStore;

class GameScoreSyncException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A game-score sync that ended without failure, signed in or not.
struct GameScoreSyncResult {};

// Keeps a signed-in learner's game scores the same on every device: every local score is pushed, the
// server's list is pulled, and the scores missing here are added. Nothing is changed or removed.
class RemoteGameScoreSyncService {
public:
    static constexpr const char* kPath = "/sync/game-scores";

    // `onCommitted` runs when a pull added scores. Without a token store of its own the service uses
    // the process's store.
    RemoteGameScoreSyncService(ZYVApiConfig config, std::chrono::milliseconds timeout,
                               std::shared_ptr<SyncStatusStore> statusStore, ScoreSnapshotLifecycle* lifecycle,
                               std::function<void()> onCommitted, AccessTokenStore* tokens = nullptr);

    // Fails with StaleScoreSnapshot (the owner or the token changed), GameScoreSyncException (a
    // non-2xx answer), ZYVNetworkException or ZYVResponseFormatError; a merge already committed stays.
    QCoro::Task<GameScoreSyncResult> syncLocalScores(std::shared_ptr<GameScoreRepository> repository);
    // The server's "accepted" count.
    QCoro::Task<int64_t> pushScores(std::vector<UserGameScore> scores, QString accessToken);
    // Scores without local id.
    QCoro::Task<std::vector<UserGameScore>> pullScores(QString accessToken);

    // The push body, every score in order ("clientRecordId" first).
    static json pushBody(const std::vector<UserGameScore>& scores);
    static UserGameScore scoreFromJson(const json& entry);

    struct Settings {
        ZYVApiConfig config;
        std::chrono::milliseconds timeout;
        std::shared_ptr<SyncStatusStore> statusStore;
        QPointer<ScoreSnapshotLifecycle> lifecycle;
        std::function<void()> onCommitted;
        AccessTokenStore* tokens;
    };

private:
    // Shared with running syncs, which may outlive the service.
    std::shared_ptr<const Settings> m_settings;
};

} // namespace zyv
