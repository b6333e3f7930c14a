/*
 * Turns suggestions into JSON requests and the server's answers back into suggestions. The public
 * methods copy the configuration and time limit into free coroutines, and both of these go through
 * one request helper that sends, checks the status and reads the answer as an object. A submit
 * decodes a single answer and lets a bad one fail the call, whereas the listing decodes entry by
 * entry and counts what it had to drop. The static converters hold no state and fix the key names
 * for both directions.
 */
#include "core/sync/http_suggestion_transport.h"

#include "core/sync/progress_sync.h"
#include "platform/log/log_categories.h"

#include <QDebug>

namespace zyv {

namespace {

// Everything comes in by value because a coroutine keeps such parameters in its own frame; a
// reference could dangle once the caller has gone on past the first suspension.
QCoro::Task<json> request(ZYVApiConfig config, std::chrono::milliseconds timeout, QString method, QString path,
                          QString token, std::optional<json> body)
{
    const ZYVHttpResponse response =
        co_await progresssync::send(config, timeout, method, path, token, std::move(body));
    // Tested before the body is read, so an error answer whose body is no JSON object still
    // reports its status. A 401 gives the kind auth; a 403 or a 500 gives server.
    if (!response.isSuccess())
        throw SuggestionSyncException(QStringLiteral("Suggestion sync failed with status %1.").arg(response.statusCode),
                                      response.statusCode == 401 ? SyncErrorKind::auth : SyncErrorKind::server,
                                      response.statusCode);
    co_return progresssync::answerObject(response);
}

// An absent text becomes an explicit null, so the key is present in the body either way.
json textOrNull(const std::optional<QString>& text) { return text ? json(text->toStdString()) : json(nullptr); }

// Optional texts: anything but a text reads as absent.
std::optional<QString> entryText(const json& entry, const char* key)
{
    const auto it = entry.find(key);
    // The type test has to come before the get below, which would throw on a number or a null.
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The entry's "id" for a log line, whatever shape the entry has.
QString entryLabel(const json& entry)
{
    // Needed because this also runs for entries that were rejected for not being objects. The dump
    // keeps JSON form: a text id is logged with its quotes, a number without.
    if (entry.is_object()) {
        const auto it = entry.find("id");
        if (it != entry.end())
            return QString::fromStdString(it->dump());
    }
    return QStringLiteral("(no id)");
}

QCoro::Task<UserSuggestion> submit(ZYVApiConfig config, std::chrono::milliseconds timeout, UserSuggestion suggestion,
                                   QString token)
{
    const json answer = co_await request(config, timeout, QStringLiteral("POST"),
                                         QString::fromLatin1(HttpSuggestionTransport::kSubmitPath), token,
                                         HttpSuggestionTransport::submitBody(suggestion));
    co_return HttpSuggestionTransport::suggestionFromJson(answer);
}

QCoro::Task<RemoteSuggestionList> mine(ZYVApiConfig config, std::chrono::milliseconds timeout, QString token)
{
    const json answer = co_await request(config, timeout, QStringLiteral("GET"),
                                         QString::fromLatin1(HttpSuggestionTransport::kMinePath), token, std::nullopt);
    RemoteSuggestionList list;
    // One entry this version cannot read must not keep the learner's other reviews away.
    for (const auto& entry : progresssync::entryList(answer, "suggestions")) {
        // The try covers one entry, both its object check and its decoding, and catches format
        // errors alone. Anything else thrown, or a failure to read the list itself, ends the whole
        // listing. Five entries with two unreadable ones give three suggestions and a count of 2.
        try {
            list.suggestions.push_back(
                HttpSuggestionTransport::suggestionFromJson(progresssync::entryObject(entry, "suggestions")));
        } catch (const ZYVResponseFormatError& error) {
            qCWarning(lcServices).noquote() << "suggestions: skipped remote entry" << entryLabel(entry) << error.what();
            ++list.unreadable;
        }
    }
    co_return list;
}

} // namespace

HttpSuggestionTransport::HttpSuggestionTransport(ZYVApiConfig config, std::chrono::milliseconds timeout)
    : m_config(std::move(config)), m_timeout(timeout)
{
}

QCoro::Task<UserSuggestion> HttpSuggestionTransport::submitSuggestion(UserSuggestion suggestion,
                                                                      QString accessToken) const
{
    // This is no coroutine itself: configuration and time limit are copied into the frame of the
    // free one, so the transport may be destroyed while the request is still running.
    return submit(m_config, m_timeout, std::move(suggestion), std::move(accessToken));
}

QCoro::Task<RemoteSuggestionList> HttpSuggestionTransport::mySuggestions(QString accessToken) const
{
    return mine(m_config, m_timeout, std::move(accessToken));
}

json HttpSuggestionTransport::submitBody(const UserSuggestion& s)
{
    json body = json::object();
    // The local id travels under its own key, and the decoder below prefers it, so an answer can
    // be matched to the local record.
    body["clientSuggestionId"] = s.id.toStdString();
    body["type"] = toWireId(s.type).toStdString();
    body["targetAppLink"] = s.targetAppLink.toStdString();
    body["sourceAppLink"] = textOrNull(s.sourceAppLink);
    body["proposedAppLink"] = textOrNull(s.proposedAppLink);
    body["payloadJson"] = textOrNull(s.payloadJson);   // the payload's text, never an embedded object
    body["userNote"] = textOrNull(s.userNote);
    body["createdAt"] = s.createdAt.toIso().toStdString();
    body["updatedAt"] = s.updatedAt.toIso().toStdString();
    return body;
}

UserSuggestion HttpSuggestionTransport::suggestionFromJson(const json& entry)
{
    UserSuggestion s;
    const QString remoteId = progresssync::requiredText(entry, "id");
    const auto clientId = entryText(entry, "clientSuggestionId");
    // With client id "c1" and server id "s9" the record gets id "c1" and remoteId "s9". If the
    // client id is absent, empty or no text, both become "s9".
    s.id = clientId && !clientId->isEmpty() ? *clientId : remoteId;
    s.remoteId = remoteId;
    s.type = suggestionTypeFromId(progresssync::requiredText(entry, "type"));
    const QString status = progresssync::requiredText(entry, "status");
    s.status = suggestionStatusFromId(status);
    // Keeps the server's own status text beside the enum value parsed from it.
    s.syncState = status;
    s.targetAppLink = progresssync::requiredText(entry, "targetAppLink");
    s.sourceAppLink = entryText(entry, "sourceAppLink");
    s.proposedAppLink = entryText(entry, "proposedAppLink");
    s.payloadJson = entryText(entry, "payloadJson");
    s.userNote = entryText(entry, "userNote");
    s.createdAt = progresssync::requiredTime(entry, "createdAt");
    s.updatedAt = progresssync::requiredTime(entry, "updatedAt");
    s.submittedAt = progresssync::optionalTime(entry, "submittedAt");
    s.reviewedAt = progresssync::optionalTime(entry, "reviewedAt");
    s.reviewerId = entryText(entry, "reviewerId");
    s.reviewNote = entryText(entry, "reviewNote");
    return s;
}

} // namespace zyv
