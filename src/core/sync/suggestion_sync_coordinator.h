#pragma once

#include "core/sync/remote_suggestion_service.h"
#include "platform/notify/change_notifier.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zyv {

class SuggestionRepository;

// Runs the suggestion sync one at a time and keeps the last result: a call during a run answers
// the previous result (or an incomplete one) at once.
class SuggestionSyncCoordinator final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit SuggestionSyncCoordinator(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    bool isSyncing() const { return m_syncing; }
    const std::optional<SuggestionSyncResult>& lastResult() const { return m_lastResult; }

    // Never fails: every failure becomes an incomplete result.
    QCoro::Task<SuggestionSyncResult> sync(std::shared_ptr<SuggestionRepository> repository,
                                           std::shared_ptr<RemoteSuggestionService> service);

private:
    bool m_syncing = false;
    std::optional<SuggestionSyncResult> m_lastResult;
};

} // namespace zyv
