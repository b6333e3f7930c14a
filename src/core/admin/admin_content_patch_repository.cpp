/*
 * Sends content patch calls to the server and decodes the answers into records. Each public method
 * builds a path and goes through request, directly for the audit list or by way of requestMap for
 * the POST calls that expect an object. Inside request the order is server check, token, send,
 * status, parse. Records are decoded after request has returned, outside its error wrapping.
 */
#include "core/admin/admin_content_patch_repository.h"

#include "core/admin/admin_records.h"

#include <algorithm>

namespace zyv {

namespace {

const QString kPatchesPath = QStringLiteral("/admin/content-patches");

// The server's "detail" when it is a text that is not blank (trimmed), or the first entry of a
// validation list; else the fallback.
QString patchErrorMessage(const QString& body, const QString& fallback)
{
    const auto decoded = jsonutil::tryParse(body.toUtf8());
    if (!decoded || !decoded->is_object())
        return fallback;
    const json& detail = jsonutil::memberOrNull(*decoded, "detail");
    if (detail.is_string()) {
        const QString text = jsonutil::toQString(detail).trimmed();
        return text.isEmpty() ? fallback : text;
    }
    if (detail.is_array() && !detail.empty())
        return adminread::textForm(detail.front());
    return fallback;
}

} // namespace

RemoteAdminContentPatchRepository::RemoteAdminContentPatchRepository(ZYVApiConfig config,
                                                                     std::chrono::milliseconds timeout,
                                                                     CredentialStore* credentials)
    : m_link{std::move(config), timeout, credentials}
{
}

QCoro::Task<json> RemoteAdminContentPatchRepository::request(AdminCall call)
{
    try {
        adminhttp::requireServer(m_link.config);
        const auto token = co_await adminhttp::token(m_link.credentials);
        if (!token)
            throw AdminContentPatchException(QStringLiteral("Sign in as an admin first."));
        const ZYVHttpResponse response = co_await adminhttp::send(m_link, *token, std::move(call));
        if (!response.isSuccess())
            throw AdminContentPatchException(patchErrorMessage(
                response.body,
                QStringLiteral("Admin content patch request failed with status %1.").arg(response.statusCode)));
        co_return jsonutil::parse(response.body);   // an empty body is no answer either
    } catch (const AdminContentPatchException&) {
        // Rethrown unchanged so that the sign-in and status messages do not pick up the prefix
        // which the next handler adds. This handler must stay first.
        throw;
    } catch (const std::exception& error) {
        throw AdminContentPatchException(QStringLiteral("Admin content patch request failed: ") + errorText(error));
    }
}

QCoro::Task<json> RemoteAdminContentPatchRepository::requestMap(QString path, std::optional<json> body)
{
    // A call without a body passes none, as preview and validate do. The shape check sits outside
    // the try block in request, so the format error keeps its own type.
    json answer = co_await request(AdminCall{QStringLiteral("POST"), std::move(path), std::move(body)});
    if (!answer.is_object())
        throw ZYVResponseFormatError("Expected a JSON object response.");
    co_return answer;
}

// Joins the base path, the id as one path segment and the tail: segment "abc" with "/preview"
// gives "/admin/content-patches/abc/preview". An id that segment refuses throws here, before a
// request is made.
QString RemoteAdminContentPatchRepository::patchPath(const QString& patchId, const char* tail) const
{
    const auto segment = adminhttp::segment(patchId);
    if (!segment)
        throw AdminContentPatchException(QStringLiteral("Admin content patch request failed: invalid patch id."));
    return kPatchesPath + QLatin1Char('/') + *segment + QString::fromLatin1(tail);
}

QCoro::Task<AdminContentPatch> RemoteAdminContentPatchRepository::createPatch(AdminContentPatch patch)
{
    const json answer = co_await requestMap(kPatchesPath, patch.toJson());
    co_return AdminContentPatch::fromJson(answer);
}

QCoro::Task<AdminPatchPreview> RemoteAdminContentPatchRepository::previewPatch(QString patchId)
{
    const json answer = co_await requestMap(patchPath(patchId, "/preview"), std::nullopt);
    co_return AdminPatchPreview::fromJson(answer);
}

QCoro::Task<AdminPatchValidationResult> RemoteAdminContentPatchRepository::validatePatch(QString patchId)
{
    const json answer = co_await requestMap(patchPath(patchId, "/validate"), std::nullopt);
    co_return AdminPatchValidationResult::fromJson(answer);
}

QCoro::Task<std::vector<AdminAuditRecord>> RemoteAdminContentPatchRepository::listAuditRecords(
    std::optional<AdminContentDomain> domain, int limit, QString query)
{
    AdminCall call{QStringLiteral("GET"), kPatchesPath + QStringLiteral("/audit")};
    if (domain)
        call.query.append({QStringLiteral("domain"), toWireId(*domain)});
    if (const QString q = query.trimmed(); !q.isEmpty())
        call.query.append({QStringLiteral("q"), q});
    // The limit is sent even when the caller's value is out of range: 0 becomes 1 and 500 becomes
    // 200.
    call.query.append({QStringLiteral("limit"), QString::number(std::clamp(limit, 1, kMaxAuditLimit))});
    const json answer = co_await request(std::move(call));
    if (!answer.is_array())
        throw ZYVResponseFormatError("Expected a JSON list response.");
    std::vector<AdminAuditRecord> out;
    // Elements that are not objects are skipped, but an object whose fields fail to read ends the
    // whole listing with that error.
    for (const json& element : answer)
        if (element.is_object())
            out.push_back(AdminAuditRecord::fromJson(element));
    co_return out;
}

} // namespace zyv
