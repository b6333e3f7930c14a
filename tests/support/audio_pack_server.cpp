/*
 * Puts packs on the fake server and describes them in a resource manifest. Adding a pack serves
 * its ZIP at once but only collects its manifest entry, so a test adds its packs first and then
 * publishes.
 */
#include "support/audio_pack_server.h"

#include "platform/crypto/crypto.h"

namespace zyv::test {

void AudioPackServer::addPack(const QString& id, const QString& scope, const QString& language,
                              const QList<PackFile>& files, const json& metadata, const QString& type)
{
    const QByteArray zip = audioPackZip(scope, language, files);
    http.serveFile(QStringLiteral("/files/") + id, zip);
    m_resources.push_back({{"id", id.toStdString()},
                           {"type", type.toStdString()},
                           {"version", "1"},
                           {"checksumSha256", crypto::sha256Hex(zip).toStdString()},
                           {"url", http.urlOf(QStringLiteral("/files/") + id).toStdString()},
                           {"sizeBytes", zip.size()},
                           {"updated_at", "2026-01-01T00:00:00.000Z"},
                           {"metadata", metadata}});
}

void AudioPackServer::publish()
{
    // The answer is fixed text made from the list as it stands now; a pack added later needs
    // another call to be listed.
    const json manifest = {{"generatedAt", "2026-01-01T00:00:00.000Z"}, {"resources", m_resources}};
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/resources/manifest"), 200,
                 QByteArray::fromStdString(manifest.dump()));
}

void AudioPackServer::failManifest(int status)
{
    http.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/resources/manifest"), status, "{\"detail\":\"down\"}");
}

} // namespace zyv::test
