/*
 * Checks how waiting local suggestions are sent to the server and how the server's list is merged
 * back into the SQLite store. A run posts the waiting rows first, then fetches the list, and
 * merges once both have been answered; a run that fails on the way leaves no last success time.
 * The tests fill the store, give a fake HTTP server its answers, run the task to its end and then
 * compare the request log, the stored rows and the last success. Status, lifecycle, tokens and
 * database all come from one owner fixture, so services built at different moments in a test share
 * the same state.
 */
#include "platform/http/zyv_http_client.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "platform/errors/invalid_argument_error.h"
#include "core/suggestions/remote_first_suggestion_repository.h"
#include "core/sync/remote_suggestion_service.h"
#include "core/sync/suggestion_sync_coordinator.h"
#include "platform/records/row_fields.h"
#include "support/fake_http_server.h"
#include "support/sync_owner_fixture.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::runTask;
using zyv::test::StartedTask;
using zyv::test::waitUntil;

namespace {

// This path is the beginning of the next one, so the request counts rely on whole paths being
// compared: a GET of the list must not count as a submission.
const QString kSubmit = QStringLiteral("/api/v1/suggestions");
const QString kMine = QStringLiteral("/api/v1/suggestions/mine");
// Later than the change times given to the waiting rows, so a row that carries this time has taken
// it from a server answer.
const char* kServerTime = "2024-05-01T09:00:00.000Z";
// Kept out of the class body: moc misreads such literals there.
const char* kNewerBody =
    R"({"clientSuggestionId":"s-new","type":"typo_correction","targetAppLink":"zyv://verse/GEN/1/1",)"
    R"("sourceAppLink":null,"proposedAppLink":null,"payloadJson":"{\"a\":1}","userNote":"note of s-new",)"
    R"("createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-02-02T10:00:00.000Z"})";

// The parse result is used unchecked, so pass only well-formed times. Texts with and without
// milliseconds both occur in this file.
UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// The sync state follows the status through toWireId, so the two agree in each row built here. The
// note holds the id and differs from the server's fixed note, which shows later whose fields a row
// has kept.
UserSuggestion suggestion(const char* id, const char* updatedAt, SuggestionStatus status = SuggestionStatus::pendingLocal,
                          const char* target = "zyv://verse/GEN/1/1")
{
    UserSuggestion s;
    s.id = QString::fromLatin1(id);
    s.type = SuggestionType::typoCorrection;
    s.status = status;
    s.targetAppLink = QString::fromLatin1(target);
    s.userNote = QStringLiteral("note of %1").arg(s.id);
    s.createdAt = at("2024-01-01T00:00:00Z");
    s.updatedAt = at(updatedAt);
    s.syncState = toWireId(status);
    return s;
}

// The server's copy of a suggestion as "/suggestions/mine" lists it.
json serverCopy(const std::string& clientId, const std::string& remoteId, const std::string& status,
                const std::string& updatedAt, const std::string& target = "zyv://verse/GEN/1/1")
{
    json c = {{"id", remoteId}, {"type", "typo_correction"}, {"status", status}, {"targetAppLink", target},
              {"userNote", "from the server"}, {"createdAt", "2024-01-01T00:00:00Z"}, {"updatedAt", updatedAt},
              {"submittedAt", "2024-04-01T00:00:00Z"}, {"reviewedAt", ""}, {"reviewNote", "thanks"}};
    // An empty client id leaves the key out altogether instead of sending an empty text, which is
    // how an entry known only to the server is made.
    if (!clientId.empty())
        c["clientSuggestionId"] = clientId;
    return c;
}

QByteArray mine(std::vector<json> list)
{
    json body = json::object();
    // Building the value from the vector gives a JSON array even when it is empty, so mine({})
    // yields {"suggestions":[]}, a valid answer with nothing to merge.
    body["suggestions"] = json(std::move(list));
    return QByteArray::fromStdString(body.dump());
}

// Accepts every POST: the stored copy is "r-" + the client id, submitted at the server's time.
void acceptSubmissions(FakeHttpServer& server)
{
    server.on("POST", kSubmit, [](const httplib::Request& req, httplib::Response& res) {
        // The answer is made from the request's own client id, so one handler serves several posts
        // and each row gets its own remote id, such as "r-s-old" for "s-old".
        const json body = json::parse(req.body);
        const std::string id = body.at("clientSuggestionId").get<std::string>();
        res.status = 201;
        res.set_content(serverCopy(id, "r-" + id, "submitted", kServerTime).dump(), "application/json");
    });
}

} // namespace

// Qt Test runs each private slot as a test, calls init() before each one and before each data row,
// and takes the rows from the slot with the "_data" suffix. The helpers stand outside the slots
// section, so they are not run as tests.
class TestSuggestionSync : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<test::SyncOwnerFixture> m_owner;
    // Built on the owner's database. As the last member it is destroyed first, before the owner.
    std::shared_ptr<SqliteSuggestionRepository> m_store;

    // Makes a new service on each call. An empty address means the fake server. Lifecycle and
    // tokens are passed as plain pointers into the owner fixture, so a service must not be used
    // after init() has replaced it.
    std::shared_ptr<RemoteSuggestionService> service(const QString& baseUrl = {})
    {
        return std::make_shared<RemoteSuggestionService>(
            HttpSuggestionTransport(ZYVApiConfig::forBaseUrl(baseUrl.isEmpty() ? m_server->baseUrl() : baseUrl),
                                    std::chrono::seconds(8)),
            m_owner->status, m_owner->lifecycle.get(), m_owner->tokens.get());
    }
    std::shared_ptr<RemoteFirstSuggestionRepository> remoteFirst(const QString& baseUrl = {})
    {
        return std::make_shared<RemoteFirstSuggestionRepository>(m_store, service(baseUrl));
    }
    // The repository handed to the run holds a second service of its own; both work on the same
    // store and owner. An exception from the run comes out of this call, which the failure tests
    // rely on.
    SuggestionSyncResult sync() { return runTask(service()->syncLocalSuggestions(remoteFirst())); }

    // Reads the store afresh and returns a copy, so call it again after a sync to see the change.
    // A missing id gives no value.
    std::optional<UserSuggestion> stored(const QString& id)
    {
        for (const auto& s : m_store->suggestions())
            if (s.id == id)
                return s;
        return std::nullopt;
    }
    std::optional<UtcTime> lastSuccess() { return m_owner->status->lastSuccess(QStringLiteral("suggestions")); }

private slots:
    void init()
    {
        m_server = std::make_unique<FakeHttpServer>();
        // The store must go before the owner is replaced, because it was built on the old owner's
        // database.
        m_store.reset();
        m_owner = std::make_unique<test::SyncOwnerFixture>();
        m_store = std::make_shared<SqliteSuggestionRepository>(*m_owner->db);
    }

    void twoWaitingSuggestionsGoOutNewestFirst()
    {
        m_owner->signIn();
        // The older row is saved first, so the expected order, "s-new" before "s-old", can't come
        // from the order of saving.
        m_store->saveSuggestionGuarded(suggestion("s-old", "2024-02-01T10:00:00Z"), [] {});
        auto newer = suggestion("s-new", "2024-02-02T10:00:00Z");
        // A payload that is itself JSON must travel as an escaped string, not as a nested object;
        // the expected body shows it as "{\"a\":1}".
        newer.payloadJson = QStringLiteral(R"({"a":1})");
        m_store->saveSuggestionGuarded(newer, [] {});
        acceptSubmissions(*m_server);
        // The server's list carries the copies just accepted, at the same change time.
        m_server->respond("GET", kMine, 200,
                          mine({serverCopy("s-new", "r-s-new", "submitted", kServerTime),
                                serverCopy("s-old", "r-s-old", "submitted", kServerTime)}));

        QCOMPARE(sync(), (SuggestionSyncResult{false, 0, 0}));
        const auto log = m_server->requests();
        QCOMPARE(log.size(), size_t(3));
        QCOMPARE(log[0].method + log[0].path, "POST" + kSubmit);
        QCOMPARE(log[0].header(QStringLiteral("authorization")), QStringLiteral("Bearer t-1"));
        QCOMPARE(log[0].header(QStringLiteral("accept")), QStringLiteral("application/json"));
        // Compares the exact bytes, so key order, explicit nulls and times with three decimals are
        // all fixed. Status and sync state are not part of what is sent.
        QCOMPARE(log[0].body, QByteArray(kNewerBody));
        QVERIFY(log[1].body.contains("\"s-old\""));
        QCOMPARE(log[2].method + log[2].path, "GET" + kMine);
        QVERIFY(log[2].body.isEmpty());

        // The acknowledgement changes status, remote id and change time. The list's copies then
        // have the same change time and lose the tie; a copy that won would have brought the note
        // "from the server".
        for (const char* id : {"s-new", "s-old"}) {
            const auto s = stored(QString::fromLatin1(id));
            QVERIFY(s);
            QCOMPARE(s->status, SuggestionStatus::submitted);
            QCOMPARE(s->syncState, QStringLiteral("submitted"));
            QCOMPARE(s->remoteId, QStringLiteral("r-") + QString::fromLatin1(id));
            QCOMPARE(s->updatedAt, at(kServerTime));
            QCOMPARE(s->userNote, QStringLiteral("note of ") + QString::fromLatin1(id));   // the local fields stay
        }
        QCOMPARE(lastSuccess(), at(test::SyncOwnerFixture::kNow));
    }

    void aRefusedPostEndsTheRun()
    {
        m_owner->signIn();
        m_store->saveSuggestionGuarded(suggestion("s-1", "2024-02-01T10:00:00Z"), [] {});
        m_server->respond("POST", kSubmit, 500, R"({"detail":"boom"})");
        m_server->respond("GET", kMine, 200, mine({}));
        try {
            sync();
            // Needed because a sync that returns normally would otherwise pass this block without
            // a check.
            QFAIL("the sync did not fail");
        } catch (const SuggestionSyncException& error) {
            QCOMPARE(error.message(), QStringLiteral("Suggestion sync failed with status 500."));
            QCOMPARE(error.statusCode(), std::optional<int>(500));
        }
        SuggestionSyncCoordinator coordinator;
        QSignalSpy changes(&coordinator, &ChangeNotifier::changed);
        // The row is still waiting, so this run meets the same 500. The coordinator turns the
        // exception into an incomplete result instead of passing it on, and notifies twice over
        // the run.
        QCOMPARE(runTask(coordinator.sync(remoteFirst(), service())), SuggestionSyncResult::incompleteResult());
        QCOMPARE(coordinator.lastResult(), SuggestionSyncResult::incompleteResult());
        QCOMPARE(changes.count(), 2);
        // Covers both runs: neither went on to the list, although an answer was ready for it.
        QCOMPARE(m_server->requestsTo(kMine), 0);
        QCOMPARE(stored("s-1")->status, SuggestionStatus::pendingLocal);
        QVERIFY(!lastSuccess());
    }

    void serverCopiesMergeByChangeTime()
    {
        m_owner->signIn();
        // Stored through creation, so the originals are filled.
        auto tie = suggestion("s-tie", "2024-03-01T10:00:00Z", SuggestionStatus::submitted);
        auto older = suggestion("s-older", "2024-03-01T10:00:00Z", SuggestionStatus::submitted);
        m_store->createNow(tie, [] {});
        m_store->createNow(older, [] {});
        // Makes sure there are originals to lose; without this the later checks that they are gone
        // would prove nothing.
        QVERIFY(stored("s-older")->originalUserNote);
        // Change times are compared to the millisecond. 10:00:00.000Z equals the stored 10:00:00Z,
        // so "s-tie" keeps its row, while 10:00:00.001Z is later and replaces "s-older".
        m_server->respond("GET", kMine, 200,
                          mine({serverCopy("s-tie", "r-tie", "approved", "2024-03-01T10:00:00.000Z"),
                                serverCopy("s-older", "r-older", "denied", "2024-03-01T10:00:00.001Z"),
                                serverCopy("", "r-only", "in_review", "2024-03-02T00:00:00Z")}));
        QCOMPARE(sync(), (SuggestionSyncResult{false, 0, 0}));
        QCOMPARE(stored("s-tie")->status, SuggestionStatus::submitted);   // the stored copy wins a tie
        const auto replaced = stored("s-older");
        QCOMPARE(replaced->status, SuggestionStatus::denied);
        QCOMPARE(replaced->reviewNote, QStringLiteral("thanks"));
        QVERIFY(!replaced->reviewedAt);   // an empty text is no time
        // The newer server copy takes the place of the row without inheriting the originals that
        // creation had filled.
        QVERIFY(!replaced->originalUserNote);
        QVERIFY(!replaced->originalTargetAppLink);
        const auto serverOnly = stored(QStringLiteral("r-only"));   // no client id: the server's id
        QVERIFY(serverOnly);
        QCOMPARE(serverOnly->remoteId, QStringLiteral("r-only"));
        QCOMPARE(serverOnly->status, SuggestionStatus::inReview);
        QCOMPARE(m_server->requestsTo(kSubmit), 0);
    }

    void badRemoteEntriesAreSkipped()
    {
        m_owner->signIn();
        // A waiting row the store would refuse, as a backup may bring it: not sent, left as it is.
        rowfields::insertRow(m_owner->db->database(), QStringLiteral("user_suggestions"),
                             suggestion("s-bad", "2024-02-01T10:00:00Z", SuggestionStatus::pendingLocal,
                                        "zyv://nowhere/1")
                                 .toMap(),
                             true);
        json noId = serverCopy("c-2", "x", "approved", "2024-03-01T00:00:00Z");
        noId.erase("id");
        // Three entries can't be used: a number instead of an object, one without the server's id
        // although it has a client id, and one with a bad target link. The two good ones come
        // last, so they arrive only if a bad entry doesn't stop the merge.
        m_server->respond("GET", kMine, 200,
                          mine({7, noId, serverCopy("c-3", "r-3", "approved", "2024-03-01T00:00:00Z", "zyv://nowhere/1"),
                                serverCopy("c-4", "r-4", "approved", "2024-03-01T00:00:00Z"),
                                serverCopy("c-5", "r-5", "denied", "2024-03-01T00:00:00Z")}));
        // The 1 counts the waiting row "s-bad" that was not sent, the 3 counts the unusable list
        // entries. Neither makes the run fail, so the last success is still recorded.
        QCOMPARE(sync(), (SuggestionSyncResult{false, 1, 3}));
        QCOMPARE(m_server->requestsTo(kSubmit), 0);
        QVERIFY(stored(QStringLiteral("c-4")));
        QVERIFY(stored(QStringLiteral("c-5")));
        QVERIFY(!stored(QStringLiteral("c-3")));
        QCOMPARE(stored(QStringLiteral("s-bad"))->status, SuggestionStatus::pendingLocal);
        // "s-bad", "c-4" and "c-5".
        QCOMPARE(m_store->suggestions().size(), size_t(3));
        QCOMPARE(lastSuccess(), at(test::SyncOwnerFixture::kNow));
    }

    void malformedAnswersEndTheRun_data()
    {
        // Tells which request gets the malformed answer; the other one gets a good answer, so the
        // failure has a single cause.
        QTest::addColumn<bool>("post");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("list not an object") << false << QByteArray("[]");
        // The object has an entry, so it is its type that must be refused and not its being empty.
        QTest::newRow("suggestions not a list") << false << QByteArray(R"({"suggestions":{"a":1}})");
        QTest::newRow("POST answer without id") << true << QByteArray(R"({"status":"submitted"})");
        QTest::newRow("POST answer not JSON") << true << QByteArray("<html>");
    }

    void malformedAnswersEndTheRun()
    {
        QFETCH(bool, post);
        QFETCH(QByteArray, answer);
        m_owner->signIn();
        m_store->saveSuggestionGuarded(suggestion("s-1", "2024-02-01T10:00:00Z"), [] {});
        m_server->respond("POST", kSubmit, 200,
                          post ? answer : QByteArray::fromStdString(serverCopy("s-1", "r-1", "submitted", kServerTime).dump()));
        m_server->respond("GET", kMine, 200, post ? mine({}) : answer);
        QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, sync());
        QCOMPARE(m_server->requestsTo(kMine), post ? 0 : 1);
        // Holds for the list rows too, where the POST was answered properly: acknowledgements are
        // not stored until the list has been read.
        QCOMPARE(stored("s-1")->status, SuggestionStatus::pendingLocal);
        QVERIFY(!lastSuccess());
    }

    void syncDuringARunAnswersAtOnce()
    {
        m_owner->signIn();
        auto held = m_server->hold("GET", kMine, 200, mine({}));
        SuggestionSyncCoordinator coordinator;
        const auto repository = remoteFirst();
        const auto remote = service();
        StartedTask<SuggestionSyncResult> first(coordinator.sync(repository, remote));
        // The request has reached the server and its answer is held back, so the run is certainly
        // midway when the second call is made.
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        QVERIFY(coordinator.isSyncing());
        // No run has finished yet, so there is no earlier result to give. The call returns without
        // a request of its own, as the count of 1 below confirms.
        QCOMPARE(runTask(coordinator.sync(repository, remote)), SuggestionSyncResult::incompleteResult());
        held->release();
        QCOMPARE(first.finish(), (SuggestionSyncResult{false, 0, 0}));
        QCOMPARE(m_server->requestsTo(kMine), 1);

        // During a later run, a call answers the previous result.
        held = m_server->hold("GET", kMine, 200, mine({}));
        StartedTask<SuggestionSyncResult> second(coordinator.sync(repository, remote));
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        QCOMPARE(runTask(coordinator.sync(repository, remote)), (SuggestionSyncResult{false, 0, 0}));
        held->release();
        second.finish();
        QCOMPARE(m_server->requestsTo(kMine), 2);
    }

    void aTokenChangeWhileTheListIsFetchedMergesNothing()
    {
        m_owner->signIn();
        m_store->saveSuggestionGuarded(suggestion("s-1", "2024-02-01T10:00:00Z"), [] {});
        acceptSubmissions(*m_server);
        auto held = m_server->hold("GET", kMine, 200, mine({serverCopy("c-9", "r-9", "approved", kServerTime)}));
        StartedTask<SuggestionSyncResult> run(service()->syncLocalSuggestions(remoteFirst()));
        QVERIFY(waitUntil([&] { return held->arrived(); }));
        // Must happen between the arrival of the list request and its release: the run began under
        // the first token and finds another one when it comes to merge.
        runTask(m_owner->tokens->write(QStringLiteral("t-2")));
        held->release();
        QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, run.finish());
        QCOMPARE(m_server->requestsTo(kSubmit), 1);   // sent, but its acknowledgement is not merged
        // The server has accepted the suggestion, yet the row stays waiting, because results
        // obtained under the old token are dropped as a whole.
        QCOMPARE(stored("s-1")->status, SuggestionStatus::pendingLocal);
        QVERIFY(!stored(QStringLiteral("c-9")));
        QVERIFY(!lastSuccess());
    }

    void remoteFirstCreate_data()
    {
        // The situation sets up sign-in and server, "status" is what the caller passes in, and
        // "posts" and "storedStatus" are what must come out. Statuses travel as int and are cast
        // back in the test.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("storedStatus");
        const int pending = int(SuggestionStatus::pendingLocal);
        QTest::newRow("draft, signed in") << "signed in" << int(SuggestionStatus::draft) << 0 << int(SuggestionStatus::draft);
        QTest::newRow("signed out") << "signed out" << pending << 0 << pending;
        QTest::newRow("server error") << "500" << pending << 1 << pending;
        // Zero posts, because the repository is pointed at another address and the fake server
        // sees nothing.
        QTest::newRow("refused connection") << "refused" << pending << 0 << pending;
        QTest::newRow("signed in") << "signed in" << pending << 1 << int(SuggestionStatus::submitted);
    }

    void remoteFirstCreate()
    {
        QFETCH(QString, situation);
        QFETCH(int, status);
        QFETCH(int, posts);
        QFETCH(int, storedStatus);
        if (situation == "signed out")
            m_owner->signIn(std::nullopt, std::nullopt);
        else
            m_owner->signIn();
        if (situation == "500")
            m_server->respond("POST", kSubmit, 500, "{}");
        else
            acceptSubmissions(*m_server);
        const auto repository = remoteFirst(situation == "refused" ? FakeHttpServer::refusedBaseUrl() : QString());

        // An id of blanks counts as missing, so the store side has to supply one; the pattern
        // below asks for a random (version 4) UUID in lower case.
        auto s = suggestion("  ", "2024-02-01T10:00:00Z", SuggestionStatus(status));
        s.createdAt = UtcTime();   // left to the store
        // A server error or a refused connection doesn't reach the caller: the suggestion is kept
        // locally as waiting and returned like that.
        const UserSuggestion created = runTask(repository->createSuggestion(s));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(created.id)
                    .hasMatch());
        QCOMPARE(m_server->requestsTo(kSubmit), posts);
        // The id must be settled before the POST, so that the server's copy and the local row can
        // be matched later.
        if (posts == 1)
            QCOMPARE(QString::fromStdString(json::parse(m_server->lastRequest(kSubmit).body.toStdString())
                                                .at("clientSuggestionId")
                                                .get<std::string>()),
                     created.id);
        QVERIFY(created.createdAt != UtcTime());
        const auto row = stored(created.id);
        QVERIFY(row);
        QCOMPARE(int(row->status), storedStatus);
        QCOMPARE(*row, created);
        if (SuggestionStatus(storedStatus) == SuggestionStatus::submitted) {
            QCOMPARE(row->remoteId, QStringLiteral("r-") + created.id);
            // This is the fixed submission time in serverCopy; kServerTime goes into the change
            // time only.
            QCOMPARE(row->submittedAt, at("2024-04-01T00:00:00Z"));
            QVERIFY(!row->originalUserNote);   // not filled on the server's path
        } else {
            QVERIFY(!row->remoteId);
            QCOMPARE(row->originalUserNote, s.userNote);
        }
    }

    void invalidIsNotPosted()
    {
        m_owner->signIn();
        // The server would accept the suggestion, so the absence of requests below comes from a
        // check made before sending.
        acceptSubmissions(*m_server);
        try {
            runTask(remoteFirst()->createSuggestion(
                suggestion("s-1", "2024-02-01T10:00:00Z", SuggestionStatus::pendingLocal, "zyv://nowhere/1")));
            QFAIL("an invalid suggestion was accepted");
        } catch (const InvalidArgumentError& error) {
            // Unlike a failed connection, an invalid field is reported to the caller, and there is
            // no fallback to a local row.
            QCOMPARE(error.field(), QStringLiteral("target_app_link"));
        }
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(m_store->suggestions().empty());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here after the
// class; otherwise its meta-object would not be defined.
ZYV_TEST_MAIN(TestSuggestionSync)
#include "tst_suggestion_sync.moc"
