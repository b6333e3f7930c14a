#pragma once

#include "platform/http/zyv_api_config.h"

namespace zyv {

// The server side of scoring evidence. This build sends nothing to it: the transport only holds
// the API configuration, so that a later protocol has its place.
class HttpScoringTransport {
public:
    explicit HttpScoringTransport(ZYVApiConfig config) : m_config(std::move(config)) {}

    const ZYVApiConfig& config() const { return m_config; }

private:
    ZYVApiConfig m_config;
};

} // namespace zyv
