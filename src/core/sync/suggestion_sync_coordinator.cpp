/*
 * Wraps one remote suggestion sync in busy-state handling. The flag goes up and listeners are told
 * before the service is awaited; the result is stored and the flag cleared before they are told
 * again.
 */
#include "core/sync/suggestion_sync_coordinator.h"

#include "platform/errors/user_facing_error.h"
#include "platform/log/log_categories.h"

#include <QDebug>
#include <QPointer>

namespace zyv {

QCoro::Task<SuggestionSyncResult> SuggestionSyncCoordinator::sync(std::shared_ptr<SuggestionRepository> repository,
                                                                  std::shared_ptr<RemoteSuggestionService> service)
{
    if (m_syncing)
        co_return m_lastResult.value_or(SuggestionSyncResult::incompleteResult());
    // The coordinator can be destroyed while the sync is suspended. QPointer then turns null, and
    // the result goes to the caller without touching members.
    QPointer<SuggestionSyncCoordinator> self(this);
    m_syncing = true;
    notifyListeners();

    SuggestionSyncResult result = SuggestionSyncResult::incompleteResult();
    try {
        result = co_await service->syncLocalSuggestions(std::move(repository));
    } catch (...) {
        qCWarning(lcServices).noquote() << "suggestions: sync failed:" << currentExceptionText(std::current_exception());
        result = SuggestionSyncResult::incompleteResult();
    }
    if (!self)
        co_return result;
    self->m_lastResult = result;
    self->m_syncing = false;
    self->notifyListeners();
    co_return result;
}

} // namespace zyv

#include "moc_suggestion_sync_coordinator.cpp"
