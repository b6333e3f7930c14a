/*
 * Runs the admin side of suggestion handling, that is the queue, review, improve, reading and
 * export steps, against a scripted HTTP server and an in-memory store that plays the device. A
 * typical test puts a token in the shared credential store, builds a fixture around a server
 * address, runs one call to its end, and then looks at the result, the last request and the stored
 * records. The recurring question is when the device stands in for the server. It does so for
 * lists after a failed or unreadable answer and for reviews when no connection is possible, but
 * not when the server refuses a review.
 */
#include "core/admin/admin_suggestion_repository.h"
#include "core/admin/remote_admin_suggestion_service.h"
#include "core/auth/access_token_store.h"
#include "core/suggestions/in_memory_suggestion_repository.h"
#include "platform/credentials/credential_store.h"
#include "platform/records/record_error.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>
#include <QtCore/qfloat16.h>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;

namespace {

// The fixture hands this fixed time to the repository as its clock, so reviewedAt and updatedAt
// can be compared exactly after an offline review.
const UtcTime kReviewNow = UtcTime::parse(QStringLiteral("2026-06-02T09:00:00Z")).value();

// The fixture passes no token to the service, so the shared store is how a test signs in or out.
// An empty optional removes the key instead of writing an empty string.
void setSuggestionToken(const std::optional<QString>& token)
{
    auto& store = CredentialStore::shared();
    const QString key = QString::fromLatin1(AccessTokenStore::kKey);
    if (token)
        runTask(store.write(key, *token));
    else
        runTask(store.remove(key));
}

// The JSON is joined from raw pieces without escaping, so the arguments must not hold quotes or
// backslashes. There is no clientSuggestionId in it, which makes the reader fall back to the
// server's id.
QByteArray serverSuggestion(const char* id, const char* status, const char* target = "zyv://verse/GEN/1/1")
{
    return QByteArray(R"({"id":")") + id + R"(","type":"add_link","status":")" + status + R"(","targetAppLink":")" +
           target + R"(","createdAt":"2026-06-01T10:00:00Z","updatedAt":"2026-06-01T11:00:00Z"})";
}

// The remote id is derived from the local one, so record s1 is addressed as srv-s1 in request
// paths. Both notes are filled in beforehand so that a test can tell a kept note from an
// overwritten one.
UserSuggestion deviceSuggestion(const QString& id, SuggestionStatus status, const QString& target)
{
    UserSuggestion s;
    s.id = id;
    s.remoteId = QStringLiteral("srv-") + id;
    s.type = SuggestionType::addLink;
    s.status = status;
    s.targetAppLink = target;
    s.userNote = QStringLiteral("learner note");
    s.reviewNote = QStringLiteral("earlier note");
    s.createdAt = UtcTime::parse(QStringLiteral("2026-06-01T10:00:00Z")).value();
    s.updatedAt = s.createdAt;
    // Mirrors the status in its wire form, the same pairing the tests expect after a review or an
    // improvement.
    s.syncState = toWireId(status);
    return s;
}

// The store must be declared before the repository and the reference, because members are
// initialised in declaration order and both are built from it. The two-second timeout keeps a
// silent server from holding up a test for long.
struct SuggestionFixture {
    explicit SuggestionFixture(const QString& baseUrl)
        : localStore(std::make_shared<InMemorySuggestionRepository>()),
          repo(localStore,
               std::make_shared<RemoteAdminSuggestionService>(ZYVApiConfig::forBaseUrl(baseUrl),
                                                              std::chrono::milliseconds(2000)),
               [] { return kReviewNow; }),
          local(*localStore)
    {
    }
    std::shared_ptr<InMemorySuggestionRepository> localStore;
    AdminSuggestionRepository repo;
    // Refers to the very object the repository writes to, so a test can seed records and read back
    // results without going through the repository.
    InMemorySuggestionRepository& local;
};

// Keeps the list order, so comparing the ids checks the sequence as well as the selection.
QStringList suggestionIds(const std::vector<UserSuggestion>& list)
{
    QStringList ids;
    for (const auto& s : list)
        ids << s.id;
    return ids;
}

} // namespace

class TestAdminSuggestionRepository : public QObject {
    Q_OBJECT
private slots:
    void init();
    void queueKeepsOpenServerSuggestions();
    void queueFallsBackToTheDevice();
    void queueQuery_data();
    void queueQuery();
    void reviewSendsTheDecision();
    void refusalsReachTheCaller_data();
    void refusalsReachTheCaller();
    void offlineReviewStaysOnTheDevice();
    void improveKeepsTheFirstValues();
    void readerRules();
    void exportFallsBack();
};

// Qt Test calls this before each test function and again before each data row.
void TestAdminSuggestionRepository::init()
{
    // A fresh store replaces the shared one, so a token removed in one test can't leave the next
    // one signed out.
    CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    setSuggestionToken(QStringLiteral("admin-token"));
}

void TestAdminSuggestionRepository::queueKeepsOpenServerSuggestions()
{
    FakeHttpServer server;
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/suggestions"), 200,
                   "{\"suggestions\":[" + serverSuggestion("a", "approved") + "," + serverSuggestion("b", "in_review") +
                       "," + serverSuggestion("c", "submitted") + "]}");
    SuggestionFixture f(server.baseUrl());
    // With no status asked for, closed entries are dropped from the server's list: a is approved
    // and goes, while b in review and c submitted stay.
    QCOMPARE(suggestionIds(runTask(f.repo.queue())), (QStringList{"b", "c"}));
    // Without filters the address carries no query part, not even empty parameters.
    QCOMPARE(server.lastRequest().target, QStringLiteral("/api/v1/admin/suggestions"));

    // A status asked for: the server's list as it came.
    QCOMPARE(suggestionIds(runTask(f.repo.queue(QString(), SuggestionStatus::denied, SuggestionType::addLink))),
             (QStringList{"a", "b", "c"}));
    // The filter travels to the server in wire form and is not applied again to the answer. That
    // is why the approved, in-review and submitted entries came back although denied was
    // requested.
    QCOMPARE(server.lastRequest().target, QStringLiteral("/api/v1/admin/suggestions?status=denied&type=add_link"));
}

void TestAdminSuggestionRepository::queueFallsBackToTheDevice()
{
    FakeHttpServer server;
    // A server error does not surface from the queue call; the device's records are listed
    // instead.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/suggestions"), 500, "{}");
    SuggestionFixture f(server.baseUrl());
    runTask(f.local.saveSuggestion(deviceSuggestion("open", SuggestionStatus::submitted, "zyv://verse/GEN/1/1")));
    runTask(f.local.saveSuggestion(deviceSuggestion("closed", SuggestionStatus::approved, "zyv://verse/GEN/1/2")));
    // The device list follows the same rule as the server's: the approved record is left out when
    // no status is given.
    QCOMPARE(suggestionIds(runTask(f.repo.queue())), QStringList{"open"});

    setSuggestionToken(std::nullopt);
    // The count is taken after the 500 round so that the next check can show that a signed-out
    // queue call sends no request at all.
    const int before = server.requestCount();
    QCOMPARE(suggestionIds(runTask(f.repo.queue())), QStringList{"open"});
    QCOMPARE(server.requestCount(), before);
    // On the device the status filter is applied locally, so a closed record can be listed when it
    // is asked for by status.
    QCOMPARE(suggestionIds(runTask(f.repo.queue(QString(), SuggestionStatus::approved))), QStringList{"closed"});
}

void TestAdminSuggestionRepository::queueQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("capitals padded") << "  MAP " << QStringList{"m"};
    // Both records are submitted, so the status alone would match the two of them; the link part
    // narrows the result to m.
    QTest::newRow("across status and link") << "submitted zyv://map" << QStringList{"m"};
    // Blanks alone count as no search text, so nothing is filtered out.
    QTest::newRow("blank keeps all") << "   " << QStringList{"m", "v"};
    QTest::newRow("no match") << "nothing" << QStringList{};
}

void TestAdminSuggestionRepository::queueQuery()
{
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    // With no token and a refused address the search can work on nothing but the device's records.
    setSuggestionToken(std::nullopt);
    SuggestionFixture f(FakeHttpServer::refusedBaseUrl());
    auto m = deviceSuggestion("m", SuggestionStatus::submitted, "zyv://MaP/place/1");
    // Gives m the time 10:00:10 against 10:00:00 for v, so the order m, v expected by the blank
    // row is not a tie on updatedAt.
    m.updatedAt = m.updatedAt.addSeconds(10);
    runTask(f.local.saveSuggestion(m));
    runTask(f.local.saveSuggestion(deviceSuggestion("v", SuggestionStatus::submitted, "zyv://verse/GEN/1/1")));
    QCOMPARE(suggestionIds(runTask(f.repo.queue(query))), ids);
}

// Covers the two ways a decision goes out. An unedited suggestion is approved with a POST to its
// approve address, while one that an admin has edited is sent as a PATCH to the suggestion itself
// with another status.
void TestAdminSuggestionRepository::reviewSendsTheDecision()
{
    FakeHttpServer server;
    server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/suggestions/srv-s1/approve"), 200,
                   serverSuggestion("srv-s1", "approved"));
    server.respond(QStringLiteral("PATCH"), QStringLiteral("/api/v1/admin/suggestions/srv-s2"), 200,
                   serverSuggestion("srv-s2", "approved_with_edits"));
    SuggestionFixture f(server.baseUrl());

    runTask(f.repo.review(deviceSuggestion("s1", SuggestionStatus::submitted, "zyv://verse/GEN/1/1"),
                          QStringLiteral("  fine  "), QString::fromLatin1(AdminSuggestionRepository::kConsoleAdminId),
                          SuggestionStatus::approved));
    // Comparing parsed JSON makes the order of keys irrelevant. The note arrives trimmed, and the
    // reviewer's id is not part of the body.
    QCOMPARE(json::parse(server.lastRequest().body.toStdString()), json::parse(R"({"status":"approved","reviewNote":"fine"})"));
    // The server's copy is what the device keeps.
    const auto stored = f.local.suggestions();
    QCOMPARE(stored.size(), size_t(1));
    // The answer names no client id, so the stored record takes srv-s1 as its id instead of the s1
    // that was passed in.
    QCOMPARE(stored[0].id, QStringLiteral("srv-s1"));
    QCOMPARE(stored[0].status, SuggestionStatus::approved);

    auto edited = deviceSuggestion("s2", SuggestionStatus::inReview, "zyv://verse/GEN/1/1");
    // This field is what turns the approval into approved_with_edits; the call below still passes
    // plain approved.
    edited.editedByAdminId = QStringLiteral("uvgni-yrksv");
    runTask(f.repo.review(edited, QStringLiteral(" "), QStringLiteral("uvgni-yrksv"), SuggestionStatus::approved));
    QCOMPARE(server.lastRequest().method, QStringLiteral("PATCH"));
    // A blank note is left out of the body instead of being sent as an empty string.
    QCOMPARE(json::parse(server.lastRequest().body.toStdString()), json::parse(R"({"status":"approved_with_edits"})"));
    QCOMPARE(server.requestsTo(QStringLiteral("/api/v1/admin/suggestions/srv-s2/approve")), 0);
}

// Each row is an answer to the approve request and the message expected from it. An empty message
// stands for an answer that could not be read as a record, here one whose id is a number.
void TestAdminSuggestionRepository::refusalsReachTheCaller_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("403") << 403 << QByteArray(R"({"detail":"no"})")
                         << "Admin suggestion request failed with status 403.";
    QTest::newRow("409") << 409 << QByteArray("{}") << "Admin suggestion request failed with status 409.";
    QTest::newRow("unreadable answer") << 200 << QByteArray(R"({"id":7})") << "";
}

void TestAdminSuggestionRepository::refusalsReachTheCaller()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeHttpServer server;
    server.respond(QStringLiteral("POST"), QStringLiteral("/api/v1/admin/suggestions/srv-s1/approve"), status, body);
    SuggestionFixture f(server.baseUrl());
    const auto original = deviceSuggestion("s1", SuggestionStatus::submitted, "zyv://verse/GEN/1/1");
    // The record is stored beforehand so that the last comparison can show that a refused review
    // leaves the device's copy untouched.
    runTask(f.local.saveSuggestion(original));
    QString text;
    try {
        runTask(f.repo.review(original, QString(), QStringLiteral("uvgni-yrksv"), SuggestionStatus::approved));
        QFAIL("the refusal did not reach the caller");
    } catch (const RemoteAdminSuggestionException& e) {
        text = e.message();
    } catch (const RecordError&) {
        // Reading failures are a different exception type and are mapped to the empty text used in
        // the table. An exception of a third kind would leave the function and fail the test.
        text = QString();
    }
    QCOMPARE(text, message);
    QCOMPARE(f.local.suggestions(), std::vector<UserSuggestion>{original});
}

void TestAdminSuggestionRepository::offlineReviewStaysOnTheDevice()
{
    // Signed out, and signed in with a refused connection, must end the same way: the decision is
    // saved on the device and no error is raised.
    for (const bool signedIn : {false, true}) {
        setSuggestionToken(signedIn ? std::optional<QString>(QStringLiteral("t")) : std::nullopt);
        SuggestionFixture f(FakeHttpServer::refusedBaseUrl());
        const auto original = deviceSuggestion("s1", SuggestionStatus::submitted, "zyv://verse/GEN/1/1");
        runTask(f.repo.review(original, QStringLiteral("   "), QStringLiteral("uvgni-yrksv"), SuggestionStatus::denied));
        const auto stored = f.local.suggestions();
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].status, SuggestionStatus::denied);
        QCOMPARE(stored[0].syncState, QStringLiteral("denied"));
        // Both times come from the injected clock, which shows that the device fills them in when
        // no server answers.
        QCOMPARE(stored[0].reviewedAt, std::optional<UtcTime>(kReviewNow));
        QCOMPARE(stored[0].updatedAt, kReviewNow);
        QCOMPARE(stored[0].reviewerId, std::optional<QString>(QStringLiteral("uvgni-yrksv")));
        // The note passed in was blank, so the earlier one is kept; the archived case below shows
        // that a real note replaces it.
        QCOMPARE(stored[0].reviewNote, std::optional<QString>(QStringLiteral("earlier note")));
    }
    // No server configured counts as unreachable too.
    SuggestionFixture none{QString()};
    runTask(none.repo.review(deviceSuggestion("s2", SuggestionStatus::submitted, "zyv://verse/GEN/1/1"),
                             QStringLiteral("ok"), QStringLiteral("uvgni-yrksv"), SuggestionStatus::archived));
    QCOMPARE(none.local.suggestions().at(0).reviewNote, std::optional<QString>(QStringLiteral("ok")));
}

// Improves the same suggestion twice. The first call records the learner's values as originals,
// and the second must not overwrite them with the already edited ones.
void TestAdminSuggestionRepository::improveKeepsTheFirstValues()
{
    SuggestionFixture f(FakeHttpServer::refusedBaseUrl());
    const auto original = deviceSuggestion("s1", SuggestionStatus::submitted, "zyv://verse/GEN/1/1");
    const auto first = runTask(f.repo.improve(original, QStringLiteral("tidied"), QString(), QString(), QString(),
                                              QStringLiteral(" zyv://verse/GEN/1/2 "), QStringLiteral("better note")));
    // The blanks around the link were trimmed before it was stored.
    QCOMPARE(first.targetAppLink, QStringLiteral("zyv://verse/GEN/1/2"));
    QCOMPARE(first.originalTargetAppLink, std::optional<QString>(QStringLiteral("zyv://verse/GEN/1/1")));
    QCOMPARE(first.originalUserNote, std::optional<QString>(QStringLiteral("learner note")));
    // No admin id is passed to improve, so the repository supplies this one itself.
    QCOMPARE(first.editedByAdminId, std::optional<QString>(QStringLiteral("uvgni-yrksv")));
    QCOMPARE(first.status, SuggestionStatus::inReview);
    QCOMPARE(first.syncState, QStringLiteral("in_review"));

    const auto second = runTask(f.repo.improve(first, QString(), QString(), QString(), QString(), QString(), QString()));
    // A blank link clears the target, whereas a blank user note or edit note leaves the former
    // text in place, as the checks on them show.
    QCOMPARE(second.targetAppLink, QString());
    QCOMPARE(second.userNote, std::optional<QString>(QStringLiteral("better note")));
    // Still ends in 1/1. Had the second call captured its input again, this would be the 1/2 link
    // set by the first.
    QCOMPARE(second.originalTargetAppLink, std::optional<QString>(QStringLiteral("zyv://verse/GEN/1/1")));
    QCOMPARE(second.originalUserNote, std::optional<QString>(QStringLiteral("learner note")));
    QCOMPARE(second.adminEditNote, std::optional<QString>(QStringLiteral("tidied")));
    // One record remains and it equals the returned value, so the second call replaced the first
    // result instead of adding to it.
    QCOMPARE(f.local.suggestions(), std::vector<UserSuggestion>{second});
}

void TestAdminSuggestionRepository::readerRules()
{
    const auto bare = adminSuggestionFromJson(json::parse(serverSuggestion("srv-9", "in_review").toStdString()));
    QCOMPARE(bare.id, QStringLiteral("srv-9"));
    // Without a client id the server's id fills both fields; once clientSuggestionId is present it
    // becomes the local id.
    QCOMPARE(bare.remoteId, std::optional<QString>(QStringLiteral("srv-9")));
    QCOMPARE(bare.syncState, QStringLiteral("in_review"));
    json withClient = json::parse(serverSuggestion("srv-9", "in_review").toStdString());
    withClient["clientSuggestionId"] = "local-1";
    // An empty time is read as not set, while text that is no time, such as the later value set
    // further down, raises a RecordError.
    withClient["reviewedAt"] = "";
    QCOMPARE(adminSuggestionFromJson(withClient).id, QStringLiteral("local-1"));
    QVERIFY(!adminSuggestionFromJson(withClient).reviewedAt);
    withClient["submittedAt"] = "later";
    QVERIFY_THROWS_EXCEPTION(RecordError, adminSuggestionFromJson(withClient));
    json noId = json::parse(serverSuggestion("x", "submitted").toStdString());
    noId.erase("id");
    QVERIFY_THROWS_EXCEPTION(RecordError, adminSuggestionFromJson(noId));
}

void TestAdminSuggestionRepository::exportFallsBack()
{
    FakeHttpServer server;
    // The status is 200, but the list holds a number where an object is expected, so this fallback
    // is caused by reading and not by the connection.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/admin/suggestions"), 200,
                   R"({"suggestions":[1]})");
    SuggestionFixture f(server.baseUrl());
    runTask(f.local.saveSuggestion(deviceSuggestion("closed", SuggestionStatus::archived, "zyv://verse/GEN/1/1")));
    // An archived record is included, so export does not apply the open-only rule of the queue.
    QCOMPARE(suggestionIds(runTask(f.repo.allForExport())), QStringList{"closed"});
}

// The moc include after this is needed because the class with Q_OBJECT is defined in a source file
// and not in a header.
ZYV_TEST_MAIN(TestAdminSuggestionRepository)
#include "tst_admin_suggestion_repository.moc"
