#pragma once

#include "core/admin/admin_records.h"
#include "core/admin/admin_request.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QString>

namespace zyv {

class AdminOperationsException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

class AdminOperationsService {
public:
    virtual ~AdminOperationsService() = default;
    virtual QCoro::Task<AdminOperationsStatus> status() = 0;
    virtual QCoro::Task<AdminOperationRunResult> operationRun(QString runId) = 0;
};

// The server's operations status. The request gives the body text; decoding it happens after the
// request, so an answer that is not an object fails with the decoder's own error.
class RemoteAdminOperationsService final : public AdminOperationsService {
public:
    static constexpr std::chrono::milliseconds kTimeout{8000};

    explicit RemoteAdminOperationsService(ZYVApiConfig config, std::chrono::milliseconds timeout = kTimeout,
                                          CredentialStore* credentials = nullptr);

    QCoro::Task<AdminOperationsStatus> status() override;
    QCoro::Task<AdminOperationRunResult> operationRun(QString runId) override;

private:
    QCoro::Task<QString> authorizedJsonRequest(QString path);

    AdminLink m_link;
};

} // namespace zyv
