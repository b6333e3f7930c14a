/*
 * Keeps the time of each contract's last success as text in the preferences. recordSuccess writes
 * it, and diagnostics reads it back through lastSuccess for each contract in the table.
 */
#include "core/sync/sync_status_store.h"

#include "platform/preferences/preferences.h"

namespace zyv {

namespace {
QString keyFor(const QString& contractId) { return QString::fromLatin1(PreferencesSyncStatusStore::kKeyPrefix) + contractId; }
} // namespace

PreferencesSyncStatusStore::PreferencesSyncStatusStore(Preferences* preferences, Clock clock)
    : m_preferences(preferences), m_clock(std::move(clock))
{
}

Preferences& PreferencesSyncStatusStore::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::shared();
}

void PreferencesSyncStatusStore::recordSuccess(const SyncOperationResult& result)
{
    if (result.status != SyncResultStatus::success)
        return;
    // The clock is read even when the result has its own time, because value_or evaluates its
    // argument first.
    const UtcTime at = result.completedAt.value_or(m_clock());
    preferences().setString(keyFor(result.contractId), at.toIso());
}

std::optional<UtcTime> PreferencesSyncStatusStore::lastSuccess(const QString& contractId)
{
    const std::optional<QString> text = preferences().getString(keyFor(contractId));
    // A missing key and an empty text both mean no recorded success; other text is left to the
    // parser.
    if (!text || text->isEmpty())
        return std::nullopt;
    return UtcTime::parse(*text);
}

std::vector<SyncDiagnosticsEntry> PreferencesSyncStatusStore::diagnostics()
{
    std::vector<SyncDiagnosticsEntry> entries;
    for (const auto& contract : SyncContracts::all())
        entries.push_back({contract, lastSuccess(contract.id)});
    return entries;
}

} // namespace zyv
