#pragma once

#include "core/sync/pending_resource_update.h"

#include <QCoroTask>
#include <QString>

#include <vector>

namespace zyv {

class Preferences;

// The staged updates, kept as one compact JSON array in the text preference
// "zyv.pendingResources.v1", at most one per resource id. Each change loads the list, changes it
// and writes it back whole; changes of one store never interleave (each runs to its end on the UI
// thread without suspending), and a failed change is reported to its caller only.
class PendingResourceStore {
public:
    static constexpr const char* kPreferenceKey = "zyv.pendingResources.v1";

    // The process-wide preferences when none are given.
    explicit PendingResourceStore(Preferences* preferences = nullptr);

    // Empty when the preference is absent; throws when it is not an array of readable objects.
    QCoro::Task<std::vector<PendingResourceUpdate>> load();
    // Replaces any staged update of the same id, appending the given one.
    QCoro::Task<> put(PendingResourceUpdate update);
    // Each in turn: replaces the staged one of its id unless that one is newer.
    QCoro::Task<> putAll(std::vector<PendingResourceUpdate> updates);
    QCoro::Task<> remove(QString resourceId);

    // The synchronous steps behind them.
    std::vector<PendingResourceUpdate> loadNow() const;
    void putNow(const PendingResourceUpdate& update);
    void putAllNow(const std::vector<PendingResourceUpdate>& updates);
    void removeNow(const QString& resourceId);

private:
    void write(const std::vector<PendingResourceUpdate>& updates);

    Preferences* m_preferences;
};

} // namespace zyv
