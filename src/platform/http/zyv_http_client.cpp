#include "platform/http/zyv_http_client.h"

#include "platform/http/network_errors.h"
#include "platform/http/network_manager.h"

#include <QCoroNetworkReply>
#include <coroutine>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace zyv {

namespace {

bool hasHeader(const ZYVHttpHeaders& headers, const QString& name)
{
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Errors that come with a complete HTTP answer (Qt reports 4xx and 5xx as errors too).
bool isHttpLevelError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

bool isProtocolMisuse(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolInvalidOperationError;
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (reply)
            reply->deleteLater();
    }
};

// Resumes once: when the reply finishes, or when it is destroyed unfinished (its manager goes with
// the application object at exit and deletes its replies without `finished`). Awaiting the reply
// alone would then leave the whole chain suspended for good.
class ReplyEndAwaiter {
public:
    explicit ReplyEndAwaiter(QNetworkReply* reply) : m_reply(reply) {}
    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_awaiting = awaiting;
        m_onFinished = QObject::connect(m_reply, &QNetworkReply::finished, [this] { wake(); });
        m_onDestroyed = QObject::connect(m_reply, &QObject::destroyed, [this] { wake(); });
    }
    void await_resume() const noexcept {}

private:
    void wake()
    {
        // Disconnected first: the reply's later destruction must not resume the frame again.
        QObject::disconnect(m_onFinished);
        QObject::disconnect(m_onDestroyed);
        m_awaiting.resume();
    }

    QNetworkReply* m_reply;
    std::coroutine_handle<> m_awaiting;
    QMetaObject::Connection m_onFinished;
    QMetaObject::Connection m_onDestroyed;
};

} // namespace

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool carriesSecret(const json& body)
{
    if (!body.is_object())
        return false;
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString key = QString::fromStdString(it.key()).toLower();
        if (key.contains(QLatin1String("password")) || key.contains(QLatin1String("token")) ||
            key.contains(QLatin1String("secret")) || key == QLatin1String("code") || key.endsWith(QLatin1String("_code")))
            return true;
    }
    return false;
}

json ZYVHttpResponse::jsonObject() const
{
    json value = jsonutil::parse(body);
    if (!value.is_object())
        throw ZYVResponseFormatError("Expected a JSON object response.");
    return value;
}

QString ZYVHttpResponse::detail() const
{
    const auto value = jsonutil::tryParse(body.toUtf8());
    if (!value || !value->is_object())
        return QString();
    const auto it = value->find("detail");
    if (it == value->end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

PackageZYVHttpClient::PackageZYVHttpClient(ZYVApiConfig config) : m_config(std::move(config)) {}

PackageZYVHttpClient::~PackageZYVHttpClient() = default;

void PackageZYVHttpClient::close() { m_closed = true; }

QCoro::Task<ZYVHttpResponse> PackageZYVHttpClient::request(QString method, QUrl uri, ZYVHttpHeaders headers,
                                                           std::optional<json> jsonBody,
                                                           std::optional<std::chrono::milliseconds> timeout)
{
    if (m_closed)
        throw std::logic_error("the HTTP client was closed");
    // Without a server every API address is empty: fail before anything is sent.
    if (!m_config.isConfigured() && (uri.isEmpty() || uri.isRelative()))
        throw ServerNotConfiguredError();
    const QByteArray verb = method.toUpper().toUtf8();
    ZYVHttpHeaders sent = headers;
    QByteArray body;
    if (jsonBody) {
        if (!hasHeader(sent, QStringLiteral("content-type")))
            sent.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
        body = jsonutil::compact(*jsonBody);
    }
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || uri.isRelative() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ZYVHttpError("Unsupported request address: " + uri.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
    // A bearer token, a password or a code never travels in the clear, except to this machine.
    const bool secret = hasHeader(sent, QStringLiteral("authorization")) || (jsonBody && carriesSecret(*jsonBody));
    if (secret && scheme != QLatin1String("https") && !isLoopbackHost(uri.host()))
        throw ZYVHttpError("Refusing to send credentials over an unencrypted connection.");

    QNetworkRequest req(uri);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it)
        req.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

    QNetworkAccessManager& manager = http::threadNetworkManager();
    // A POST, PUT or PATCH without a body still carries an empty one (Content-Length: 0): servers
    // refuse a request that says nothing of its length.
    const bool carriesBody = jsonBody || verb == "POST" || verb == "PUT" || verb == "PATCH";
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        carriesBody ? manager.sendCustomRequest(req, verb, body) : manager.sendCustomRequest(req, verb));

    // Two separate bounds: until the head arrives, then until the body is complete.
    const auto limit = timeout.value_or(kDefaultTimeout);
    const bool undecoded = m_undecodedBody;
    bool timedOut = false;
    bool headSeen = false;
    QTimer headTimer;
    QTimer bodyTimer;
    headTimer.setSingleShot(true);
    bodyTimer.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    auto expire = [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    };
    QObject::connect(&headTimer, &QTimer::timeout, raw, expire);
    QObject::connect(&bodyTimer, &QTimer::timeout, raw, expire);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &headTimer, [&headSeen, &headTimer, &bodyTimer, limit] {
        if (headSeen)
            return;
        headSeen = true;
        headTimer.stop();
        bodyTimer.start(limit);
    });
    headTimer.start(limit);
    // A bounded answer is stopped at its declared length, or as soon as more than that arrived.
    bool tooLarge = false;
    if (const auto most = m_maxResponseBytes) {
        const auto stopPast = [&tooLarge, raw, most = *most](qint64 bytes) {
            if (bytes > most && !tooLarge) {
                tooLarge = true;
                raw->abort();
            }
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, stopPast] {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                stopPast(length.toLongLong());
        });
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [stopPast](qint64 received, qint64) { stopPast(received); });
    }

    const QPointer<QNetworkReply> alive(raw);
    co_await ReplyEndAwaiter(raw);
    headTimer.stop();
    bodyTimer.stop();
    if (!alive) {
        // Destroyed unfinished: it is not ours to delete any more; the chain unwinds as offline.
        (void)reply.release();
        throw ZYVNetworkException();
    }

    const auto error = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut)
        throw ZYVNetworkException();
    if (tooLarge)
        throw ZYVHttpError("The server's answer is too large.");
    // Qt reports a 400 answer as an invalid operation: with a status it is the server's answer.
    const bool answered = status.isValid() &&
                          (isHttpLevelError(error) || error == QNetworkReply::ProtocolInvalidOperationError);
    if (isProtocolMisuse(error) && !answered)
        throw ZYVHttpError(raw->errorString().toStdString());
    if (!answered) {
        // Refused, reset, unreachable, TLS failure, or a body cut off half-way.
        throw ZYVNetworkException();
    }
    const QByteArray bytes = raw->readAll();
    ZYVHttpResponse response;
    response.statusCode = status.toInt();
    if (undecoded && response.isSuccess()) {
        response.rawBody = bytes;
        co_return response;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    response.body = decoder(bytes);
    if (decoder.hasError())
        throw ZYVHttpError("The response body is not valid UTF-8.");
    co_return response;
}

QCoro::Task<ZYVHttpResponse> PackageZYVHttpClient::getJson(QString path, ZYVHttpHeaders headers,
                                                           std::optional<std::chrono::milliseconds> timeout)
{
    if (!headers.contains(QStringLiteral("accept")))
        headers.insert(QStringLiteral("accept"), QStringLiteral("application/json"));
    co_return co_await request(QStringLiteral("GET"), m_config.endpoint(path), std::move(headers), std::nullopt, timeout);
}

QCoro::Task<ZYVHttpResponse> PackageZYVHttpClient::postJson(QString path, json body, ZYVHttpHeaders headers,
                                                            std::optional<std::chrono::milliseconds> timeout)
{
    if (!headers.contains(QStringLiteral("accept")))
        headers.insert(QStringLiteral("accept"), QStringLiteral("application/json"));
    co_return co_await request(QStringLiteral("POST"), m_config.endpoint(path), std::move(headers), std::move(body),
                               timeout);
}

} // namespace zyv
