/*
 * Declares the interface for administering user accounts and the remote implementation of it that
 * talks to the server. A caller fills a draft or passes a user id, awaits the returned task and
 * gets a typed record back. In the remote class a private request helper turns an AdminCall into
 * the JSON answer, using the link that the object holds.
 */
#pragma once

#include "core/access/user_access_profile.h"
#include "core/admin/admin_records.h"
#include "core/admin/admin_request.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zyv {

// Inherits the UserFacingError constructors, so it adds only a distinct type to catch.
class AdminAccountException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Carries the initial password, which the update draft lacks; resetPassword takes a new one for an
// existing account.
struct AdminAccountCreateDraft {
    QString username;
    QString password;
    QString displayName;
    AdminCreatedAccountStatus status = AdminCreatedAccountStatus::free;
};

// Only username can be absent. The other fields hold a value even when untouched: isAdmin then
// reads false and status reads free, not "unchanged".
struct AdminAccountUpdateDraft {
    QString userId;
    std::optional<QString> username;   // none: the administrator left the field blank
    QString displayName;
    QString email;
    QString phone;
    bool isAdmin = false;
    AdminCreatedAccountStatus status = AdminCreatedAccountStatus::free;
};

class AdminAccountService {
public:
    virtual ~AdminAccountService() = default;
    // Parameters are passed by value so that a coroutine keeps its own copies while suspended; a
    // reference to a caller's temporary could dangle.
    virtual QCoro::Task<AdminAccountListResult> accounts(int limit, QString query) = 0;
    virtual QCoro::Task<UserAccessProfile> createAccount(AdminAccountCreateDraft draft) = 0;
    virtual QCoro::Task<AdminAccountSummary> updateAccount(AdminAccountUpdateDraft draft) = 0;
    virtual QCoro::Task<> deleteAccount(QString userId) = 0;
    // The password comes before the user id. Both are QString, so swapped arguments still compile.
    virtual QCoro::Task<AdminAccountSummary> resetPassword(QString newPassword, QString userId) = 0;
    virtual QCoro::Task<AdminUserSupportDetail> supportDetail(QString userId) = 0;
    virtual QCoro::Task<AdminUserDataRepairPreview> previewUserDataRepair(QString userId) = 0;
    virtual QCoro::Task<AdminUserDataRepairApplyResponse> applyUserDataRepair(QString userId) = 0;
    virtual QCoro::Task<AdminUserDataExport> exportUserData(QString userId) = 0;
};

// The server's account administration. Every call reads the token itself and sends one request
// through a client of its own; the answer is read after the request, so a reader's RecordError
// reaches the caller as it stands.
class RemoteAdminAccountService final : public AdminAccountService {
public:
    static constexpr std::chrono::milliseconds kTimeout{8000};

    explicit RemoteAdminAccountService(ZYVApiConfig config, std::chrono::milliseconds timeout = kTimeout,
                                       CredentialStore* credentials = nullptr);

    QCoro::Task<AdminAccountListResult> accounts(int limit, QString query) override;
    QCoro::Task<UserAccessProfile> createAccount(AdminAccountCreateDraft draft) override;
    QCoro::Task<AdminAccountSummary> updateAccount(AdminAccountUpdateDraft draft) override;
    QCoro::Task<> deleteAccount(QString userId) override;
    QCoro::Task<AdminAccountSummary> resetPassword(QString newPassword, QString userId) override;
    QCoro::Task<AdminUserSupportDetail> supportDetail(QString userId) override;
    QCoro::Task<AdminUserDataRepairPreview> previewUserDataRepair(QString userId) override;
    QCoro::Task<AdminUserDataRepairApplyResponse> applyUserDataRepair(QString userId) override;
    QCoro::Task<AdminUserDataExport> exportUserData(QString userId) override;

private:
    // The answer object; with `readBody` false any 2xx answer is enough.
    QCoro::Task<json> request(AdminCall call, bool readBody = true);

    AdminLink m_link;
};

} // namespace zyv
