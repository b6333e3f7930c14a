/*
 * Exchanges review data with the server and turns its JSON into suggestions. Listing and reviewing
 * both go through one request method, which checks the configuration, reads the token and sends
 * the call. None as a result means there was no usable token, so nothing was sent; other failures
 * are thrown. Records are read strictly, so a single malformed one fails the whole list, and the
 * caller can then fall back to another source.
 */
#include "core/admin/remote_admin_suggestion_service.h"

#include "platform/records/record_error.h"

namespace zyv {

namespace {

constexpr const char* kAdminSuggestionRecord = "AdminSuggestion";

// Marked noreturn so that the readers below can go on to use the value after a failed check
// without a return of their own.
[[noreturn]] void adminSuggestionFail(const char* key, const char* problem)
{
    throw RecordError(QString::fromLatin1(kAdminSuggestionRecord), QString::fromLatin1(key),
                      QString::fromLatin1(problem));
}

// A missing key reads as null and fails like any other non-text value, but an empty text is
// accepted.
QString adminSuggestionRequiredText(const json& object, const char* key)
{
    const json& v = jsonutil::memberOrNull(object, key);
    if (!v.is_string())
        adminSuggestionFail(key, "is not a text");
    return jsonutil::toQString(v);
}

// Null or missing gives none, and an empty text is kept as a value. Another type is an error and
// is not silently dropped.
std::optional<QString> adminSuggestionOptText(const json& object, const char* key)
{
    const json& v = jsonutil::memberOrNull(object, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        adminSuggestionFail(key, "is not a text");
    return jsonutil::toQString(v);
}

// Fails in two ways, each with its own message: the value is not a text, or it is a text that does
// not parse as a time.
UtcTime adminSuggestionRequiredTime(const json& object, const char* key)
{
    const auto time = UtcTime::parse(adminSuggestionRequiredText(object, key));
    if (!time)
        adminSuggestionFail(key, "is not a date");
    return *time;
}

// A non-empty text must be a date; anything else is none.
std::optional<UtcTime> adminSuggestionOptTime(const json& object, const char* key)
{
    const json& v = jsonutil::memberOrNull(object, key);
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
        return std::nullopt;
    const auto time = UtcTime::parse(jsonutil::toQString(v));
    if (!time)
        adminSuggestionFail(key, "is not a date");
    return time;
}

} // namespace

UserSuggestion adminSuggestionFromJson(const json& object)
{
    UserSuggestion s;
    const QString remoteId = adminSuggestionRequiredText(object, "id");
    const auto clientId = adminSuggestionOptText(object, "clientSuggestionId");
    // Prefers the id the device gave the suggestion, so a server copy saved locally keeps that id.
    // With "id" 77 and "clientSuggestionId" a1, the id is a1 and the remote id 77; if the client
    // id is missing or empty, both are 77.
    s.id = clientId && !clientId->isEmpty() ? *clientId : remoteId;
    s.remoteId = remoteId;
    s.type = suggestionTypeFromId(adminSuggestionRequiredText(object, "type"));
    const QString status = adminSuggestionRequiredText(object, "status");
    s.status = suggestionStatusFromId(status);
    s.targetAppLink = adminSuggestionRequiredText(object, "targetAppLink");
    s.sourceAppLink = adminSuggestionOptText(object, "sourceAppLink");
    s.proposedAppLink = adminSuggestionOptText(object, "proposedAppLink");
    s.payloadJson = adminSuggestionOptText(object, "payloadJson");
    s.userNote = adminSuggestionOptText(object, "userNote");
    s.reviewerId = adminSuggestionOptText(object, "reviewerId");
    s.reviewNote = adminSuggestionOptText(object, "reviewNote");
    s.createdAt = adminSuggestionRequiredTime(object, "createdAt");
    s.updatedAt = adminSuggestionRequiredTime(object, "updatedAt");
    s.submittedAt = adminSuggestionOptTime(object, "submittedAt");
    s.reviewedAt = adminSuggestionOptTime(object, "reviewedAt");
    // Keeps the status text exactly as the server sent it, not the parsed value written back.
    s.syncState = status;
    return s;
}

RemoteAdminSuggestionService::RemoteAdminSuggestionService(ZYVApiConfig config, std::chrono::milliseconds timeout,
                                                           CredentialStore* credentials)
    : m_link{std::move(config), timeout, credentials}
{
}

QCoro::Task<std::optional<json>> RemoteAdminSuggestionService::request(AdminCall call)
{
    // The send checks this as well, but only after the token is read. Without the check here, a
    // build with no server and no token would look signed out instead of unconfigured.
    adminhttp::requireServer(m_link.config);
    const auto token = co_await adminhttp::token(m_link.credentials);
    if (!token)
        co_return std::nullopt;
    const ZYVHttpResponse response = co_await adminhttp::send(m_link, *token, std::move(call));
    // A token the server rejects ends here as an exception, so it is not mistaken for being signed
    // out, which returns none.
    if (!response.isSuccess())
        throw RemoteAdminSuggestionException(
            QStringLiteral("Admin suggestion request failed with status %1.").arg(response.statusCode));
    co_return response.jsonObject();
}

QCoro::Task<std::optional<std::vector<UserSuggestion>>> RemoteAdminSuggestionService::suggestions(
    std::optional<SuggestionStatus> status, std::optional<SuggestionType> type)
{
    // Filters are sent only when given; leaving both out asks for the queue without restriction.
    AdminCall call{QStringLiteral("GET"), QStringLiteral("/admin/suggestions")};
    if (status)
        call.query.append({QStringLiteral("status"), toWireId(*status)});
    if (type)
        call.query.append({QStringLiteral("type"), toWireId(*type)});
    const auto answer = co_await request(std::move(call));
    if (!answer)
        co_return std::nullopt;
    std::vector<UserSuggestion> out;
    const json& list = jsonutil::memberOrNull(*answer, "suggestions");
    // A missing or null list is an empty queue. That differs from returning none, which makes the
    // repository show the device's copy.
    if (list.is_null())
        co_return out;
    if (!list.is_array())
        adminSuggestionFail("suggestions", "is not a list");
    for (const json& element : list) {
        if (!element.is_object())
            adminSuggestionFail("suggestions", "holds a value that is not an object");
        out.push_back(adminSuggestionFromJson(element));
    }
    co_return out;
}

QCoro::Task<std::optional<UserSuggestion>> RemoteAdminSuggestionService::review(UserSuggestion suggestion,
                                                                                 QString reviewNote,
                                                                                 SuggestionStatus status)
{
    // Uses the server's id when there is one. An id that cannot form a path segment is refused
    // before a token is read or anything is sent.
    const auto segment = adminhttp::segment(suggestion.remoteId.value_or(suggestion.id));
    if (!segment)
        throw RemoteAdminSuggestionException(QStringLiteral("Admin suggestion request failed: invalid id."));
    QString path = QStringLiteral("/admin/suggestions/") + *segment;
    QString method = QStringLiteral("POST");
    // Three decisions have a path of their own and use POST; any other status is a PATCH on the
    // suggestion itself. For id 77, denied becomes POST /admin/suggestions/77/deny, and
    // approvedWithEdits becomes PATCH /admin/suggestions/77.
    switch (status) {
    case SuggestionStatus::approved: path += QStringLiteral("/approve"); break;
    case SuggestionStatus::denied: path += QStringLiteral("/deny"); break;
    case SuggestionStatus::archived: path += QStringLiteral("/archive"); break;
    default: method = QStringLiteral("PATCH"); break;
    }
    json body = json::object();
    // The status is in the body for both methods, even where the path already names the decision.
    // The note is added only when it is not blank.
    body["status"] = toWireId(status).toStdString();
    if (const QString note = reviewNote.trimmed(); !note.isEmpty())
        body["reviewNote"] = note.toStdString();
    const auto answer = co_await request(AdminCall{method, path, std::move(body)});
    if (!answer)
        co_return std::nullopt;
    // The answer is the reviewed suggestion at the top level, not wrapped under a key as the list
    // is, and it is read by the same strict rules.
    co_return adminSuggestionFromJson(*answer);
}

} // namespace zyv
