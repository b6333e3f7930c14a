#pragma once

#include "platform/http/zyv_api_config.h"
#include "core/sync/sync_contracts.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace zyv {

// A user-data exchange the server refused or answered without a document.
class UserDataSyncException : public SyncException {
public:
    using SyncException::SyncException;
};

// The server's answer: the merged backup document.
struct UserDataSyncResponse {
    json document;
};

// The one request of the user-data sync: the device's backup document goes up, the server's merged
// document comes back. A fresh client per request, closed in every case; nothing is retried.
class HttpUserDataSyncTransport {
public:
    static constexpr const char* kPath = "/sync/user-data";

    HttpUserDataSyncTransport(ZYVApiConfig config, std::chrono::milliseconds timeout);

    QCoro::Task<UserDataSyncResponse> merge(json document, QString accessToken) const;

private:
    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
};

} // namespace zyv
