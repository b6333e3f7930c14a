#pragma once

#include "core/sync/sync_contracts.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

class Preferences;

// When each sync contract last succeeded. Local and synchronous, like every local store.
class SyncStatusStore {
public:
    virtual ~SyncStatusStore() = default;
    // Ignores results that are not a success; a success without time is stamped now.
    virtual void recordSuccess(const SyncOperationResult& result) = 0;
    virtual std::optional<UtcTime> lastSuccess(const QString& contractId) = 0;
    // One entry per contract, in the contracts' order.
    virtual std::vector<SyncDiagnosticsEntry> diagnostics() = 0;
};

// One preference per contract: "sync.lastSuccess." + the contract id, holding UTC ISO-8601 text.
class PreferencesSyncStatusStore final : public SyncStatusStore {
public:
    static constexpr const char* kKeyPrefix = "sync.lastSuccess.";

    // Without a store of its own it uses the process's preferences at each call.
    explicit PreferencesSyncStatusStore(Preferences* preferences = nullptr, Clock clock = systemClock());

    void recordSuccess(const SyncOperationResult& result) override;
    std::optional<UtcTime> lastSuccess(const QString& contractId) override;
    std::vector<SyncDiagnosticsEntry> diagnostics() override;

private:
    Preferences& preferences() const;
    Preferences* m_preferences;
    Clock m_clock;
};

} // namespace zyv
