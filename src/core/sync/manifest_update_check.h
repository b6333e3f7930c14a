#pragma once

#include "core/sync/manifest_service.h"
#include "core/sync/resource_model.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

enum class ResourceUpdateState {
    missing,           // nothing installed
    updateAvailable,   // the installed version text differs
    checksumMismatch,  // same version text, another checksum
    current,           // same version and checksum
};

// One manifest entry against what is installed.
struct ResourceUpdateStatus {
    ResourceManifestEntry remote;
    std::optional<LocalResourceVersion> local;
    ResourceUpdateState state = ResourceUpdateState::missing;

    // Something (file, folder, link) exists at the installed record's trimmed path.
    QCoro::Task<bool> hasUsableLocalPath() const;
    // Not current, or current but its files are gone.
    QCoro::Task<bool> shouldDownload() const;
};

struct ResourceStatusTypeSummary {
    ResourceType type = ResourceType::unknown;
    int total = 0;
    int pending = 0;
    int installed = 0;
};

// Counts by resource type, types ordered by wire name.
struct ResourceStatusSummary {
    int total = 0;
    int pending = 0;
    int installed = 0;
    std::vector<ResourceStatusTypeSummary> types;

    static ResourceStatusSummary fromStatuses(const std::vector<ResourceUpdateStatus>& statuses);
};

// The map repositories' last fallback failed (or is not allowed); the text form is the message.
class ResourceFallbackDisabledException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Fetches the manifest and says, per entry, whether it must be downloaded.
class UpdateCheckService {
public:
    explicit UpdateCheckService(std::shared_ptr<ManifestService> manifests) : m_manifests(std::move(manifests)) {}

    // Fetch failures pass to the caller unchanged.
    QCoro::Task<std::vector<ResourceUpdateStatus>> checkForUpdates(std::vector<LocalResourceVersion> installed);
    // One status per manifest entry, in manifest order; a later record of an id wins.
    static std::vector<ResourceUpdateStatus> compare(const ResourceManifest& manifest,
                                                     const std::vector<LocalResourceVersion>& installed);

    ManifestService& manifestService() const { return *m_manifests; }
    std::shared_ptr<ManifestService> sharedManifestService() const { return m_manifests; }

private:
    std::shared_ptr<ManifestService> m_manifests;
};

} // namespace zyv
