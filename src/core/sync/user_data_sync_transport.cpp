/*
 * Posts the backup document wrapped as {"document": ...} and checks the answer before handing its
 * document back. Failures found here become a UserDataSyncException whose kind tells callers what
 * went wrong.
 */
#include "core/sync/user_data_sync_transport.h"

#include "core/sync/progress_sync.h"

namespace zyv {

namespace {

QCoro::Task<UserDataSyncResponse> mergeRequest(ZYVApiConfig config, std::chrono::milliseconds timeout, json document,
                                               QString token)
{
    json body = json::object();
    body["document"] = std::move(document);
    const ZYVHttpResponse response = co_await progresssync::send(
        config, timeout, QStringLiteral("POST"), QString::fromLatin1(HttpUserDataSyncTransport::kPath), token,
        std::move(body));
    // A 401 gives kind auth and a 500 gives kind server, both with the status code attached.
    if (!response.isSuccess())
        throw UserDataSyncException(QStringLiteral("User data sync failed with status %1.").arg(response.statusCode),
                                    response.statusCode == 401 ? SyncErrorKind::auth : SyncErrorKind::server,
                                    response.statusCode);
    const json answer = progresssync::answerObject(response);
    const auto document_ = answer.find("document");
    // A success status with "document" missing, null or an array counts as a validation failure,
    // which carries no status code.
    if (document_ == answer.end() || !document_->is_object())
        throw UserDataSyncException(QStringLiteral("User data sync response did not include a document."),
                                    SyncErrorKind::validation);
    if (answer.contains("accepted"))
        progresssync::requiredInteger(answer, "accepted");   // not used, but must be a count
    co_return UserDataSyncResponse{*document_};
}

} // namespace

HttpUserDataSyncTransport::HttpUserDataSyncTransport(ZYVApiConfig config, std::chrono::milliseconds timeout)
    : m_config(std::move(config)), m_timeout(timeout)
{
}

// Config and timeout are copied into the request's coroutine, so the returned task does not depend
// on this transport staying alive.
QCoro::Task<UserDataSyncResponse> HttpUserDataSyncTransport::merge(json document, QString accessToken) const
{
    return mergeRequest(m_config, m_timeout, std::move(document), std::move(accessToken));
}

} // namespace zyv
