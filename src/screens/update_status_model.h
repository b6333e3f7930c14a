#pragma once

#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_model.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace zyv {

// The features by which the update status page groups resources, in display order.
enum class ResourceFeature { bibleDatabase, maps, learn, lexiconAudio, bibleAudio, games, other };

struct ResourceFeatureInfo {
    ResourceFeature feature;
    QString id;            // the value name, also the key of a feature install's failure
    QString label;
    QString icon;          // icon font name
    QString description;
};

const std::vector<ResourceFeatureInfo>& resourceFeatures();
const ResourceFeatureInfo& featureInfo(ResourceFeature feature);

ResourceFeature featureFor(const ResourceManifestEntry& entry);

// A feature and its statuses, sorted by resource id.
struct ResourceFeatureGroup {
    ResourceFeatureInfo info;
    std::vector<ResourceUpdateStatus> statuses;

    int totalCount() const { return int(statuses.size()); }
    int installedCount() const;
    int pendingCount() const;
    std::vector<ResourceManifestEntry> pendingEntries() const;

    // Features without statuses are left out.
    static std::vector<ResourceFeatureGroup> fromStatuses(const std::vector<ResourceUpdateStatus>& statuses);
};

bool isPending(ResourceUpdateState state);
QString resourceTypeLabel(ResourceType type);
// "1023 B", "1.0 KB", "1.0 MB".
QString fileSizeLabel(int64_t bytes);
// Local time, "YYYY-MM-DD HH:MM:SS".
QString updateTimeLabel(const UtcTime& time);
// The pack's "packKind", "category" and "language", those present, joined with " / ".
QString packAttributesLabel(const json& metadata);

// The entry, and for a map timeline pack its dependencies after it; throws
// ResourceDownloadException when the manifest lacks any of them.
std::vector<ResourceManifestEntry> resourcesToDownload(const ResourceManifestEntry& entry,
                                                       const std::vector<ResourceManifestEntry>& all);

} // namespace zyv
