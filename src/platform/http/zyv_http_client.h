#pragma once

#include "platform/http/zyv_api_config.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace zyv {

using ZYVHttpHeaders = QMap<QString, QString>;

// A whole answer, whatever its status: callers decide what a 4xx or 5xx means.
struct ZYVHttpResponse {
    int statusCode = 0;
    QString body;
    // A successful answer's bytes as they came, undecoded and unchecked, when the client was told
    // to leave them so (`body` is then empty).
    QByteArray rawBody;

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    // The body as a JSON object; throws json::parse_error, or ZYVResponseFormatError when the JSON
    // is not an object.
    json jsonObject() const;
    // The server's "detail" text of an error body, or empty when there is none.
    QString detail() const;
};

// A body that is JSON but not the shape asked for.
class ZYVResponseFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the request itself that is not a missing connection (an address that is not
// absolute, an unsupported scheme, credentials over plain HTTP, a body that is not UTF-8).
class ZYVHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZYVHttpClient {
public:
    virtual ~ZYVHttpClient() = default;
    virtual QCoro::Task<ZYVHttpResponse> request(QString method, QUrl uri, ZYVHttpHeaders headers,
                                                 std::optional<json> jsonBody = std::nullopt,
                                                 std::optional<std::chrono::milliseconds> timeout = std::nullopt) = 0;
    virtual void close() = 0;
};

// The HTTP client of every remote service: one request (or one short exchange) per client, JSON
// bodies, two time-outs (the response head, then the body, each bounded by `timeout`), and every
// failure to reach the server turned into ZYVNetworkException. It adds no authentication of its
// own, and refuses to send an authorization header over plain HTTP except to this machine.
class PackageZYVHttpClient final : public ZYVHttpClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{8000};

    explicit PackageZYVHttpClient(ZYVApiConfig config = ZYVApiConfig::fromEnvironment());
    ~PackageZYVHttpClient() override;

    QCoro::Task<ZYVHttpResponse> request(QString method, QUrl uri, ZYVHttpHeaders headers,
                                         std::optional<json> jsonBody = std::nullopt,
                                         std::optional<std::chrono::milliseconds> timeout = std::nullopt) override;
    void close() override;

    // Shorthands over the configuration's endpoints, with "accept": "application/json".
    QCoro::Task<ZYVHttpResponse> getJson(QString path, ZYVHttpHeaders headers = {},
                                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<ZYVHttpResponse> postJson(QString path, json body, ZYVHttpHeaders headers = {},
                                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    const ZYVApiConfig& config() const { return m_config; }
    // Answers longer than this are stopped as they arrive and fail with ZYVHttpError (none: any).
    void setMaxResponseBytes(std::optional<qint64> bytes) { m_maxResponseBytes = bytes; }
    // A successful answer is left in `rawBody` for the caller to decode and check: a body of tens
    // of megabytes takes the UI thread tens of milliseconds to decode.
    void setUndecodedBody(bool undecoded) { m_undecodedBody = undecoded; }

private:
    ZYVApiConfig m_config;
    bool m_closed = false;
    std::optional<qint64> m_maxResponseBytes;
    bool m_undecodedBody = false;
};

// Whether the address names this machine ("localhost", 127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);
// Whether a request body holds a password, a token or a one-time code (by its top-level keys).
bool carriesSecret(const json& body);

} // namespace zyv
