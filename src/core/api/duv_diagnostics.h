#pragma once

#include "platform/http/zyv_api_config.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <vector>

namespace zyv {

// The answer of one probe.
struct DuvEndpointStatus {
    QString label;
    QUrl uri;
    bool reachable = false;
    std::optional<int> statusCode;   // none when no answer arrived
    QString detail;
};

struct DuvDiagnosticsReport {
    ZYVApiConfig config;
    UtcTime checkedAt;
    DuvEndpointStatus health;
    DuvEndpointStatus serverTime;
    DuvEndpointStatus resourceManifest;

    std::vector<DuvEndpointStatus> endpoints() const { return {health, serverTime, resourceManifest}; }
    bool allReachable() const { return health.reachable && serverTime.reachable && resourceManifest.reachable; }
};

// An inert configuration record that the service graph carries; nothing reads its flags.
struct DuvRelianceConfig {
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    bool flag4 = false;
    // The one constant instance.
    static DuvRelianceConfig* constant();
};

class DuvDiagnosticsService {
public:
    virtual ~DuvDiagnosticsService() = default;
    // Never fails: every failure becomes an unreachable status with a short text.
    virtual QCoro::Task<DuvDiagnosticsReport> check() = 0;
};

// Probes the health, server-time and manifest endpoints one after another.
class RemoteDuvDiagnosticsService final : public DuvDiagnosticsService {
public:
    explicit RemoteDuvDiagnosticsService(ZYVApiConfig config,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(8000));
    QCoro::Task<DuvDiagnosticsReport> check() override;

private:
    ZYVApiConfig m_config;
    std::chrono::milliseconds m_timeout;
};

} // namespace zyv
