#pragma once

#include "platform/http/zyv_api_config.h"
#include "platform/http/zyv_http_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

namespace zyv {

class CredentialStore;

// The request every admin service sends: what differs between them is only how a failure reads.
struct AdminLink {
    ZYVApiConfig config;
    std::chrono::milliseconds timeout;
    CredentialStore* credentials = nullptr;
};

struct AdminCall {
    AdminCall(QString method, QString path, std::optional<json> body = std::nullopt)
        : method(std::move(method)), path(std::move(path)), body(std::move(body))
    {
    }
    QString method;
    QString path;
    std::optional<json> body;
    QList<QPair<QString, QString>> query;
};

namespace adminhttp {

// ServerNotConfiguredError when the build names no server: checked before the token is read.
void requireServer(const ZYVApiConfig& config);

// The stored access token, or none when there is none, it is empty, or the store cannot be read.
QCoro::Task<std::optional<QString>> token(CredentialStore* credentials);

// One client for one request with exactly "accept" and "authorization"; the client is closed
// whatever happens. Throws ServerNotConfiguredError before anything when no server is set.
QCoro::Task<ZYVHttpResponse> send(AdminLink link, QString token, AdminCall call);

// An id as one percent-encoded path segment, or none for "", "." and "..", which would name
// another resource once the address is normalised.
std::optional<QString> segment(const QString& id);

} // namespace adminhttp
} // namespace zyv
