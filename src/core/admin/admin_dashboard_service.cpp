/*
 * Fetches the admin dashboard summary with one GET, after checking the server and reading the
 * token, and reports failures as AdminDashboardException.
 */
#include "core/admin/admin_dashboard_service.h"

namespace zyv {

RemoteAdminDashboardService::RemoteAdminDashboardService(ZYVApiConfig config, std::chrono::milliseconds timeout,
                                                         CredentialStore* credentials)
    : m_link{std::move(config), timeout, credentials}
{
}

QCoro::Task<AdminDashboardSummary> RemoteAdminDashboardService::summary()
{
    try {
        adminhttp::requireServer(m_link.config);
        const auto token = co_await adminhttp::token(m_link.credentials);
        if (!token)
            throw AdminDashboardException(QStringLiteral("Sign in as an admin first."));
        const ZYVHttpResponse response =
            co_await adminhttp::send(m_link, *token, AdminCall{QStringLiteral("GET"), QStringLiteral("/admin/dashboard")});
        if (!response.isSuccess())
            throw AdminDashboardException(QStringLiteral("Admin dashboard unavailable: HTTP %1").arg(response.statusCode));
        // Decoding happens inside the try block, so a std::exception raised while reading the
        // answer is wrapped too, unlike record decoding in the patch repository.
        co_return AdminDashboardSummary::fromJson(response.jsonObject());
    } catch (const AdminDashboardException&) {
        // Keeps the sign-in and HTTP status messages from being prefixed a second time below.
        throw;
    } catch (const std::exception& error) {
        throw AdminDashboardException(QStringLiteral("Admin dashboard unavailable: ") + errorText(error));
    }
}

} // namespace zyv
