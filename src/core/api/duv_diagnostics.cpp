/*
 * Asks three server endpoints one after another and turns each outcome, failures included, into a
 * short status. check() awaits probe() once per endpoint and passes it a reading rule; probe()
 * sends one GET, and the rule reduces a successful JSON answer to a line of text. The probes share
 * no state, so a failed one does not stop the next, but their waiting times add up.
 */
#include "core/api/duv_diagnostics.h"

#include "platform/http/network_errors.h"
#include "platform/http/zyv_http_client.h"

#include <functional>

namespace zyv {

namespace {

using ReadingRule = QString (*)(const json& object);

// A missing key and an explicit null both give "null"; a string loses its quotes, and other values
// keep their JSON form, so 5 gives "5".
QString valueText(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return QStringLiteral("null");
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

QString readHealth(const json& object)
{
    const QString status = valueText(object, "status");
    if (status == QLatin1String("ok"))
        return status;
    // Changes only the text: probe() still marks an endpoint that answers this way as reachable.
    return QStringLiteral("Unexpected health status: ") + status;
}

QString readServerTime(const json& object)
{
    const auto it = object.find("utc");
    if (it != object.end() && !it->is_null()) {
        const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                             : QString::fromStdString(it->dump());
        // An empty string counts as missing, just like null or an absent key.
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("Missing utc value");
}

QString readManifest(const json& object)
{
    const auto it = object.find("resources");
    // A missing or non-array "resources" is counted as 0, not treated as a failure.
    const size_t n = (it != object.end() && it->is_array()) ? it->size() : 0;
    return QString::number(n) + QStringLiteral(" resources");
}

QCoro::Task<DuvEndpointStatus> probe(QString label, QUrl uri, ReadingRule rule, std::chrono::milliseconds timeout,
                                     ZYVApiConfig config)
{
    DuvEndpointStatus status;
    status.label = label;
    status.uri = uri;
    PackageZYVHttpClient client(config);
    try {
        const auto response = co_await client.request(QStringLiteral("GET"), uri,
                                                      {{QStringLiteral("accept"), QStringLiteral("application/json")}},
                                                      std::nullopt, timeout);
        status.statusCode = response.statusCode;
        if (response.isSuccess()) {
            // Runs before the endpoint is marked reachable. If reading the body throws, the
            // handler below also clears the status code stored above, so the result looks as if no
            // answer had come.
            status.detail = rule(response.jsonObject());
            status.reachable = true;
        } else {
            // A refusal keeps its status code and leaves reachable false: 503 gives "HTTP 503".
            status.detail = QStringLiteral("HTTP ") + QString::number(response.statusCode);
        }
    } catch (...) {
        status.reachable = false;
        status.statusCode.reset();
        status.detail = networkErrorMessage(std::current_exception());
    }
    // Reached on success and failure alike, because the handler above catches everything and does
    // not rethrow.
    client.close();
    co_return status;
}

} // namespace

DuvRelianceConfig* DuvRelianceConfig::constant()
{
    static DuvRelianceConfig instance;
    return &instance;
}

RemoteDuvDiagnosticsService::RemoteDuvDiagnosticsService(ZYVApiConfig config, std::chrono::milliseconds timeout)
    : m_config(std::move(config)), m_timeout(timeout)
{
}

QCoro::Task<DuvDiagnosticsReport> RemoteDuvDiagnosticsService::check()
{
    // Copies: the service may go away while the probes run.
    const ZYVApiConfig config = m_config;
    const auto timeout = m_timeout;
    const UtcTime checkedAt = UtcTime::now();
    auto health = co_await probe(QStringLiteral("Health"), config.healthUri(), &readHealth, timeout, config);
    auto serverTime = co_await probe(QStringLiteral("Server time"), config.serverTimeUri(), &readServerTime, timeout, config);
    auto manifest = co_await probe(QStringLiteral("Resource manifest"), config.manifestUri(), &readManifest, timeout, config);
    co_return DuvDiagnosticsReport{config, checkedAt, std::move(health), std::move(serverTime), std::move(manifest)};
}

} // namespace zyv
