/*
 * Wraps one sync run in a busy flag and tells listeners when it starts and when it ends, turning
 * exceptions into stored state.
 */
#include "core/sync/lesson_progress_sync_coordinator.h"

#include "platform/http/network_errors.h"

#include <QPointer>

namespace zyv {

std::optional<QString> LessonProgressSyncCoordinator::lastErrorMessage() const
{
    if (!m_lastError)
        return std::nullopt;
    return networkErrorMessage(m_lastError);
}

QCoro::Task<LessonProgressSyncResult> LessonProgressSyncCoordinator::sync(
    std::shared_ptr<LessonProgressRepository> repository, std::shared_ptr<RemoteLessonProgressSyncService> service)
{
    // No suspension lies between this test and setting the flag, so a second call on the same
    // thread cannot slip in.
    if (m_syncing)
        co_return m_lastResult.value_or(LessonProgressSyncResult::skippedResult());
    QPointer<LessonProgressSyncCoordinator> self(this);
    m_syncing = true;
    m_lastError = nullptr;
    notifyListeners();

    LessonProgressSyncResult result = LessonProgressSyncResult::skippedResult();
    std::exception_ptr error;
    try {
        result = co_await service->syncLocalProgress(std::move(repository));
    } catch (...) {
        error = std::current_exception();
    }
    // The coordinator may have been destroyed during the await; from here on its members are
    // reached only if the weak pointer still holds.
    if (!self)
        co_return error ? LessonProgressSyncResult::skippedResult() : result;
    if (error) {
        self->m_lastError = error;
        self->m_lastResult = LessonProgressSyncResult::skippedResult();
    } else {
        self->m_lastResult = result;
        if (!result.skipped)
            self->m_lastSuccessAt = UtcTime::now();
    }
    // Cleared before notifying, so listeners already see the finished state.
    self->m_syncing = false;
    self->notifyListeners();
    co_return *self->m_lastResult;
}

} // namespace zyv

#include "moc_lesson_progress_sync_coordinator.cpp"
