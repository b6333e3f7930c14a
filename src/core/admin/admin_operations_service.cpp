/*
 * Fetches the server's operations status and single operation runs as typed records. Both public
 * calls go through one coroutine that applies the server check, obtains a token, sends a GET and
 * returns the body text, turning failures on the way into AdminOperationsException. The body is
 * decoded only after that coroutine has returned, so decoding errors do not get its message
 * prefix.
 */
#include "core/admin/admin_operations_service.h"

#include "platform/http/zyv_http_client.h"

namespace zyv {

namespace {

// The "detail" of an error body in its text form, else the whole body (which may be empty).
QString operationsErrorDetail(const QString& body)
{
    // A body that is not JSON gives no value here, so its raw text is reported and the HTTP
    // failure is not masked by a parse error.
    const auto decoded = jsonutil::tryParse(body.toUtf8());
    if (decoded && decoded->is_object()) {
        const json& detail = jsonutil::memberOrNull(*decoded, "detail");
        if (!detail.is_null())
            return detail.is_string() ? jsonutil::toQString(detail) : QString::fromUtf8(jsonutil::compact(detail));
    }
    return body;
}

json operationsObject(const QString& body)
{
    json value = jsonutil::parse(body);
    if (!value.is_object())
        throw ZYVResponseFormatError("Expected a JSON object response.");
    return value;
}

} // namespace

RemoteAdminOperationsService::RemoteAdminOperationsService(ZYVApiConfig config, std::chrono::milliseconds timeout,
                                                           CredentialStore* credentials)
    : m_link{std::move(config), timeout, credentials}
{
}

// The path is taken by value so that the coroutine frame owns it across the suspension points.
QCoro::Task<QString> RemoteAdminOperationsService::authorizedJsonRequest(QString path)
{
    try {
        adminhttp::requireServer(m_link.config);
        const auto token = co_await adminhttp::token(m_link.credentials);
        if (!token)
            throw AdminOperationsException(QStringLiteral("Sign in as an admin first."));
        const ZYVHttpResponse response =
            co_await adminhttp::send(m_link, *token, AdminCall{QStringLiteral("GET"), std::move(path)});
        if (!response.isSuccess())
            throw AdminOperationsException(QStringLiteral("Admin operations unavailable: HTTP %1 ").arg(response.statusCode) +
                                           operationsErrorDetail(response.body));
        co_return response.body;
    } catch (const AdminOperationsException&) {
        // Rethrown unchanged, so a message composed above does not get the "unavailable" prefix a
        // second time.
        throw;
    } catch (const std::exception& error) {
        throw AdminOperationsException(QStringLiteral("Admin operations unavailable: ") + errorText(error));
    }
}

QCoro::Task<AdminOperationsStatus> RemoteAdminOperationsService::status()
{
    const QString body = co_await authorizedJsonRequest(QStringLiteral("/admin/operations/status"));
    co_return AdminOperationsStatus::fromJson(operationsObject(body));
}

QCoro::Task<AdminOperationRunResult> RemoteAdminOperationsService::operationRun(QString runId)
{
    // An id that gives no path segment fails before a token is asked for or a request is sent.
    const auto segment = adminhttp::segment(runId);
    if (!segment)
        throw AdminOperationsException(QStringLiteral("Admin operations unavailable: invalid id."));
    const QString body = co_await authorizedJsonRequest(QStringLiteral("/admin/operations/runs/") + *segment);
    co_return AdminOperationRunResult::fromJson(operationsObject(body));
}

} // namespace zyv
