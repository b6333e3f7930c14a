#pragma once

#include "core/admin/admin_records.h"
#include "core/admin/admin_request.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>

namespace zyv {

class AdminDashboardException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

class AdminDashboardService {
public:
    virtual ~AdminDashboardService() = default;
    virtual QCoro::Task<AdminDashboardSummary> summary() = 0;
};

// The counts of the admin page; the record is read inside the request, so a malformed answer
// reads "Admin dashboard unavailable: " and the reader's words.
class RemoteAdminDashboardService final : public AdminDashboardService {
public:
    static constexpr std::chrono::milliseconds kTimeout{20000};

    explicit RemoteAdminDashboardService(ZYVApiConfig config, std::chrono::milliseconds timeout = kTimeout,
                                         CredentialStore* credentials = nullptr);

    QCoro::Task<AdminDashboardSummary> summary() override;

private:
    AdminLink m_link;
};

} // namespace zyv
