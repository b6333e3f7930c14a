/*
 * Carries out account administration by calls to the server's /admin/accounts paths. Each
 * operation builds an AdminCall, passes it to request and turns the JSON answer into its result
 * type; deletion ignores the answer. Input checks come first, so a bad password, username or id
 * fails before anything is sent. request is the common route for the token, the sending and the
 * translation of errors.
 */
#include "core/admin/admin_account_service.h"

#include "core/auth/remote_account_service.h"

namespace zyv {

namespace {

const QString kAccountGet = QStringLiteral("GET");
const QString kAccountPost = QStringLiteral("POST");

// Used when the server gives no readable reason; a status of 503 reads "Account request failed
// with status 503."
QString accountFailureFallback(int status)
{
    return QStringLiteral("Account request failed with status %1.").arg(status);
}

// The server's "detail" when it is a text that is not blank, else the fallback.
QString accountErrorMessage(const ZYVHttpResponse& response)
{
    const QString detail = response.detail().trimmed();
    return detail.isEmpty() ? accountFailureFallback(response.statusCode) : detail;
}

// Builds the path for one account, so a segment of 42 with the tail "/password" gives
// "/admin/accounts/42/password". An id that yields no segment throws here, while the call is still
// being put together.
QString accountPath(const QString& userId, const char* tail = "")
{
    const auto segment = adminhttp::segment(userId);
    if (!segment)
        throw AdminAccountException(QStringLiteral("Account request failed: invalid id."));
    return QStringLiteral("/admin/accounts/") + *segment + QString::fromLatin1(tail);
}

// Counts the characters left after trimming, so five letters padded with blanks are refused.
void requireAdminPassword(const QString& password)
{
    if (password.trimmed().size() < 6)
        throw AdminAccountException(QStringLiteral("Password must be at least 6 characters."));
}

} // namespace

RemoteAdminAccountService::RemoteAdminAccountService(ZYVApiConfig config, std::chrono::milliseconds timeout,
                                                     CredentialStore* credentials)
    : m_link{std::move(config), timeout, credentials}
{
}

// Runs one call in a fixed order: server check, token, send, status, body. Failures derived from
// std::exception leave as AdminAccountException, so callers have one type to handle for the
// transport. Decoding the answer into a result type happens in the callers, after this conversion.
QCoro::Task<json> RemoteAdminAccountService::request(AdminCall call, bool readBody)
{
    try {
        adminhttp::requireServer(m_link.config);
        const auto token = co_await adminhttp::token(m_link.credentials);
        if (!token)
            throw AdminAccountException(QStringLiteral("Sign in as an admin first."));
        const ZYVHttpResponse response = co_await adminhttp::send(m_link, *token, std::move(call));
        if (!response.isSuccess())
            throw AdminAccountException(accountErrorMessage(response));
        // A deletion the server confirmed stands whatever its body holds (often an empty 204).
        if (!readBody)
            co_return json::object();
        co_return response.jsonObject();
    } catch (const AdminAccountException&) {
        // Passed on unchanged, so that messages such as the sign-in one don't get the general
        // prefix added below.
        throw;
    } catch (const std::exception& error) {
        throw AdminAccountException(QStringLiteral("Account request failed: ") + errorText(error));
    }
}

QCoro::Task<AdminAccountListResult> RemoteAdminAccountService::accounts(int limit, QString query)
{
    AdminCall call{kAccountGet, QStringLiteral("/admin/accounts")};
    // A blank search leaves "q" out altogether, which is different from sending it empty. The
    // limit goes out as given, without a range check here.
    if (const QString q = query.trimmed(); !q.isEmpty())
        call.query.append({QStringLiteral("q"), q});
    call.query.append({QStringLiteral("limit"), QString::number(limit)});
    const json answer = co_await request(std::move(call));
    co_return AdminAccountListResult::fromJson(answer);
}

QCoro::Task<UserAccessProfile> RemoteAdminAccountService::createAccount(AdminAccountCreateDraft draft)
{
    // The trimmed name is the one that is both checked and sent, so blanks around it don't cause a
    // refusal.
    const QString username = draft.username.trimmed();
    if (!validUsername(username))
        throw AdminAccountException(
            QStringLiteral("Username must start with a letter and contain 3-32 letters, numbers, or underscores."));
    requireAdminPassword(draft.password);
    const QString displayName = draft.displayName.trimmed();
    json body = json::object();
    body["username"] = username.toStdString();
    // Trimmed in the same way as in requireAdminPassword, so the text sent is the one whose length
    // was measured.
    body["password"] = draft.password.trimmed().toStdString();
    // A blank display name falls back to the username: "ada" with a display name of two spaces is
    // sent as "ada" in both fields.
    body["displayName"] = (displayName.isEmpty() ? username : displayName).toStdString();
    body["subscriptionStatus"] = remoteName(draft.status).toStdString();
    const json answer = co_await request(AdminCall{kAccountPost, QStringLiteral("/admin/accounts"), std::move(body)});
    co_return profileFromJson(answer);
}

QCoro::Task<AdminAccountSummary> RemoteAdminAccountService::updateAccount(AdminAccountUpdateDraft draft)
{
    json body = json::object();
    // Without a username, or with a blank one, the key is missing from the request. The fields
    // below are written on each call, even when empty, so the draft must carry the values to keep
    // as well as the changed ones.
    if (draft.username && !draft.username->trimmed().isEmpty())
        body["username"] = draft.username->toStdString();
    body["displayName"] = draft.displayName.toStdString();
    body["email"] = draft.email.toStdString();
    body["phone"] = draft.phone.toStdString();
    body["isAdmin"] = draft.isAdmin;
    body["subscriptionStatus"] = remoteName(draft.status).toStdString();
    const json answer =
        co_await request(AdminCall{QStringLiteral("PATCH"), accountPath(draft.userId), std::move(body)});
    co_return AdminAccountSummary::fromJson(answer);
}

QCoro::Task<> RemoteAdminAccountService::deleteAccount(QString userId)
{
    // The false skips parsing the body, so an empty answer to a successful deletion is no error.
    co_await request(AdminCall{QStringLiteral("DELETE"), accountPath(userId)}, false);
}

QCoro::Task<AdminAccountSummary> RemoteAdminAccountService::resetPassword(QString newPassword, QString userId)
{
    // Checked before the request is built, so a password that is too short never leaves the
    // client.
    requireAdminPassword(newPassword);
    json body = json::object();
    body["password"] = newPassword.toStdString();   // as given: the dialog trims before the call
    const json answer = co_await request(AdminCall{kAccountPost, accountPath(userId, "/password"), std::move(body)});
    co_return AdminAccountSummary::fromJson(answer);
}

QCoro::Task<AdminUserSupportDetail> RemoteAdminAccountService::supportDetail(QString userId)
{
    const json answer = co_await request(AdminCall{kAccountGet, accountPath(userId, "/support")});
    co_return AdminUserSupportDetail::fromJson(answer);
}

// The preview is a GET on its own path, while applyUserDataRepair sends a POST to another; neither
// call hands anything to the other.
QCoro::Task<AdminUserDataRepairPreview> RemoteAdminAccountService::previewUserDataRepair(QString userId)
{
    const json answer =
        co_await request(AdminCall{kAccountGet, accountPath(userId, "/support/user-data-repair-preview")});
    co_return AdminUserDataRepairPreview::fromJson(answer);
}

// Sends only the account id in the path and no body, so the request carries no choice of what to
// repair.
QCoro::Task<AdminUserDataRepairApplyResponse> RemoteAdminAccountService::applyUserDataRepair(QString userId)
{
    const json answer = co_await request(AdminCall{kAccountPost, accountPath(userId, "/support/user-data-repair")});
    co_return AdminUserDataRepairApplyResponse::fromJson(answer);
}

// The id is taken by value, as in the other calls, so the coroutine owns its copy while it waits
// for the server.
QCoro::Task<AdminUserDataExport> RemoteAdminAccountService::exportUserData(QString userId)
{
    const json answer = co_await request(AdminCall{kAccountGet, accountPath(userId, "/support/user-data-export")});
    co_return AdminUserDataExport::fromJson(answer);
}

} // namespace zyv
