#pragma once

// Header only: manifest entries whose files the fake server serves, and the manifest that lists them.
#include "core/sync/resource_model.h"
#include "platform/crypto/crypto.h"
#include "support/fake_http_server.h"

#include <optional>
#include <vector>

namespace zyv::test {

// A resource served at /files/<id>; its bytes are a text of the id and version unless given.
inline ResourceManifestEntry servedResource(FakeHttpServer& server, const QString& id, const QString& version,
                                            ResourceType type, const UtcTime& updatedAt, json metadata = json::object(),
                                            std::optional<QByteArray> content = std::nullopt)
{
    const QByteArray bytes = content.value_or((id + version).toUtf8());
    server.serveFile(QStringLiteral("/files/") + id, bytes);
    ResourceManifestEntry e;
    e.id = id;
    e.type = type;
    e.version = version;
    e.checksumSha256 = crypto::sha256Hex(bytes);
    e.url = server.urlOf(QStringLiteral("/files/") + id);
    e.localPath = QStringLiteral("resources/") + id;
    e.sizeBytes = bytes.size();
    e.updatedAt = updatedAt;
    e.metadata = std::move(metadata);
    return e;
}

// Answers the API's manifest request with these entries.
inline void serveManifest(FakeHttpServer& server, const std::vector<ResourceManifestEntry>& entries)
{
    json list = json::array();
    for (const auto& e : entries)
        list.push_back(e.toJson());
    server.respond("GET", "/api/v1/resources/manifest", 200, jsonutil::compact(json{{"resources", list}}));
}

} // namespace zyv::test
