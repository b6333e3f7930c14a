/*
 * Checks that a server is configured, looks up the stored token and sends a single JSON request
 * with it, for the admin services to build their calls on.
 */
#include "core/admin/admin_request.h"

#include "core/auth/access_token_store.h"
#include "platform/http/network_errors.h"

#include <QUrl>

namespace zyv::adminhttp {

void requireServer(const ZYVApiConfig& config)
{
    if (!config.isConfigured())
        throw ServerNotConfiguredError();
}

QCoro::Task<std::optional<QString>> token(CredentialStore* credentials)
{
    std::optional<QString> stored;
    try {
        stored = co_await readAccessToken(credentials);
    } catch (const std::exception&) {
        // A credential store that cannot be read counts as signed out.
        co_return std::nullopt;
    }
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    co_return stored;
}

// The parameters are taken by value so that they live in the coroutine frame while the request is
// suspended.
QCoro::Task<ZYVHttpResponse> send(AdminLink link, QString token, AdminCall call)
{
    requireServer(link.config);
    const ZYVHttpHeaders headers{{QStringLiteral("accept"), QStringLiteral("application/json")},
                                 {QStringLiteral("authorization"), QStringLiteral("Bearer ") + token}};
    PackageZYVHttpClient client(link.config);
    try {
        ZYVHttpResponse response = co_await client.request(call.method, link.config.formEndpoint(call.path, call.query),
                                                           headers, std::move(call.body), link.timeout);
        client.close();
        co_return response;
    } catch (...) {
        // Closes on the failure path too, then passes the same exception on to the caller.
        client.close();
        throw;
    }
}

std::optional<QString> segment(const QString& id)
{
    // Percent-encoding leaves dots as they are, so these are refused by hand; a slash is encoded,
    // and "a/b" becomes "a%2Fb".
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace zyv::adminhttp
