/*
 * Compares the server's manifest with the installed records and derives from that what to download
 * and what to count. The comparison itself looks only at ids, versions and checksums; the disk is
 * touched later, when a status is asked whether its files exist. The summary works on the states
 * alone, so a current entry whose files have vanished is not counted as pending there.
 */
#include "core/sync/manifest_update_check.h"

#include "core/sync/resource_resolver.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace zyv {

QCoro::Task<bool> ResourceUpdateStatus::hasUsableLocalPath() const
{
    if (!local)
        co_return false;
    const QString path = local->localPath.trimmed();
    if (path.isEmpty())
        co_return false;
    co_return co_await resourcePathExists(path);
}

QCoro::Task<bool> ResourceUpdateStatus::shouldDownload() const
{
    // Decided without touching the disk; only a current entry needs the path check below.
    if (!local || state != ResourceUpdateState::current)
        co_return true;
    co_return !(co_await hasUsableLocalPath());
}

ResourceStatusSummary ResourceStatusSummary::fromStatuses(const std::vector<ResourceUpdateStatus>& statuses)
{
    ResourceStatusSummary summary;
    std::map<QString, ResourceStatusTypeSummary> byType;   // ordered by wire name
    for (const auto& status : statuses) {
        const bool pending = status.state != ResourceUpdateState::current;
        const bool installed = status.local.has_value();
        // The first entry of a type creates its zeroed row here, so types absent from the manifest
        // get none.
        auto& type = byType[wireName(status.remote.type)];
        type.type = status.remote.type;
        ++type.total;
        type.pending += pending ? 1 : 0;
        type.installed += installed ? 1 : 0;
        ++summary.total;
        summary.pending += pending ? 1 : 0;
        summary.installed += installed ? 1 : 0;
    }
    for (auto& [name, type] : byType)
        summary.types.push_back(type);
    return summary;
}

QCoro::Task<std::vector<ResourceUpdateStatus>> UpdateCheckService::checkForUpdates(std::vector<LocalResourceVersion> installed)
{
    const ResourceManifest manifest = co_await m_manifests->fetchManifest();
    co_return compare(manifest, installed);
}

std::vector<ResourceUpdateStatus> UpdateCheckService::compare(const ResourceManifest& manifest,
                                                              const std::vector<LocalResourceVersion>& installed)
{
    QHash<QString, LocalResourceVersion> byId;
    // Inserting under an existing key replaces the value, so duplicates resolve to the last
    // record.
    for (const auto& record : installed)
        byId.insert(record.resourceId, record);
    std::vector<ResourceUpdateStatus> out;
    out.reserve(manifest.resources.size());
    for (const auto& entry : manifest.resources) {
        ResourceUpdateStatus status;
        status.remote = entry;
        const auto it = byId.constFind(entry.id);
        // Installed records whose id the manifest lacks are never looked up and so yield no
        // status.
        if (it == byId.constEnd()) {
            status.state = ResourceUpdateState::missing;
        } else {
            status.local = *it;
            // Tested for inequality, not order: installed "2.0" against a manifest "1.9" is an
            // update too. If version and checksum both differ, the version decides the state.
            if (it->version != entry.version)
                status.state = ResourceUpdateState::updateAvailable;
            else if (it->checksum != entry.checksumSha256)
                status.state = ResourceUpdateState::checksumMismatch;
            else
                status.state = ResourceUpdateState::current;
        }
        out.push_back(std::move(status));
    }
    return out;
}

} // namespace zyv
