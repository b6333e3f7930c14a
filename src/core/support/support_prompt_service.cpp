/*
 * Sends one JSON request to an invitation endpoint with the account's bearer token and hands back
 * the answer's JSON object. The token is read anew for each call, and without one the call ends
 * before a client is created.
 */
#include "core/support/support_prompt_service.h"

#include "core/auth/access_token_store.h"
#include "platform/http/zyv_http_client.h"

#include <chrono>

namespace zyv {

SupportPromptService::SupportPromptService(ZYVApiConfig config, CredentialStore* credentials)
    : m_config(std::move(config)), m_credentials(credentials)
{
}

QCoro::Task<json> SupportPromptService::request(QString endpoint, json body, QString method)
{
    const std::optional<QString> token = co_await readAccessToken(m_credentials);
    if (!token || token->isEmpty())
        throw SupportPromptException(QStringLiteral("Sign in first"));
    m_config.requireConfigured();
    PackageZYVHttpClient client(m_config);
    const ZYVHttpHeaders headers{{QStringLiteral("accept"), QStringLiteral("application/json")},
                                 {QStringLiteral("content-type"), QStringLiteral("application/json")},
                                 {QStringLiteral("authorization"), QStringLiteral("Bearer ") + *token}};
    // Declared outside the try so that it outlives the block. The client is closed on both paths
    // before the status is looked at, and an error from the request goes on to the caller
    // unchanged.
    ZYVHttpResponse response;
    try {
        response = co_await client.request(method, m_config.endpoint(QStringLiteral("/support-prompts/") + endpoint),
                                           headers, std::move(body), std::chrono::milliseconds(kTimeoutMs));
    } catch (...) {
        client.close();
        throw;
    }
    client.close();
    if (!response.isSuccess())
        throw SupportPromptException(QStringLiteral("Invitation service unavailable"));
    co_return response.jsonObject();
}

} // namespace zyv
