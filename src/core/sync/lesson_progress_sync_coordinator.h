#pragma once

#include "core/sync/lesson_progress_sync_service.h"
#include "platform/notify/change_notifier.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace zyv {

class LessonProgressRepository;

// Runs the lesson-progress sync one at a time for every screen that asks, and keeps what the last run
// gave: a call during a run answers the previous result (or a skipped one) at once.
class LessonProgressSyncCoordinator final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit LessonProgressSyncCoordinator(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    bool isSyncing() const { return m_syncing; }
    const std::optional<LessonProgressSyncResult>& lastResult() const { return m_lastResult; }
    std::exception_ptr lastError() const { return m_lastError; }
    // The text a panel shows for the last error ("No Internet Access." when the server was unreachable).
    std::optional<QString> lastErrorMessage() const;
    const std::optional<UtcTime>& lastSuccessAt() const { return m_lastSuccessAt; }

    // Never fails: a failure becomes `lastError` and a skipped result.
    QCoro::Task<LessonProgressSyncResult> sync(std::shared_ptr<LessonProgressRepository> repository,
                                               std::shared_ptr<RemoteLessonProgressSyncService> service);

private:
    bool m_syncing = false;
    std::optional<LessonProgressSyncResult> m_lastResult;
    std::exception_ptr m_lastError;
    std::optional<UtcTime> m_lastSuccessAt;
};

} // namespace zyv
