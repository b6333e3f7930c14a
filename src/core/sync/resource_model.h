#pragma once

#include "models/local_resource_version.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zyv {

// The kinds of downloadable resources. The wire name is written in JSON, stored in
// `resource_versions.resource_type` and used as the download folder of the kind.
enum class ResourceType {
    sqliteDatabase,
    audioPack,
    gameAssetPack,
    courseMetadata,
    mapTimelinePack,
    lessonMetadata,
    appConfig,
    globalLinkRegistry,
    forumData,
    webAsset,
    manifest,
    unknown,
};

// Exact, case-sensitive; older names are accepted; anything else (or nothing) is `unknown`.
ResourceType fromWireName(const std::optional<QString>& name);
QString wireName(ResourceType type);

// A manifest that cannot be read (a bad time, a value of the wrong kind).
class ResourceManifestFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One downloadable resource as the server's manifest describes it.
struct ResourceManifestEntry {
    QString id;
    ResourceType type = ResourceType::unknown;
    QString version;
    QString checksumSha256;
    QString url;
    QString minAppVersion = QStringLiteral("0.1.0");
    bool required = false;
    int64_t sizeBytes = 0;
    QString localPath;   // the server-side path, shown only; never used to find installed files
    UtcTime updatedAt;
    json metadata = json::object();

    // Throws ResourceManifestFormatError when the update time is missing or not ISO-8601.
    static ResourceManifestEntry fromJson(const json& object);
    // Keys that fromJson reads back unchanged.
    json toJson() const;

    // Ids of the other resources a map-timeline pack needs, first seen first, without its own id.
    QStringList mapTimelineDependencyResourceIds() const;
};

struct ResourceManifest {
    UtcTime generatedAt;
    std::vector<ResourceManifestEntry> resources;

    static ResourceManifest fromJson(const json& object);
};

// The running application's version as the compatibility rule sees it.
struct InstalledAppVersion {
    QString version;
    int64_t buildNumber = 0;

    // This build's package information; a build number that is not a decimal integer reads as 0.
    static InstalledAppVersion current();
    // The raw texts of the package information.
    static QString packageVersion();
    static QString packageBuildNumber();
};

bool resourceIsCompatible(const ResourceManifestEntry& entry, const InstalledAppVersion& installed);
bool resourceIsDatabase(const ResourceManifestEntry& entry);
// Negative when a is older than b, positive when newer, 0 when the update times tie too.
int compareResourceUpdates(const ResourceManifestEntry& a, const ResourceManifestEntry& b);

} // namespace zyv
