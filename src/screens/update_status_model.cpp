/*
 * Turns the flat list of resource update statuses into groups by app feature, and supplies the
 * texts shown for them. featureFor() assigns a manifest entry to a feature from its id, type and
 * metadata, and fromStatuses() collects the entries under the fixed feature table, from which
 * names, icons and descriptions come. A group then counts what is installed or pending and lists
 * the entries to fetch, while resourcesToDownload() extends a single choice with the resources it
 * depends on. The functions here keep no state apart from that constant table.
 */
#include "screens/update_status_model.h"

#include "core/sync/resource_download_service.h"

#include <QDateTime>

#include <algorithm>

namespace zyv {

namespace {

// Gives an empty string for an absent key. Lower-casing here lets the callers compare with
// lower-case literals whatever case the manifest uses.
QString lowerText(const json& metadata, const char* key)
{
    const json* value = jsonutil::member(metadata, key);
    return value ? jsonutil::toQString(*value).toLower() : QString();
}

} // namespace

// The order matters twice: featureInfo() uses the enum value as an index into this table, so rows
// must follow the enum, and fromStatuses() returns its groups in the same order.
const std::vector<ResourceFeatureInfo>& resourceFeatures()
{
    static const std::vector<ResourceFeatureInfo> features{
        {ResourceFeature::bibleDatabase, "bibleDatabase", "Bible database", "menu_book",
         "Core Bible and lexicon data used by Read, Lexicon, and games."},
        {ResourceFeature::maps, "maps", "Maps", "map", "Maps SQLite data, static image, and coordinate metadata."},
        {ResourceFeature::learn, "learn", "Learn", "school", "Course and lesson metadata for Learn."},
        {ResourceFeature::lexiconAudio, "lexiconAudio", "Lexicon audio", "record_voice_over",
         "Lexical-form audio used by VIRI, Lexicon, and Reader lexical entries."},
        {ResourceFeature::bibleAudio, "bibleAudio", "Bible audio", "headphones",
         "Verse audio used by the Reader and Bible audio controls."},
        {ResourceFeature::games, "games", "Games", "sports_esports", "Game packs and playable content resources."},
        {ResourceFeature::other, "other", "Other resources", "inventory_2", "Additional app resources from the DUV."},
    };
    return features;
}

// at() throws std::out_of_range for a feature without a row instead of reading past the end.
const ResourceFeatureInfo& featureInfo(ResourceFeature feature)
{
    return resourceFeatures().at(size_t(feature));
}

// The first matching rule wins, so moving a rule can move entries to another feature. What matches
// none goes to other, which means each entry has exactly one feature.
ResourceFeature featureFor(const ResourceManifestEntry& entry)
{
    const QString id = entry.id.toLower();
    const QString packKind = lowerText(entry.metadata, "packKind");
    QString scope = lowerText(entry.metadata, "scope");
    // The scope inside coverage is a fallback, read when the metadata has no scope of its own. The
    // object test comes before the lookup because coverage may hold another kind of value.
    if (!jsonutil::member(entry.metadata, "scope")) {
        if (const json* coverage = jsonutil::member(entry.metadata, "coverage"); coverage && coverage->is_object())
            scope = lowerText(*coverage, "scope");
    }
    const QString role = lowerText(entry.metadata, "assetRole");

    if (id == "zyv.sqlite" || entry.type == ResourceType::sqliteDatabase)
        return ResourceFeature::bibleDatabase;
    if (id == "zyv_maps.sqlite" || id == "ancientworld.png" || id == "map_coordinates.json"
        || entry.type == ResourceType::mapTimelinePack || role.contains("historical_map") || packKind == "map_timeline")
        return ResourceFeature::maps;
    if (entry.type == ResourceType::courseMetadata || packKind == "course" || id.contains("course"))
        return ResourceFeature::learn;
    // Audio is split by scope or id: a pack "audio-bible-en" without a scope is Bible audio, and a
    // pack with neither sign counts as lexicon audio.
    if (entry.type == ResourceType::audioPack)
        return scope == "bible" || id.contains("audio-bible") ? ResourceFeature::bibleAudio : ResourceFeature::lexiconAudio;
    if (entry.type == ResourceType::gameAssetPack || packKind == "game" || id.contains("game"))
        return ResourceFeature::games;
    return ResourceFeature::other;
}

// Defined by exclusion, so a state added to the enum later counts as pending until this is
// changed.
bool isPending(ResourceUpdateState state) { return state != ResourceUpdateState::current; }

int ResourceFeatureGroup::installedCount() const
{
    return int(std::count_if(statuses.begin(), statuses.end(), [](const auto& s) { return s.local.has_value(); }));
}

int ResourceFeatureGroup::pendingCount() const
{
    return int(std::count_if(statuses.begin(), statuses.end(), [](const auto& s) { return isPending(s.state); }));
}

std::vector<ResourceManifestEntry> ResourceFeatureGroup::pendingEntries() const
{
    std::vector<ResourceManifestEntry> out;
    for (const auto& s : statuses) {
        if (isPending(s.state))
            out.push_back(s.remote);
    }
    return out;
}

// Goes through the statuses once per feature, which keeps the groups in table order and puts each
// status in one group. Features without resources yield no group.
std::vector<ResourceFeatureGroup> ResourceFeatureGroup::fromStatuses(const std::vector<ResourceUpdateStatus>& statuses)
{
    std::vector<ResourceFeatureGroup> groups;
    for (const auto& info : resourceFeatures()) {
        ResourceFeatureGroup group{info, {}};
        for (const auto& status : statuses) {
            if (featureFor(status.remote) == info.feature)
                group.statuses.push_back(status);
        }
        if (group.statuses.empty())
            continue;
        // Sorts by id, comparing case-sensitively; entries with equal ids keep their incoming
        // order.
        std::stable_sort(group.statuses.begin(), group.statuses.end(),
                         [](const auto& a, const auto& b) { return a.remote.id < b.remote.id; });
        groups.push_back(std::move(group));
    }
    return groups;
}

QString resourceTypeLabel(ResourceType type)
{
    // There is no default label, so a compiler can warn when a new type lacks a text. Values not
    // listed end at the final return.
    switch (type) {
    case ResourceType::sqliteDatabase: return QStringLiteral("SQLite database");
    case ResourceType::audioPack: return QStringLiteral("Audio pack");
    case ResourceType::gameAssetPack: return QStringLiteral("Game asset pack");
    case ResourceType::courseMetadata: return QStringLiteral("Course metadata");
    case ResourceType::mapTimelinePack: return QStringLiteral("Historical map pack");
    case ResourceType::lessonMetadata: return QStringLiteral("Lesson metadata");
    case ResourceType::appConfig: return QStringLiteral("App config");
    case ResourceType::globalLinkRegistry: return QStringLiteral("Global link registry");
    case ResourceType::forumData: return QStringLiteral("Forum data");
    case ResourceType::webAsset: return QStringLiteral("Web asset");
    case ResourceType::manifest: return QStringLiteral("Manifest");
    case ResourceType::unknown: break;
    }
    return QStringLiteral("Unknown resource");
}

// Steps are 1024, with one decimal above bytes: 1023 gives "1023 B", 1536 gives "1.5 KB" and
// 1048576 gives "1.0 MB". Larger sizes stay in MB, so 2 GiB reads "2048.0 MB".
QString fileSizeLabel(int64_t bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString updateTimeLabel(const UtcTime& time)
{
    return time.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Absent or empty values are left out with their separator: a kind "course" and language "en"
// without a category give "course / en".
QString packAttributesLabel(const json& metadata)
{
    QStringList parts;
    for (const char* key : {"packKind", "category", "language"}) {
        if (const json* value = jsonutil::member(metadata, key)) {
            const QString text = jsonutil::toQString(*value);
            if (!text.isEmpty())
                parts << text;
        }
    }
    return parts.join(QStringLiteral(" / "));
}

// An entry that isn't a map timeline pack is returned alone. A pack comes first in the list,
// followed by its direct dependencies in the order it names them; the dependencies of those aren't
// followed.
std::vector<ResourceManifestEntry> resourcesToDownload(const ResourceManifestEntry& entry,
                                                       const std::vector<ResourceManifestEntry>& all)
{
    if (entry.type != ResourceType::mapTimelinePack)
        return {entry};
    std::vector<ResourceManifestEntry> out{entry};
    QStringList missing;
    for (const QString& id : entry.mapTimelineDependencyResourceIds()) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.id == id; });
        if (found == all.end()) {
            // Missing ids are gathered and thrown together after the loop, so one message names
            // them all and no partial list is returned.
            missing << id;
            continue;
        }
        // Skips an id already in the list, whether it was named twice or is the pack itself.
        if (std::none_of(out.begin(), out.end(), [&](const auto& e) { return e.id == id; }))
            out.push_back(*found);
    }
    if (!missing.isEmpty())
        throw ResourceDownloadException(QStringLiteral("Map timeline pack ") + entry.id
                                        + QStringLiteral(" is missing manifest dependencies: ")
                                        + missing.join(QStringLiteral(", ")) + QStringLiteral("."));
    return out;
}

} // namespace zyv
