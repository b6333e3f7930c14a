/*
 * Reads resource manifests, writes entries back as JSON, and judges whether the installed app can
 * use an entry and which of two entries is newer. Manifest parsing lays the generation time under
 * each item before parsing it as an entry. Parsing is lenient where a field has a fallback, but a
 * bad time throws, and one bad entry fails the whole manifest. The compatibility test is strict
 * the other way: a requirement it cannot read counts as unmet.
 */
#include "core/sync/resource_model.h"

#include <QRegularExpression>
#include <QSet>

namespace zyv {

namespace {

struct WireName {
    ResourceType type;
    const char* canonical;
    const char* older;   // an earlier name the server used, or null
};

// Both names are read but only the canonical one is written: "game_asset_pack" comes back out as
// "game_pack". A new ResourceType needs a row here, or it is written as "unknown".
constexpr WireName kWireNames[] = {
    {ResourceType::sqliteDatabase, "sqlite_database", nullptr},
    {ResourceType::audioPack, "audio_pack", nullptr},
    {ResourceType::gameAssetPack, "game_pack", "game_asset_pack"},
    {ResourceType::courseMetadata, "course_pack", "course_metadata"},
    {ResourceType::mapTimelinePack, "map_timeline_pack", "historical_map_pack"},
    {ResourceType::lessonMetadata, "lesson_metadata", nullptr},
    {ResourceType::appConfig, "app_config", nullptr},
    {ResourceType::globalLinkRegistry, "global_link_registry", nullptr},
    {ResourceType::forumData, "forum_data", nullptr},
    {ResourceType::webAsset, "web_asset", nullptr},
    {ResourceType::manifest, "manifest", nullptr},
    {ResourceType::unknown, "unknown", nullptr},
};

// The first of the keys whose value is present and not null.
const json* firstPresent(const json& object, std::initializer_list<const char*> keys)
{
    // A null does not hide a later key, but an empty string does: {"resource_id": null, "id": "x"}
    // gives "x", while an empty "resource_id" is returned as it is.
    for (const char* key : keys) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

QString textOf(const json* value, const QString& fallback = {})
{
    return value ? jsonutil::toQString(*value) : fallback;
}

std::optional<int64_t> decimal(const QString& text)
{
    // The whole text must be one number within 64 bits; "", "12a" and "1.5" give no value rather
    // than 0.
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<int64_t> metadataInteger(const json& metadata, const char* key)
{
    const auto it = metadata.find(key);
    if (it == metadata.end() || it->is_null())
        return std::nullopt;
    return decimal(jsonutil::toQString(*it));
}

struct VersionNumbers {
    int64_t major = 0, minor = 0, patch = 0;
    // The default comparison goes through the fields in declaration order, so major must stay
    // before minor and patch. Being numbers, 1.10.0 ranks above 1.9.5.
    auto operator<=>(const VersionNumbers&) const = default;
};

std::optional<VersionNumbers> numbersOf(const QRegularExpressionMatch& match)
{
    if (!match.hasMatch())
        return std::nullopt;
    const auto a = decimal(match.captured(1)), b = decimal(match.captured(2)), c = decimal(match.captured(3));
    if (!a || !b || !c)
        return std::nullopt;
    return VersionNumbers{*a, *b, *c};
}

// Three dot-separated numbers, optionally "+" and a build number, and nothing else.
std::optional<VersionNumbers> wellFormedVersion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)(\\+[0-9]+)?$"));
    return numbersOf(pattern.match(text));
}

// Versions and dated revisions ("2024.01.15.1") both begin with three numbers.
std::optional<VersionNumbers> leadingNumbers(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    return numbersOf(pattern.match(text));
}

bool meetsRequiredVersion(const QString& required, const VersionNumbers& installed, int64_t buildNumber)
{
    const auto wanted = wellFormedVersion(required);
    if (!wanted)
        return false;
    const QStringList parts = required.split(QLatin1Char('+'));
    // The build number is a floor of its own beside the version. With "1.2.0+45" required, version
    // 1.2.0 fails at build 44 and passes at build 45.
    if (parts.size() == 2) {
        const auto build = decimal(parts[1]);
        if (!build || buildNumber < *build)
            return false;
    }
    return !(installed < *wanted);
}

void addIds(const json& value, QStringList& out)
{
    // Takes a list, skipping items that are not text, or one comma-separated string: "a, b,,c"
    // gives a, b and c. Repeats stay in for the caller to remove.
    if (value.is_array()) {
        for (const auto& item : value) {
            if (!item.is_string())
                continue;
            const QString id = jsonutil::toQString(item).trimmed();
            if (!id.isEmpty())
                out << id;
        }
    } else if (value.is_string()) {
        for (const QString& part : jsonutil::toQString(value).split(QLatin1Char(','))) {
            const QString id = part.trimmed();
            if (!id.isEmpty())
                out << id;
        }
    }
}

} // namespace

ResourceType fromWireName(const std::optional<QString>& name)
{
    if (!name)
        return ResourceType::unknown;
    for (const auto& w : kWireNames) {
        if (*name == QLatin1String(w.canonical) || (w.older && *name == QLatin1String(w.older)))
            return w.type;
    }
    return ResourceType::unknown;
}

QString wireName(ResourceType type)
{
    for (const auto& w : kWireNames) {
        if (w.type == type)
            return QLatin1String(w.canonical);
    }
    return QStringLiteral("unknown");
}

ResourceManifestEntry ResourceManifestEntry::fromJson(const json& object)
{
    ResourceManifestEntry e;
    // Where two keys are listed, the first wins if both are set. toJson uses names from these same
    // lists, so its output can be read back here.
    e.id = textOf(firstPresent(object, {"resource_id", "id"}));
    const json* type = firstPresent(object, {"resource_type", "type"});
    e.type = type ? fromWireName(jsonutil::toQString(*type)) : ResourceType::unknown;
    e.version = textOf(firstPresent(object, {"version"}));
    e.checksumSha256 = textOf(firstPresent(object, {"checksum", "checksumSha256"}));
    e.url = textOf(firstPresent(object, {"download_url", "url"}));
    e.minAppVersion = textOf(firstPresent(object, {"required_app_version", "minAppVersion"}), QStringLiteral("0.1.0"));
    // Anything but a boolean goes through text, where only "true", in any letter case, counts as
    // required.
    if (const json* required = firstPresent(object, {"is_required", "required"}))
        e.required = required->is_boolean() ? required->get<bool>()
                                            : jsonutil::toQString(*required).toLower() == QLatin1String("true");
    if (const json* size = firstPresent(object, {"file_size", "sizeBytes"})) {
        // Text such as "2048" is accepted; unreadable text becomes 0, which the download service
        // takes as an unknown size.
        if (size->is_number_integer())
            e.sizeBytes = size->get<int64_t>();
        else
            e.sizeBytes = decimal(jsonutil::toQString(*size)).value_or(0);
    }
    e.localPath = textOf(firstPresent(object, {"local_path"}), e.url);
    const QString updated = textOf(firstPresent(object, {"updated_at", "generatedAt"}));
    const auto time = UtcTime::parse(updated);
    // compareResourceUpdates falls back on this time, so an entry without a readable one is
    // refused.
    if (updated.isEmpty() || !time)
        throw ResourceManifestFormatError("Invalid resource update time: \"" + updated.toStdString() + "\"");
    e.updatedAt = *time;
    if (const json* metadata = firstPresent(object, {"metadata"}); metadata && metadata->is_object())
        e.metadata = *metadata;
    return e;
}

json ResourceManifestEntry::toJson() const
{
    json out = json::object();
    out["id"] = id.toStdString();
    out["type"] = wireName(type).toStdString();
    out["version"] = version.toStdString();
    out["checksumSha256"] = checksumSha256.toStdString();
    out["url"] = url.toStdString();
    out["minAppVersion"] = minAppVersion.toStdString();
    out["required"] = required;
    out["sizeBytes"] = sizeBytes;
    out["local_path"] = localPath.toStdString();
    out["updated_at"] = updatedAt.toIso().toStdString();
    out["metadata"] = metadata.is_object() ? metadata : json::object();
    return out;
}

QStringList ResourceManifestEntry::mapTimelineDependencyResourceIds() const
{
    if (type != ResourceType::mapTimelinePack)
        return {};
    QStringList found;
    for (const char* key : {"assetIds", "asset_ids", "svgResourceIds", "svg_resource_ids", "metadataResourceIds",
                            "metadata_resource_ids"}) {
        if (const auto it = metadata.find(key); it != metadata.end())
            addIds(*it, found);
    }
    // Drops the pack's own id and repeats, keeping first-seen order. For the pack "m", assetIds
    // ["a", "m"] and svg_resource_ids "b,a" give a, b.
    QStringList out;
    QSet<QString> seen;
    for (const QString& dep : found) {
        if (dep == id || seen.contains(dep))
            continue;
        seen.insert(dep);
        out << dep;
    }
    return out;
}

ResourceManifest ResourceManifest::fromJson(const json& object)
{
    ResourceManifest manifest;
    QString generated;
    // A manifest without a time takes the present one, but a time that is there and not text is an
    // error.
    if (const json* value = firstPresent(object, {"generated_at", "generatedAt"})) {
        if (!value->is_string())
            throw ResourceManifestFormatError("The manifest's generation time is not text.");
        generated = jsonutil::toQString(*value);
    } else {
        generated = UtcTime::now().toIso();
    }
    const auto time = UtcTime::parse(generated);
    if (!time)
        throw ResourceManifestFormatError("Invalid manifest generation time: \"" + generated.toStdString() + "\"");
    manifest.generatedAt = *time;

    const auto resources = object.find("resources");
    if (resources == object.end())
        return manifest;
    // A missing list gives an empty manifest above; "resources": null is present but no list, and
    // throws.
    if (!resources->is_array())
        throw ResourceManifestFormatError("The manifest's resources are not a list.");
    for (const auto& item : *resources) {
        if (!item.is_object())
            throw ResourceManifestFormatError("A manifest resource is not an object.");
        // An entry without a time of its own takes the manifest's.
        json entry = json::object();
        // Written first so that the item's own keys can overwrite it, and updated_at is preferred
        // to it by the entry parser. An item with a null generatedAt and no updated_at loses this
        // time and is refused.
        entry["generatedAt"] = generated.toStdString();
        for (auto it = item.begin(); it != item.end(); ++it)
            entry[it.key()] = it.value();
        manifest.resources.push_back(ResourceManifestEntry::fromJson(entry));
    }
    return manifest;
}

QString InstalledAppVersion::packageVersion() { return QStringLiteral(ZYV_VERSION); }
QString InstalledAppVersion::packageBuildNumber() { return QStringLiteral(ZYV_BUILD_NUMBER); }

InstalledAppVersion InstalledAppVersion::current()
{
    // A build number that is not numeric counts as 0 and so fails a positive minimum build.
    return {packageVersion(), decimal(packageBuildNumber()).value_or(0)};
}

bool resourceIsDatabase(const ResourceManifestEntry& entry)
{
    // Either the id's ending or the type is enough, and a yes also makes the download service run
    // its SQLite checks.
    const QString id = entry.id.toLower();
    return id.endsWith(QLatin1String(".sqlite")) || id.endsWith(QLatin1String(".db")) ||
           wireName(entry.type) == QLatin1String("sqlite_database");
}

bool resourceIsCompatible(const ResourceManifestEntry& entry, const InstalledAppVersion& installed)
{
    const auto numbers = wellFormedVersion(installed.version);
    if (!numbers)
        return false;
    const json& metadata = entry.metadata;
    if (const json* it = firstPresent(metadata, {"minAppBuild", "minimumAppBuild"})) {
        const auto minBuild = decimal(jsonutil::toQString(*it));
        if (!minBuild || installed.buildNumber < *minBuild)
            return false;
    }
    if (resourceIsDatabase(entry)) {
        if (const auto it = metadata.find("schemaVersion"); it != metadata.end()) {
            // Applies to databases only. A missing schemaVersion passes, but null or the text "1"
            // does not, since a number equal to 1 is required.
            if (!it->is_number() || *it != 1)
                return false;
        }
    }
    if (!meetsRequiredVersion(entry.minAppVersion, *numbers, installed.buildNumber))
        return false;
    // A second requirement besides the entry's own minAppVersion; both have to be met.
    if (const auto it = metadata.find("minAppVersion"); it != metadata.end() && !it->is_null()) {
        if (!meetsRequiredVersion(jsonutil::toQString(*it), *numbers, installed.buildNumber))
            return false;
    }
    return true;
}

int compareResourceUpdates(const ResourceManifestEntry& a, const ResourceManifestEntry& b)
{
    const auto ra = metadataInteger(a.metadata, "resourceRevision");
    const auto rb = metadataInteger(b.metadata, "resourceRevision");
    // A rule decides only when both entries have the value and the values differ. Revisions 3 and
    // 5 give -1 whatever the versions say; "2024.01.15.1" and "2024.01.15.2" tie on their first
    // three numbers, so the update time decides.
    if (ra && rb && *ra != *rb)
        return *ra < *rb ? -1 : 1;
    const auto va = leadingNumbers(a.version);
    const auto vb = leadingNumbers(b.version);
    if (va && vb && *va != *vb)
        return *va < *vb ? -1 : 1;
    if (a.updatedAt == b.updatedAt)
        return 0;
    return a.updatedAt < b.updatedAt ? -1 : 1;
}

} // namespace zyv
