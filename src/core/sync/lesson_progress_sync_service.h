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
class LessonProgressRepository;
class ScoreSnapshotLifecycle;
class SyncStatusStore;

class LessonProgressSyncException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

struct LessonProgressSyncResult {
    int64_t pushed = 0;   // the server's "accepted" count
    int64_t pulled = 0;   // local rows written from the pull
    bool skipped = false; // nothing attempted (no account, a sync running) or the sync failed

    static LessonProgressSyncResult skippedResult() { return {0, 0, true}; }
    bool operator==(const LessonProgressSyncResult&) const = default;
};

// The wire of the lesson-progress sync.
class HttpLessonProgressTransport {
public:
    static constexpr const char* kPath = "/sync/lesson-progress";

    HttpLessonProgressTransport(ZYVApiConfig config, std::chrono::milliseconds timeout);

    QCoro::Task<int64_t> pushProgress(std::vector<UserLessonProgress> progress, QString accessToken) const;
    QCoro::Task<std::vector<UserLessonProgress>> pullProgress(QString accessToken) const;

    // The push body, every row in order (absent times as JSON null).
    static json pushBody(const std::vector<UserLessonProgress>& progress);
    static UserLessonProgress progressFromJson(const json& entry);

private:
    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
};

// Keeps a signed-in learner's lesson progress the same on every device: every local row is pushed,
// the server's rows are pulled, and a pulled row replaces the local one only when it is newer.
class RemoteLessonProgressSyncService {
public:
    RemoteLessonProgressSyncService(HttpLessonProgressTransport transport, std::shared_ptr<SyncStatusStore> statusStore,
                                    ScoreSnapshotLifecycle* lifecycle, std::function<void()> onCommitted,
                                    AccessTokenStore* tokens = nullptr);

    // Skipped when nobody who can sync is signed in. Fails like the game-score sync, with
    // LessonProgressSyncException for a non-2xx answer.
    QCoro::Task<LessonProgressSyncResult> syncLocalProgress(std::shared_ptr<LessonProgressRepository> repository);

    struct Settings {
        HttpLessonProgressTransport transport;
        std::shared_ptr<SyncStatusStore> statusStore;
        QPointer<ScoreSnapshotLifecycle> lifecycle;
        std::function<void()> onCommitted;
        AccessTokenStore* tokens;
    };

private:
    std::shared_ptr<const Settings> m_settings;
};

} // namespace zyv
