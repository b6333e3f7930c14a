/*
 * Carries out the forum operations as HTTP requests with JSON answers. A method builds its path
 * and body, then goes through request() to forumRequest() and forumResponse(), which adds the
 * token, sends the call and turns a failing status into ForumRepositoryException. The JSON that
 * comes back is read by a forumwire function, or by forumList() when it holds a list. topics()
 * alone bypasses request(), because it needs the raw bytes to read them on a worker. Ids enter a
 * path only through forumSegment(), and a new endpoint has to keep to that.
 */
#include "core/forum/remote_forum_repository.h"

#include "core/auth/access_token_store.h"
#include "platform/async/off_thread.h"
#include "platform/http/network_errors.h"
#include "platform/http/zyv_http_client.h"

#include <QUrl>

namespace zyv {

namespace {

using ForumQuery = QList<QPair<QString, QString>>;

// What one call sends; the routine below does the rest.
struct ForumCall {
    QString method = QStringLiteral("GET");
    QString path;
    ForumQuery query;
    std::optional<json> body;
    // Decides only whether a missing token is an error; a token that is there is sent either way.
    bool requireAuth = false;
};

// What a request needs from the repository, held by value so that the coroutine does not depend on
// the repository's members. The credential store is only pointed at and has to live until the
// token has been read.
struct ForumLink {
    ZYVApiConfig config;
    std::chrono::milliseconds timeout;
    CredentialStore* credentials;
};

// An id as one path segment. "", "." and ".." would name another resource once the address is
// normalised ("/forum/topics/../posts" is "/forum/posts"), so they are refused before sending.
QString forumSegment(const QString& id)
{
    // Percent-encoding leaves dots as they are, so it would not defuse these ids; they need this
    // check of their own.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ForumRepositoryException(QStringLiteral("Forum request failed: invalid id."));
    // Encoding the slash keeps an id within its segment: "a/b" becomes "a%2Fb". The result is pure
    // ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Prefers the server's own words: {"detail":" Topic is closed. "} gives "Topic is closed.". A body
// that is not a JSON object, or whose detail is missing, blank or not text, gives the fallback.
QString forumErrorMessage(const QString& body, const QString& fallback)
{
    const auto decoded = jsonutil::tryParse(body.toUtf8());
    if (decoded && decoded->is_object()) {
        const auto it = decoded->find("detail");
        if (it != decoded->end() && it->is_string()) {
            const QString detail = QString::fromStdString(it->get<std::string>()).trimmed();
            if (!detail.isEmpty())
                return detail;
        }
    }
    return fallback;
}

QCoro::Task<std::optional<QString>> forumToken(CredentialStore* credentials)
{
    try {
        co_return co_await readAccessToken(credentials);
    } catch (const std::exception&) {
        // A credential store that cannot be read counts as signed out.
        co_return std::nullopt;
    }
}

// The successful answer, not yet read. `undecoded`: its bytes are left in `rawBody`, for a large
// list to be decoded and read off the UI thread.
QCoro::Task<ZYVHttpResponse> forumResponse(ForumLink link, ForumCall call, bool undecoded = false)
{
    // Checked first, so neither the credential store nor the network is touched without a
    // configured server. Only the message is taken over, which keeps the exception type the one
    // forum callers expect.
    if (!link.config.isConfigured())
        throw ForumRepositoryException(ServerNotConfiguredError().message());
    ZYVHttpHeaders headers{{QStringLiteral("accept"), QStringLiteral("application/json")}};
    // Read anew for each call, so a sign-in or sign-out takes effect with the next request.
    const auto token = co_await forumToken(link.credentials);
    // Empty text counts as no token. The call then goes out without the header, or fails here
    // before anything is sent if it needs an account.
    if (token && !token->isEmpty())
        headers.insert(QStringLiteral("authorization"), QStringLiteral("Bearer ") + *token);
    else if (call.requireAuth)
        throw ForumRepositoryException(QStringLiteral("Sign in before posting."));

    PackageZYVHttpClient client(link.config);
    client.setUndecodedBody(undecoded);
    ZYVHttpResponse response;
    // The failure is only noted in the handler, so that the client is closed on this path too
    // before the exception leaves. Other exception types are not caught here and reach the caller
    // as they are.
    bool offline = false;
    try {
        response = co_await client.request(call.method, link.config.formEndpoint(call.path, call.query), headers,
                                           std::move(call.body), link.timeout);
    } catch (const ZYVNetworkException&) {
        offline = true;
    }
    client.close();
    // Thrown without a status code, which lets a caller tell a lost connection from an answer that
    // refused the request.
    if (offline)
        throw ForumRepositoryException(ZYVNetworkException().message());
    // The one place that fills in the status code. A 404 without a usable detail reads "Forum
    // request failed with status 404.".
    if (!response.isSuccess())
        throw ForumRepositoryException(
            forumErrorMessage(response.body,
                              QStringLiteral("Forum request failed with status %1.").arg(response.statusCode)),
            response.statusCode);
    co_return response;
}

// For answers small enough to decode where the call resumes; a failing status has already been
// thrown by the time the JSON is read.
QCoro::Task<json> forumRequest(ForumLink link, ForumCall call)
{
    const ZYVHttpResponse response = co_await forumResponse(std::move(link), std::move(call));
    co_return response.jsonObject();
}

// The list under `key`: absent or null is empty; each element must be an object.
template <typename Reader>
auto forumList(const json& answer, const char* key, Reader reader)
{
    // The element type is whatever the reader returns; the call inside decltype is never run.
    std::vector<decltype(reader(json::object()))> out;
    // {"posts":null} and {} both give an empty list, while {"posts":{}} throws. The failure is a
    // ZYVResponseFormatError, not a ForumRepositoryException, so it carries no status code.
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw ZYVResponseFormatError(std::string("Expected a list under \"") + key + "\".");
    // One element of the wrong kind fails the whole list, even when those before it were read.
    for (const json& element : *it) {
        if (!element.is_object())
            throw ZYVResponseFormatError(std::string("Expected objects in \"") + key + "\".");
        out.push_back(reader(element));
    }
    return out;
}

// An empty list becomes [], so an edit that removes the last link still sends the field.
json forumLinksJson(const std::vector<QString>& links)
{
    json out = json::array();
    for (const QString& link : links)
        out.push_back(link.toStdString());
    return out;
}

json forumReviewBody(ForumModerationAction action, const QString& note)
{
    json body = json::object();
    body["action"] = queryValue(action).toStdString();
    // The note is sent trimmed, " spam " as "spam", and a blank one is left out instead of being
    // sent as empty text.
    if (const QString trimmed = note.trimmed(); !trimmed.isEmpty())
        body["note"] = trimmed.toStdString();
    return body;
}

// Unlike a review note, the reason goes out as given: it is not trimmed, and the field is present
// even when it is empty.
json forumReasonBody(const QString& reason)
{
    json body = json::object();
    body["reason"] = reason.toStdString();
    return body;
}

// Only the id is encoded. The tail is appended as it stands, so it has to be a fixed text with its
// own leading slash: "12" and "/posts" give "/forum/topics/12/posts". A refused id throws from
// here, before a request exists.
QString topicPath(const QString& topicId, const char* tail = "")
{
    return QStringLiteral("/forum/topics/") + forumSegment(topicId) + QString::fromLatin1(tail);
}

QString postPath(const QString& postId, const char* tail = "")
{
    return QStringLiteral("/forum/posts/") + forumSegment(postId) + QString::fromLatin1(tail);
}

} // namespace

RemoteForumRepository::RemoteForumRepository(ZYVApiConfig config, std::chrono::milliseconds timeout,
                                             CredentialStore* credentials)
    : m_config(std::move(config)), m_timeout(timeout), m_credentials(credentials)
{
}

// Copies the members into the coroutine's own arguments, so once this returns, the running request
// no longer reads the repository. It hands the task on without awaiting it; errors surface where
// the caller awaits.
QCoro::Task<json> RemoteForumRepository::request(QString method, QString path, ForumQueryPairs query,
                                                 std::optional<json> body, bool requireAuth)
{
    return forumRequest(ForumLink{m_config, m_timeout, m_credentials},
                        ForumCall{std::move(method), std::move(path), std::move(query), std::move(body), requireAuth});
}


namespace {

const QString kForumGet = QStringLiteral("GET");
const QString kForumPost = QStringLiteral("POST");
const QString kForumPatch = QStringLiteral("PATCH");
// Apart from deleting topics and posts, this is how votes, reactions, flags and pins are
// withdrawn: the path is the one POST used, and the method alone tells the two apart.
const QString kForumDelete = QStringLiteral("DELETE");

} // namespace

// Like the other public reads it works signed out, because requireAuth keeps its default.
QCoro::Task<std::vector<ForumCategory>> RemoteForumRepository::categories()
{
    const json answer = co_await request(kForumGet, QStringLiteral("/forum/categories"));
    co_return forumList(answer, "categories", forumwire::categoryFromJson);
}

QCoro::Task<std::vector<ForumTopic>> RemoteForumRepository::topics(std::optional<QString> categoryId,
                                                                    ForumTopicSort sort)
{
    // The order is always sent, so the result does not hang on a default of the server.
    ForumQueryPairs query{{QStringLiteral("sort"), sortQueryValue(sort)}};
    // Only none drops the filter here; an empty id is still sent, unlike the empty filters in
    // changes().
    if (categoryId)
        query.append({QStringLiteral("category_id"), *categoryId});
    // A topic list may be tens of megabytes: it is read, checked and cut to size on a worker, and
    // only what the board keeps comes back to the UI thread.
    ZYVHttpResponse response = co_await forumResponse(ForumLink{m_config, m_timeout, m_credentials},
                                                      ForumCall{kForumGet, QStringLiteral("/forum/topics"), query, std::nullopt, false},
                                                      /*undecoded=*/true);
    // The bytes are moved in, which spares a copy of a large body, and the category is captured by
    // value. The worker holds no pointer to the repository.
    co_return co_await runOffThread([bytes = std::move(response.rawBody), categoryId]() mutable {
        // The body was asked for undecoded, so its encoding has to be checked here before the list
        // is read from it.
        if (!QUtf8StringView(bytes).isValidUtf8())
            throw ZYVHttpError("The response body is not valid UTF-8.");
        return forumwire::readTopicList(bytes, categoryId);
    });
}

// ForumRepository has no such operation, so code that holds only the interface cannot call it. The
// answer is itself the topic, not wrapped under a key as the lists are.
QCoro::Task<ForumTopic> RemoteForumRepository::topic(QString topicId)
{
    const json answer = co_await request(kForumGet, topicPath(topicId));
    co_return forumwire::topicFromJson(answer);
}

QCoro::Task<std::vector<ForumPost>> RemoteForumRepository::posts(QString topicId)
{
    const json answer = co_await request(kForumGet, topicPath(topicId, "/posts"));
    co_return forumList(answer, "posts", forumwire::postFromJson);
}

QCoro::Task<std::vector<ForumReactionType>> RemoteForumRepository::reactionTypes()
{
    const json answer = co_await request(kForumGet, QStringLiteral("/forum/reactions/types"));
    co_return forumList(answer, "reactionTypes", forumwire::reactionTypeFromJson);
}

QCoro::Task<ForumSummary> RemoteForumRepository::summary()
{
    const json answer = co_await request(kForumGet, QStringLiteral("/forum/summary"));
    co_return forumwire::summaryFromJson(answer);
}

QCoro::Task<ForumChanges> RemoteForumRepository::changes(std::optional<QString> since, std::optional<QString> topicId)
{
    // With neither filter the query stays empty. Empty text is treated like none, so a caller may
    // pass a marker it has not filled yet.
    ForumQueryPairs query;
    if (since && !since->isEmpty())
        query.append({QStringLiteral("since"), *since});
    if (topicId && !topicId->isEmpty())
        query.append({QStringLiteral("topic_id"), *topicId});
    const json answer = co_await request(kForumGet, QStringLiteral("/forum/changes"), query);
    co_return forumwire::changesFromJson(answer);
}

QCoro::Task<std::vector<ForumSearchHit>> RemoteForumRepository::search(QString query,
                                                                        std::optional<QString> categoryId,
                                                                        bool includeReplies)
{
    // The limit is fixed at 40 and no offset goes with it, so there is no way to ask for further
    // hits. The flag is spelled out because query values are text.
    ForumQueryPairs pairs{{QStringLiteral("q"), query},
                          {QStringLiteral("include_replies"),
                           includeReplies ? QStringLiteral("true") : QStringLiteral("false")},
                          {QStringLiteral("limit"), QStringLiteral("40")}};
    if (categoryId)
        pairs.append({QStringLiteral("category_id"), *categoryId});
    const json answer = co_await request(kForumGet, QStringLiteral("/forum/search"), pairs);
    co_return forumList(answer, "results", forumwire::searchHitFromJson);
}

QCoro::Task<std::optional<ForumReputation>> RemoteForumRepository::reputation()
{
    // The path names no user: the account is the one the token belongs to, hence the required
    // sign-in.
    const json answer = co_await request(kForumGet, QStringLiteral("/forum/me/reputation"), {}, std::nullopt, true);
    co_return forumwire::reputationFromJson(answer);
}

QCoro::Task<ForumReadMarkResult> RemoteForumRepository::markTopicRead(QString topicId)
{
    // A POST without a body; the topic in the path and the token say all there is to say.
    const json answer = co_await request(kForumPost, topicPath(topicId, "/read"), {}, std::nullopt, true);
    co_return forumwire::readMarkFromJson(answer);
}

QCoro::Task<ForumTopic> RemoteForumRepository::createTopic(ForumTopicDraft draft)
{
    // The keys are in camel case, whereas query parameters such as category_id use underscores;
    // the two must not be mixed up when a field is added.
    json body = json::object();
    body["categoryId"] = draft.categoryId.toStdString();
    body["title"] = draft.title.toStdString();
    body["body"] = draft.body.toStdString();
    body["topicType"] = topicTypeName(draft.topicType).toStdString();
    body["linkTargets"] = forumLinksJson(draft.linkTargets);
    const json answer = co_await request(kForumPost, QStringLiteral("/forum/topics"), {}, std::move(body), true);
    co_return forumwire::topicFromJson(answer);
}

QCoro::Task<ForumPost> RemoteForumRepository::createReply(ForumReplyDraft draft)
{
    json body = json::object();
    body["body"] = draft.body.toStdString();
    body["linkTargets"] = forumLinksJson(draft.linkTargets);
    // The topic is named by the path alone; the body holds just the text and its links.
    const json answer = co_await request(kForumPost, topicPath(draft.topicId, "/posts"), {}, std::move(body), true);
    co_return forumwire::postFromJson(answer);
}

QCoro::Task<ForumTopic> RemoteForumRepository::updateTopic(QString topicId, QString title, QString body,
                                                           std::vector<QString> linkTargets)
{
    // Category and topic type are not part of an edit, so a change to them cannot be made through
    // this call.
    json doc = json::object();
    doc["title"] = title.toStdString();
    doc["body"] = body.toStdString();
    doc["linkTargets"] = forumLinksJson(linkTargets);
    const json answer = co_await request(kForumPatch, topicPath(topicId), {}, std::move(doc), true);
    co_return forumwire::topicFromJson(answer);
}

QCoro::Task<ForumTopic> RemoteForumRepository::deleteTopic(QString topicId)
{
    // The answer to a deletion is read as a topic too, so the caller gets the record back instead
    // of a bare success.
    const json answer = co_await request(kForumDelete, topicPath(topicId), {}, std::nullopt, true);
    co_return forumwire::topicFromJson(answer);
}

QCoro::Task<ForumPost> RemoteForumRepository::updatePost(QString postId, QString body, std::vector<QString> linkTargets)
{
    json doc = json::object();
    doc["body"] = body.toStdString();
    doc["linkTargets"] = forumLinksJson(linkTargets);
    const json answer = co_await request(kForumPatch, postPath(postId), {}, std::move(doc), true);
    co_return forumwire::postFromJson(answer);
}

QCoro::Task<ForumPost> RemoteForumRepository::deletePost(QString postId)
{
    const json answer = co_await request(kForumDelete, postPath(postId), {}, std::nullopt, true);
    co_return forumwire::postFromJson(answer);
}

QCoro::Task<ForumVoteResult> RemoteForumRepository::upvotePost(QString postId)
{
    const json answer = co_await request(kForumPost, postPath(postId, "/upvote"), {}, std::nullopt, true);
    co_return forumwire::voteFromJson(answer);
}

QCoro::Task<ForumVoteResult> RemoteForumRepository::unvotePost(QString postId)
{
    const json answer = co_await request(kForumDelete, postPath(postId, "/upvote"), {}, std::nullopt, true);
    co_return forumwire::voteFromJson(answer);
}

QCoro::Task<ForumReactionResult> RemoteForumRepository::reactPost(QString postId, QString reactionId)
{
    // The tail ends in a slash because a second id follows, and that id needs its own encoding:
    // post "12" and reaction "heart" give "/forum/posts/12/reactions/heart".
    const QString path = postPath(postId, "/reactions/") + forumSegment(reactionId);
    const json answer = co_await request(kForumPost, path, {}, std::nullopt, true);
    co_return forumwire::reactionFromJson(answer);
}

QCoro::Task<ForumReactionResult> RemoteForumRepository::unreactPost(QString postId, QString reactionId)
{
    // Has to build the same path as reactPost(), since it names the reaction to withdraw.
    const QString path = postPath(postId, "/reactions/") + forumSegment(reactionId);
    const json answer = co_await request(kForumDelete, path, {}, std::nullopt, true);
    co_return forumwire::reactionFromJson(answer);
}

QCoro::Task<ForumFlagResult> RemoteForumRepository::flagPost(QString postId, QString reason)
{
    const json answer = co_await request(kForumPost, postPath(postId, "/flag"), {}, forumReasonBody(reason), true);
    co_return forumwire::flagFromJson(answer);
}

QCoro::Task<ForumFlagResult> RemoteForumRepository::unflagPost(QString postId)
{
    const json answer = co_await request(kForumDelete, postPath(postId, "/flag"), {}, std::nullopt, true);
    co_return forumwire::flagFromJson(answer);
}

QCoro::Task<ForumFlagResult> RemoteForumRepository::flagTopic(QString topicId, QString reason)
{
    const json answer = co_await request(kForumPost, topicPath(topicId, "/flag"), {}, forumReasonBody(reason), true);
    co_return forumwire::flagFromJson(answer);
}

QCoro::Task<ForumFlagResult> RemoteForumRepository::unflagTopic(QString topicId)
{
    const json answer = co_await request(kForumDelete, topicPath(topicId, "/flag"), {}, std::nullopt, true);
    co_return forumwire::flagFromJson(answer);
}

QCoro::Task<ForumReportResult> RemoteForumRepository::reportPost(QString postId, QString reason, bool reportAuthor)
{
    // Both addresses take the same body and answer in the same form, so only the tail differs. The
    // flag answer is then cut down to its status.
    const QString path = postPath(postId, reportAuthor ? "/report-author" : "/flag");
    const json answer = co_await request(kForumPost, path, {}, forumReasonBody(reason), true);
    co_return ForumReportResult{forumwire::flagFromJson(answer).status};
}

QCoro::Task<ForumTopic> RemoteForumRepository::pinTopic(QString topicId)
{
    const json answer = co_await request(kForumPost, topicPath(topicId, "/pin"), {}, std::nullopt, true);
    co_return forumwire::topicFromJson(answer);
}

QCoro::Task<ForumTopic> RemoteForumRepository::unpinTopic(QString topicId)
{
    const json answer = co_await request(kForumDelete, topicPath(topicId, "/pin"), {}, std::nullopt, true);
    co_return forumwire::topicFromJson(answer);
}

QCoro::Task<ForumPost> RemoteForumRepository::pinPost(QString postId)
{
    const json answer = co_await request(kForumPost, postPath(postId, "/pin"), {}, std::nullopt, true);
    co_return forumwire::postFromJson(answer);
}

QCoro::Task<ForumPost> RemoteForumRepository::unpinPost(QString postId)
{
    const json answer = co_await request(kForumDelete, postPath(postId, "/pin"), {}, std::nullopt, true);
    co_return forumwire::postFromJson(answer);
}

QCoro::Task<std::vector<ForumModerationPost>> RemoteForumRepository::moderationQueue()
{
    // The same address as in moderationTopicQueue(); each method picks its own list from the
    // answer, so showing both queues costs two requests.
    const json answer = co_await request(kForumGet, QStringLiteral("/forum/admin/moderation"), {}, std::nullopt, true);
    co_return forumList(answer, "posts", forumwire::moderationPostFromJson);
}

QCoro::Task<std::vector<ForumModerationTopic>> RemoteForumRepository::moderationTopicQueue()
{
    const json answer = co_await request(kForumGet, QStringLiteral("/forum/admin/moderation"), {}, std::nullopt, true);
    // Here too a missing "topics" list counts as an empty queue, not as an error.
    co_return forumList(answer, "topics", forumwire::moderationTopicFromJson);
}

QCoro::Task<ForumModerationReviewResult> RemoteForumRepository::reviewPost(QString postId,
                                                                           ForumModerationAction action, QString note)
{
    // Reviews live under the admin branch, so postPath() does not fit; the id still has to go
    // through forumSegment().
    const QString path = QStringLiteral("/forum/admin/posts/") + forumSegment(postId) + QStringLiteral("/review");
    const json answer = co_await request(kForumPost, path, {}, forumReviewBody(action, note), true);
    co_return forumwire::moderationReviewFromJson(answer);
}

QCoro::Task<ForumModerationTopicReviewResult> RemoteForumRepository::reviewTopic(QString topicId,
                                                                                 ForumModerationAction action,
                                                                                 QString note)
{
    const QString path = QStringLiteral("/forum/admin/topics/") + forumSegment(topicId) + QStringLiteral("/review");
    // Shares its body with reviewPost(), so a change to forumReviewBody() affects both kinds of
    // review.
    const json answer = co_await request(kForumPost, path, {}, forumReviewBody(action, note), true);
    co_return forumwire::moderationTopicReviewFromJson(answer);
}

} // namespace zyv
