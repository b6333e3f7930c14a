/*
 * Fetches the manifest with a client made for this one call and turns connection, status and parse
 * failures into exceptions with a text for the learner.
 */
#include "core/sync/manifest_service.h"

#include "platform/http/network_errors.h"
#include "platform/http/zyv_http_client.h"

namespace zyv {

QCoro::Task<ResourceManifest> RemoteDuvManifestService::fetchManifest()
{
    PackageZYVHttpClient client(m_config);
    ZYVHttpResponse response;
    try {
        response = co_await client.getJson(QStringLiteral("/resources/manifest"), {}, m_timeout);
    } catch (const ZYVNetworkException&) {
        // Closed on this path too, since the throw skips the close below.
        client.close();
        throw RemoteDuvManifestException(QStringLiteral("No Internet Access."));
    }
    client.close();
    if (!response.isSuccess())
        throw RemoteDuvManifestException(QStringLiteral("Manifest request failed with status %1").arg(response.statusCode));
    json body;
    try {
        body = response.jsonObject();
    } catch (const json::parse_error&) {
        // The parser's own text (offsets, token names) means nothing to the learner.
        throw RemoteDuvManifestException(QStringLiteral("The server's answer is not valid JSON."));
    }
    // Outside the try, so a well-formed body with unexpected content keeps its own error.
    co_return ResourceManifest::fromJson(body);
}

} // namespace zyv
