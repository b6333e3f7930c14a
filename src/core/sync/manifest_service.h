#pragma once

#include "platform/http/zyv_api_config.h"
#include "core/sync/resource_model.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>

#include <chrono>

namespace zyv {

// The resource manifest could not be had from the server; the text form is the message alone.
class RemoteDuvManifestException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Where the resource manifest comes from.
class ManifestService {
public:
    virtual ~ManifestService() = default;
    virtual QCoro::Task<ResourceManifest> fetchManifest() = 0;
};

// Reads the manifest from the server's "/resources/manifest".
class RemoteDuvManifestService final : public ManifestService {
public:
    RemoteDuvManifestService(ZYVApiConfig config, std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : m_config(std::move(config)), m_timeout(timeout) {}

    // No connection or a time-out: "No Internet Access."; another status than 2xx: "Manifest request
    // failed with status <n>"; a body that is not JSON: "The server's answer is not valid JSON."; a
    // body that is JSON but does not read fails with its own error.
    QCoro::Task<ResourceManifest> fetchManifest() override;

private:
    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
};

} // namespace zyv
