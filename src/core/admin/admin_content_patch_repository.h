#pragma once

#include "core/admin/admin_content_patch.h"
#include "core/admin/admin_request.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace zyv {

class AdminContentPatchException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Content patches on the server: created, validated and previewed there, and the audit of what
// administrators did with them. Nothing is kept on the device.
class AdminContentPatchRepository {
public:
    virtual ~AdminContentPatchRepository() = default;
    virtual QCoro::Task<AdminContentPatch> createPatch(AdminContentPatch patch) = 0;
    virtual QCoro::Task<AdminPatchPreview> previewPatch(QString patchId) = 0;
    virtual QCoro::Task<AdminPatchValidationResult> validatePatch(QString patchId) = 0;
    // `domain` none lists every domain; `limit` is clamped to 1..200; a blank query is left out.
    virtual QCoro::Task<std::vector<AdminAuditRecord>> listAuditRecords(std::optional<AdminContentDomain> domain,
                                                                        int limit, QString query) = 0;
};

// Failures read as AdminContentPatchException, except an answer of the wrong shape or a record
// with a wrongly typed value: those fail with their own type error.
class RemoteAdminContentPatchRepository final : public AdminContentPatchRepository {
public:
    static constexpr std::chrono::milliseconds kTimeout{30000};
    static constexpr int kMaxAuditLimit = 200;

    explicit RemoteAdminContentPatchRepository(ZYVApiConfig config, std::chrono::milliseconds timeout = kTimeout,
                                               CredentialStore* credentials = nullptr);

    QCoro::Task<AdminContentPatch> createPatch(AdminContentPatch patch) override;
    QCoro::Task<AdminPatchPreview> previewPatch(QString patchId) override;
    QCoro::Task<AdminPatchValidationResult> validatePatch(QString patchId) override;
    QCoro::Task<std::vector<AdminAuditRecord>> listAuditRecords(std::optional<AdminContentDomain> domain, int limit,
                                                                QString query) override;

private:
    // The decoded answer, any JSON value.
    QCoro::Task<json> request(AdminCall call);
    QCoro::Task<json> requestMap(QString path, std::optional<json> body);
    QString patchPath(const QString& patchId, const char* tail) const;

    AdminLink m_link;
};

} // namespace zyv
