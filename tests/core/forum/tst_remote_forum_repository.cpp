/*
 * Runs an HTTP forum client against a fake server and checks what it sends, when it refuses to
 * send, and how answers and failures reach the caller. One table of operations drives both the
 * signed-in and the signed-out test, so a new row is checked both ways. The token comes from a
 * shared credential store that init replaces before each test; a test may therefore change it
 * without restoring it. Calls are coroutine tasks, and runTask drives each one to its end before
 * anything is asserted.
 */
#include "core/auth/access_token_store.h"
#include "core/forum/forum_records.h"
#include "core/forum/remote_forum_repository.h"
#include "platform/credentials/credential_store.h"
#include "platform/http/zyv_http_client.h"
#include "platform/records/record_error.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QTest>

#include <functional>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;

namespace {

const QString kForumToken = QStringLiteral("forum-token-51c2");

// These answers are shared by the operations that return a topic, a post or a flag. They must hold
// enough for the client to read the record, since an unreadable answer throws and fails the row.
const char* const kTopicJson = R"({"id":"t1","categoryId":"community","title":"Hello","authorName":"Ana",
"createdAt":"2026-06-01T10:00:00.000Z"})";
const char* const kPostJson = R"({"id":"p1","topicId":"t1","authorName":"Ana","body":"Hi",
"createdAt":"2026-06-01T10:00:00.000Z"})";
const char* const kFlagJson = R"({"targetType":"post","targetId":"p1","flagCount":1,"status":"flagged"})";

// Writes under the key the access token is kept at, so the repository picks it up on its next
// call. No value removes the entry, while an empty string stores an empty token;
// signedOutSendsNothing needs these two states apart.
void setForumToken(const std::optional<QString>& token)
{
    auto& store = CredentialStore::shared();
    const QString key = QString::fromLatin1(AccessTokenStore::kKey);
    if (token)
        runTask(store.write(key, *token));
    else
        runTask(store.remove(key));
}

// One operation of the table: what it sends and what the server answers.
struct ForumOperationCase {
    // Printed when a check on this row fails, as all rows run inside one test function.
    const char* name;
    // Takes the repository as an argument because each row runs against a new server with its own
    // address.
    std::function<QCoro::Task<>(RemoteForumRepository&)> call;
    const char* method;
    // Holds the percent-encoding and the query exactly as expected on the wire; sentPath derives
    // the plain path from it.
    const char* target;    // as sent, without the base path
    const char* body;      // the JSON sent, "" for none
    const char* answer;    // the JSON answered
    // When true, a call without a token must fail before any request leaves. When false, it must
    // go out without the authorization header.
    bool needsSignIn;
};

// Gives tasks with different result types one common type so they fit in the table. The answer is
// still awaited, so it is read in full and an exception from the call passes through. The task is
// taken by value and thus moved into the coroutine's own frame, where it stays alive while
// suspended.
template <typename T>
QCoro::Task<> dropAnswer(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// Builds the rows anew on each call. Some answers are sparse on purpose: an empty object for
// topics, changes or search, or null for posts, must be read as nothing there and not as an error.
// Compare readerFailuresPassUnchanged, where a list of the wrong type does fail.
std::vector<ForumOperationCase> forumOperationCases()
{
    using R = RemoteForumRepository&;
    // The lambdas capture these ids by value because they run after this function has returned.
    const QString t1 = QStringLiteral("t1");
    const QString p1 = QStringLiteral("p1");
    // Points the rows pin down: no category leaves category_id out, whereas an empty one still
    // sends "category_id="; in a search, "C++ root" goes out as C%2B%2B+root, with the blank as a
    // plus sign. A blank review note is left out of the body and " spam " is sent trimmed. The
    // action remove is written as "delete". The last argument of reportPost chooses between the
    // flag and the report-author path.
    return {
        {"categories", [](R r) { return dropAnswer(r.categories()); }, "GET", "/forum/categories", "",
         R"({"categories":[{"id":"c","title":"C"}]})", false},
        {"topics all", [](R r) { return dropAnswer(r.topics()); }, "GET", "/forum/topics?sort=recent", "",
         R"({"topics":[]})", false},
        {"topics empty category", [](R r) { return dropAnswer(r.topics(QString(""))); }, "GET",
         "/forum/topics?sort=recent&category_id=", "", R"({})", false},
        {"topic", [t1](R r) { return dropAnswer(r.topic(t1)); }, "GET", "/forum/topics/t1", "", kTopicJson, false},
        {"posts", [t1](R r) { return dropAnswer(r.posts(t1)); }, "GET", "/forum/topics/t1/posts", "",
         R"({"posts":null})", false},
        {"reaction types", [](R r) { return dropAnswer(r.reactionTypes()); }, "GET", "/forum/reactions/types", "",
         R"({"reactionTypes":[{"id":"fire"}]})", false},
        {"summary", [](R r) { return dropAnswer(r.summary()); }, "GET", "/forum/summary", "",
         R"({"unreadTopicCount":1})", false},
        {"changes bare", [](R r) { return dropAnswer(r.changes(QString(), QString())); }, "GET", "/forum/changes", "",
         R"({})", false},
        {"changes", [t1](R r) { return dropAnswer(r.changes(QStringLiteral("2026-06-01T00:00:00.000Z"), t1)); },
         "GET", "/forum/changes?since=2026-06-01T00%3A00%3A00.000Z&topic_id=t1", "", R"({})", false},
        {"search", [](R r) { return dropAnswer(r.search(QStringLiteral("C++ root"), std::nullopt, true)); }, "GET",
         "/forum/search?q=C%2B%2B+root&include_replies=true&limit=40", "", R"({"results":[]})", false},
        {"search category", [](R r) { return dropAnswer(r.search(QStringLiteral("root"), QStringLiteral("c"), false)); },
         "GET", "/forum/search?q=root&include_replies=false&limit=40&category_id=c", "", R"({})", false},
        {"reputation", [](R r) { return dropAnswer(r.reputation()); }, "GET", "/forum/me/reputation", "",
         R"({"userId":"u1","updatedAt":"2026-06-01T00:00:00Z"})", true},
        {"mark read", [t1](R r) { return dropAnswer(r.markTopicRead(t1)); }, "POST", "/forum/topics/t1/read", "",
         R"({"topicId":"t1","readAt":"2026-06-01T00:00:00Z"})", true},
        {"create topic",
         [](R r) {
             // Filled by position: category, title, body, type, link targets. The expected JSON
             // below names the same values, so two swapped strings would show up in the body
             // comparison.
             return dropAnswer(r.createTopic({QStringLiteral("community"), QStringLiteral("Hello"),
                                              QStringLiteral("Body"), ForumTopicType::question,
                                              {QStringLiteral("zyv://verse/GEN/1/1")}}));
         },
         "POST", "/forum/topics",
         R"({"categoryId":"community","title":"Hello","body":"Body","topicType":"question","linkTargets":["zyv://verse/GEN/1/1"]})",
         kTopicJson, true},
        {"create reply", [](R r) { return dropAnswer(r.createReply({QStringLiteral("t1"), QStringLiteral("Yes"), {}})); },
         "POST", "/forum/topics/t1/posts", R"({"body":"Yes","linkTargets":[]})", kPostJson, true},
        {"update topic", [t1](R r) { return dropAnswer(r.updateTopic(t1, QStringLiteral("T"), QStringLiteral("B"), {})); },
         "PATCH", "/forum/topics/t1", R"({"title":"T","body":"B","linkTargets":[]})", kTopicJson, true},
        {"delete topic", [t1](R r) { return dropAnswer(r.deleteTopic(t1)); }, "DELETE", "/forum/topics/t1", "",
         kTopicJson, true},
        {"update post", [p1](R r) { return dropAnswer(r.updatePost(p1, QStringLiteral("B"), {})); }, "PATCH",
         "/forum/posts/p1", R"({"body":"B","linkTargets":[]})", kPostJson, true},
        {"delete post", [p1](R r) { return dropAnswer(r.deletePost(p1)); }, "DELETE", "/forum/posts/p1", "",
         kPostJson, true},
        {"upvote", [p1](R r) { return dropAnswer(r.upvotePost(p1)); }, "POST", "/forum/posts/p1/upvote", "",
         R"({"targetType":"post","targetId":"p1","voteCount":2})", true},
        {"unvote", [p1](R r) { return dropAnswer(r.unvotePost(p1)); }, "DELETE", "/forum/posts/p1/upvote", "",
         R"({"targetType":"post","targetId":"p1"})", true},
        {"react", [p1](R r) { return dropAnswer(r.reactPost(p1, QStringLiteral("sad-tear-face"))); }, "POST",
         "/forum/posts/p1/reactions/sad-tear-face", "",
         R"({"targetType":"post","targetId":"p1","reactionId":"sad-tear-face"})", true},
        {"unreact", [p1](R r) { return dropAnswer(r.unreactPost(p1, QStringLiteral("fire"))); }, "DELETE",
         "/forum/posts/p1/reactions/fire", "", R"({"targetType":"post","targetId":"p1","reactionId":"fire"})", true},
        {"flag post", [p1](R r) { return dropAnswer(r.flagPost(p1, QStringLiteral("User flag"))); }, "POST",
         "/forum/posts/p1/flag", R"({"reason":"User flag"})", kFlagJson, true},
        {"unflag post", [p1](R r) { return dropAnswer(r.unflagPost(p1)); }, "DELETE", "/forum/posts/p1/flag", "",
         kFlagJson, true},
        {"flag topic", [t1](R r) { return dropAnswer(r.flagTopic(t1, QStringLiteral("spam"))); }, "POST",
         "/forum/topics/t1/flag", R"({"reason":"spam"})", kFlagJson, true},
        {"unflag topic", [t1](R r) { return dropAnswer(r.unflagTopic(t1)); }, "DELETE", "/forum/topics/t1/flag", "",
         kFlagJson, true},
        {"report", [p1](R r) { return dropAnswer(r.reportPost(p1, QStringLiteral("rude"), false)); }, "POST",
         "/forum/posts/p1/flag", R"({"reason":"rude"})", kFlagJson, true},
        {"report author", [p1](R r) { return dropAnswer(r.reportPost(p1, QStringLiteral("rude"), true)); }, "POST",
         "/forum/posts/p1/report-author", R"({"reason":"rude"})", kFlagJson, true},
        {"pin topic", [t1](R r) { return dropAnswer(r.pinTopic(t1)); }, "POST", "/forum/topics/t1/pin", "",
         kTopicJson, true},
        {"unpin topic", [t1](R r) { return dropAnswer(r.unpinTopic(t1)); }, "DELETE", "/forum/topics/t1/pin", "",
         kTopicJson, true},
        {"pin post", [p1](R r) { return dropAnswer(r.pinPost(p1)); }, "POST", "/forum/posts/p1/pin", "", kPostJson,
         true},
        {"unpin post", [p1](R r) { return dropAnswer(r.unpinPost(p1)); }, "DELETE", "/forum/posts/p1/pin", "",
         kPostJson, true},
        {"moderation queue", [](R r) { return dropAnswer(r.moderationQueue()); }, "GET", "/forum/admin/moderation",
         "", R"({"posts":[],"topics":[]})", true},
        {"moderation topics", [](R r) { return dropAnswer(r.moderationTopicQueue()); }, "GET",
         "/forum/admin/moderation", "", R"({"topics":[]})", true},
        {"review post blank note",
         [p1](R r) { return dropAnswer(r.reviewPost(p1, ForumModerationAction::clearRestriction, QStringLiteral("  "))); },
         "POST", "/forum/admin/posts/p1/review", R"({"action":"clear_restriction"})",
         R"({"post":{"id":"p1","topicId":"t1","authorName":"A","body":"b","createdAt":"2026-06-01T00:00:00Z"},"auditId":"a"})",
         true},
        {"review topic",
         [t1](R r) { return dropAnswer(r.reviewTopic(t1, ForumModerationAction::remove, QStringLiteral(" spam "))); },
         "POST", "/forum/admin/topics/t1/review", R"({"action":"delete","note":"spam"})",
         R"({"topic":{"id":"t1","categoryId":"c","title":"T","authorName":"A","createdAt":"2026-06-01T00:00:00Z"},"auditId":"a"})",
         true},
    };
}

// Gives the path to register with the fake server, which is the decoded one without its query:
// "/forum/topics?sort=recent" becomes "/api/v1/forum/topics".
QString sentPath(const char* target)
{
    QString path = QString::fromLatin1(target);
    // Section 0 is everything before the first question mark, or the whole string if there is
    // none.
    return QStringLiteral("/api/v1") + QUrl::fromPercentEncoding(path.section(QLatin1Char('?'), 0, 0).toLatin1());
}

// Runs a call that must fail and hands back its exception, so the test can look at message and
// status afterwards. An exception of another type passes through and fails the test.
template <typename T>
ForumRepositoryException forumFailure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const ForumRepositoryException& e) {
        return e;
    }
    // Without this a call that succeeds would go unnoticed. QFAIL cannot be used here, since it
    // returns without a value.
    throw std::runtime_error("the call did not fail with ForumRepositoryException");
}

} // namespace

class TestRemoteForumRepository : public QObject {
    Q_OBJECT
private slots:
    void init();
    void operationsSendWhatTheServerExpects();
    void signedOutSendsNothing();
    void failures_data();
    void failures();
    void readerFailuresPassUnchanged();
    void refusedAndStalled();
    void topicListsKeepTheirCategoryAndABound();
    void idsAreOneSegment();
    void noServer();
};

void TestRemoteForumRepository::init()
{
    // The new store has to be in place before the token is written, because setForumToken writes
    // to whichever store is shared at that moment. Replacing it also drops a token changed by the
    // test before.
    CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    setForumToken(kForumToken);
}

void TestRemoteForumRepository::operationsSendWhatTheServerExpects()
{
    for (const auto& c : forumOperationCases()) {
        // A server per row keeps the count at one and makes the first recorded request the row's
        // own.
        FakeHttpServer server;
        server.respond(QString::fromLatin1(c.method), sentPath(c.target), 200, QByteArray(c.answer));
        RemoteForumRepository repo(ZYVApiConfig::forBaseUrl(server.baseUrl()));
        // Caught here to put the row's name in the message; an exception that escaped the loop
        // would not say which operation failed.
        try {
            runTask(c.call(repo));
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), QString::fromUtf8(e.what()))));
        }
        QCOMPARE(server.requestCount(), 1);
        const auto sent = server.requests().front();
        QVERIFY2(sent.method == QLatin1String(c.method), c.name);
        // Compares the raw target. The answer was registered under the decoded path without a
        // query, so getting it says nothing about encoding or parameters.
        QCOMPARE(sent.target, QStringLiteral("/api/v1") + QLatin1String(c.target));
        QCOMPARE(sent.header(QStringLiteral("accept")), QStringLiteral("application/json"));
        // Expected on every row, including the operations that also work signed out.
        QCOMPARE(sent.header(QStringLiteral("authorization")), QStringLiteral("Bearer ") + kForumToken);
        // Looks at the first character, so an empty string means that no body may be sent. A body
        // is parsed before it is compared, so spacing plays no part.
        if (*c.body)
            QVERIFY2(json::parse(sent.body.toStdString()) == json::parse(c.body), c.name);
        else
            QVERIFY2(sent.body.isEmpty(), c.name);
    }
}

void TestRemoteForumRepository::signedOutSendsNothing()
{
    // A missing token and an empty one must both count as signed out.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        setForumToken(token);
        for (const auto& c : forumOperationCases()) {
            FakeHttpServer server;
            // The answer is registered even for rows that must not send. A request that slipped
            // out would then succeed, and forumFailure would report it.
            server.respond(QString::fromLatin1(c.method), sentPath(c.target), 200, QByteArray(c.answer));
            RemoteForumRepository repo(ZYVApiConfig::forBaseUrl(server.baseUrl()));
            if (c.needsSignIn) {
                const auto e = forumFailure(c.call(repo));
                QCOMPARE(e.message(), QStringLiteral("Sign in before posting."));
                // There is no status because no server was asked.
                QVERIFY(!e.statusCode());
                QCOMPARE(server.requestCount(), 0);
            } else {
                runTask(c.call(repo));
                QCOMPARE(server.requestCount(), 1);
                // The header must be absent altogether, not sent with an empty token.
                QCOMPARE(server.requests().front().headerCount(QStringLiteral("authorization")), 0);
            }
        }
    }
}

// The server's "detail" becomes the message only if it is a string with more than blanks in it,
// and it is trimmed first. A blank detail, a list or a body that is not JSON gives the general
// text with the status number.
void TestRemoteForumRepository::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("404 detail trimmed") << 404 << QByteArray(R"({"detail":"  Topic not found. "})") << "Topic not found.";
    QTest::newRow("blank detail") << 409 << QByteArray(R"({"detail":"   "})") << "Forum request failed with status 409.";
    QTest::newRow("list detail") << 422 << QByteArray(R"({"detail":[{"msg":"bad"}]})")
                                 << "Forum request failed with status 422.";
    QTest::newRow("500 HTML") << 500 << QByteArray("<html><body>Oops</body></html>")
                              << "Forum request failed with status 500.";
}

void TestRemoteForumRepository::failures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeHttpServer server;
    // The content type follows the body: one that starts with "<" is sent as HTML, the others as
    // JSON.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics/t1/posts"), status, body,
                   body.startsWith('<') ? QStringLiteral("text/html") : QStringLiteral("application/json"));
    RemoteForumRepository repo(ZYVApiConfig::forBaseUrl(server.baseUrl()));
    const auto e = forumFailure(repo.posts(QStringLiteral("t1")));
    QCOMPARE(e.message(), message);
    // The status is kept whichever way the message was made.
    QCOMPARE(e.statusCode(), std::optional<int>(status));
}

// An answer with status 200 but unusable content keeps the reader's own exception type and is not
// turned into a ForumRepositoryException.
void TestRemoteForumRepository::readerFailuresPassUnchanged()
{
    FakeHttpServer server;
    // Three levels of mismatch: an array where an object is expected, an object where the list
    // belongs, and a vote count sent as a string inside a topic. The first two fail as a format
    // error, the last as a record error.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/summary"), 200, "[1,2]");
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/categories"), 200,
                   R"({"categories":{"id":"c"}})");
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"), 200,
                   R"({"topics":[{"id":"t1","categoryId":"c","title":"T","authorName":"A","voteCount":"3",
                   "createdAt":"2026-06-01T00:00:00Z"}]})");
    RemoteForumRepository repo(ZYVApiConfig::forBaseUrl(server.baseUrl()));
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(repo.summary()));
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(repo.categories()));
    QVERIFY_THROWS_EXCEPTION(RecordError, runTask(repo.topics()));
}

// A category's list holds that category's topics only, at most the limit of them: the pinned and
// the freshest. Without a category the answer is kept as it came.
void TestRemoteForumRepository::topicListsKeepTheirCategoryAndABound()
{
    // Every third topic is technical, the rest community. The total must push community over the
    // limit and keep technical within it: with a limit of 300, for instance, 600 topics make 400
    // and 200. This works for limits from roughly 150 to 600; outside that the 300 has to change
    // as well.
    const int many = int(forumwire::kTopicsPerCategoryLimit) + 300;
    QByteArray body = R"({"topics":[)";
    for (int i = 0; i < many; ++i) {
        // Topic 0 is technical and topic 7 is community, since 7 leaves a remainder of 1; the
        // checks on the front of each list rely on this.
        const char* category = i % 3 == 0 ? "technical" : "community";
        // Topic 7 is old but pinned; the newest topics have the highest numbers.
        const QString at = UtcTime::fromMillis(1767225600000LL + int64_t(i) * 60000).toIso();
        // Each arg call fills the lowest placeholder left: the comma, then the number in both of
        // its places, then category, time and pin together. The first topic gets no comma, which
        // keeps the array valid. Times are one minute apart, so a higher number is a newer topic.
        body += QStringLiteral(R"(%1{"id":"t%2","categoryId":"%3","title":"Topic %2","authorName":"A",)"
                               R"("createdAt":"%4","isPinned":%5})")
                    .arg(i ? "," : "")
                    .arg(i)
                    .arg(QLatin1String(category), at, i == 7 ? "true" : "false")
                    .toUtf8();
    }
    body += "]}";
    FakeHttpServer server;
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"), 200, body);
    RemoteForumRepository repo(ZYVApiConfig::forBaseUrl(server.baseUrl()));

    const std::vector<ForumTopic> community = runTask(repo.topics(QStringLiteral("community")));
    QCOMPARE(community.size(), forumwire::kTopicsPerCategoryLimit);
    for (const ForumTopic& topic : community)
        QCOMPARE(topic.categoryId, QStringLiteral("community"));
    QCOMPARE(community.front().id, QStringLiteral("t7"));   // pinned first
    // The newest community topic is the last one, or the one before it if the last is technical.
    // With 600 topics the last index, 599, is community; with 601 it is 600, a multiple of 3, so
    // t599 is expected again.
    QCOMPARE(community[1].id, QStringLiteral("t%1").arg(many - 1 - ((many - 1) % 3 == 0 ? 1 : 0)));

    const std::vector<ForumTopic> technical = runTask(repo.topics(QStringLiteral("technical")));
    // A third rounded up, because index 0 counts too: 7 topics have 0, 3 and 6, and (7 + 2) / 3 is
    // 3.
    QCOMPARE(int(technical.size()), (many + 2) / 3);
    for (const ForumTopic& topic : technical)
        QCOMPARE(topic.categoryId, QStringLiteral("technical"));
    // A list within the limit is not sorted again, so the oldest topic stays in front.
    QCOMPARE(technical.front().id, QStringLiteral("t0"));   // as the server sent them
    // Without a category neither the filter nor the limit applies.
    QCOMPARE(int(runTask(repo.topics()).size()), many);

    // Read on a worker, a body that is not UTF-8 fails as any other answer's does.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics"), 200, "{\"topics\":[\"\xff\"]}");
    QVERIFY_THROWS_EXCEPTION(ZYVHttpError, runTask(repo.topics(QStringLiteral("community"))));
}

void TestRemoteForumRepository::refusedAndStalled()
{
    // A refused connection and an answer that stalls halfway both end in the same message for the
    // user.
    RemoteForumRepository refused(ZYVApiConfig::forBaseUrl(FakeHttpServer::refusedBaseUrl()));
    auto e = forumFailure(refused.categories());
    QCOMPARE(e.message(), QStringLiteral("No Internet Access."));
    QVERIFY(!e.statusCode());

    FakeHttpServer server;
    // The two parts join to valid JSON, so only the pause between them can make this call fail.
    server.respondWithSlowBody(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/categories"), "{\"categ",
                               std::chrono::seconds(5), "ories\":[]}");
    // The 300 ms limit is far below the server's pause of 5 s, so the call gives up long before
    // the rest arrives.
    RemoteForumRepository stalled(ZYVApiConfig::forBaseUrl(server.baseUrl()), std::chrono::milliseconds(300));
    e = forumFailure(stalled.categories());
    QCOMPARE(e.message(), QStringLiteral("No Internet Access."));
}

void TestRemoteForumRepository::idsAreOneSegment()
{
    FakeHttpServer server;
    // Registered decoded, where the slash inside the id looks like a separator. Only the raw
    // target checked below shows that the id was sent as one segment.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/topics/a/b c/posts"), 200, R"({"posts":[]})");
    RemoteForumRepository repo(ZYVApiConfig::forBaseUrl(server.baseUrl()));
    runTask(repo.posts(QStringLiteral("a/b c")));
    QCOMPARE(server.lastRequest().target, QStringLiteral("/api/v1/forum/topics/a%2Fb%20c/posts"));
    // These ids cannot stand as a segment. A ".." would be resolved away, turning topics/../posts
    // into a different path, and an empty id would leave two slashes in a row.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        const auto e = forumFailure(repo.posts(id));
        QCOMPARE(e.message(), QStringLiteral("Forum request failed: invalid id."));
        // The post id is valid here, so the refusal shows that the reaction id is checked as well.
        QVERIFY_THROWS_EXCEPTION(ForumRepositoryException, runTask(repo.reactPost(QStringLiteral("p1"), id)));
    }
    // Still only the request from before the loop: a bad id is turned down before anything is
    // sent.
    QCOMPARE(server.requestCount(), 1);
}

void TestRemoteForumRepository::noServer()
{
    // With no base address the call fails with a message of its own, not the one for a server that
    // cannot be reached.
    RemoteForumRepository repo(ZYVApiConfig::forBaseUrl(QString()));
    QCOMPARE(forumFailure(repo.categories()).message(), QStringLiteral("No server is configured for this build."));
}

ZYV_TEST_MAIN(TestRemoteForumRepository)
#include "tst_remote_forum_repository.moc"
