#pragma once

#include "platform/json/json.h"
#include "support/audio_pack_fixtures.h"
#include "support/fake_http_server.h"

#include <QString>

namespace zyv::test {

// A fake server whose resource manifest lists audio packs, each served as a ZIP at "/files/<id>".
class AudioPackServer {
public:
    FakeHttpServer http;

    // Lists the pack (type "audio_pack" unless told) with its metadata and serves its ZIP.
    void addPack(const QString& id, const QString& scope, const QString& language, const QList<PackFile>& files,
                 const json& metadata, const QString& type = QStringLiteral("audio_pack"));
    // Answers the manifest with the packs added so far.
    void publish();
    void failManifest(int status = 500);
    int manifestRequests() const { return http.requestsTo(QStringLiteral("/api/v1/resources/manifest")); }
    int downloads(const QString& id) const { return http.requestsTo(QStringLiteral("/files/") + id); }

private:
    json m_resources = json::array();
};

} // namespace zyv::test
