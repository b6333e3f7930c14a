/*
 * Converts a staged update to its stored JSON object and back. Id, version and checksum have no
 * fields of their own beside "remote"; the reader fills the local version from the manifest entry.
 * Values in `local` that differ from `remote` therefore do not survive a round trip.
 */
#include "core/sync/pending_resource_update.h"

namespace zyv {

namespace {

// An absent key and a JSON null both give none, while a number or a list throws. An empty text is
// still a value, so an empty "error" reads back as an error that is present.
std::optional<QString> stagedText(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ResourceManifestFormatError(std::string("A staged resource's \"") + key + "\" is not text.");
    return jsonutil::toQString(*it);
}

} // namespace

json PendingResourceUpdate::toJson() const
{
    json out = json::object();
    out["remote"] = remote.toJson();
    out["path"] = local.localPath.toStdString();
    out["downloadedAt"] = local.updatedAt.toIso().toStdString();
    // None is written as an explicit null, so the key is always there; stagedText turns it back
    // into none.
    out["error"] = error ? json(error->toStdString()) : json(nullptr);
    out["verificationPath"] = local.verificationPath ? json(local.verificationPath->toStdString()) : json(nullptr);
    return out;
}

PendingResourceUpdate PendingResourceUpdate::fromJson(const json& object)
{
    if (!object.is_object())
        throw ResourceManifestFormatError("A staged resource is not an object.");
    const auto remote = object.find("remote");
    if (remote == object.end() || !remote->is_object())
        throw ResourceManifestFormatError("A staged resource has no manifest entry.");
    const auto path = object.find("path");
    if (path == object.end() || !path->is_string())
        throw ResourceManifestFormatError("A staged resource has no path.");
    const auto downloaded = object.find("downloadedAt");
    // A missing key, a value that is not text and a text that does not parse all end as none, and
    // so share the one error below.
    const auto time = downloaded != object.end() && downloaded->is_string()
                          ? UtcTime::parse(jsonutil::toQString(*downloaded))
                          : std::nullopt;
    if (!time)
        throw ResourceManifestFormatError("A staged resource has no download time.");

    PendingResourceUpdate update;
    update.remote = ResourceManifestEntry::fromJson(*remote);
    // The values are positional and must follow the field order of LocalResourceVersion.
    update.local = LocalResourceVersion{update.remote.id,
                                        update.remote.version,
                                        update.remote.checksumSha256,
                                        jsonutil::toQString(*path),
                                        *time,
                                        stagedText(object, "verificationPath")};
    update.error = stagedText(object, "error");
    return update;
}

} // namespace zyv
