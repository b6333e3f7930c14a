/*
 * Sends real requests through the HTTP client to a small server inside the test and checks both
 * ends: what the server received and what the caller gets back. An answer with an error status is
 * still a response, while a lost connection, a missing server or a refused request comes out as an
 * exception. The tests then check whether that exception counts as being offline, because only
 * then may the user see "No Internet Access." Where a server is used it is built before the
 * client, whose configuration takes the server's base URL. runTask turns each asynchronous call
 * into a plain value or a thrown exception.
 */
#include "platform/http/network_errors.h"
#include "platform/http/network_manager.h"
#include "platform/http/zyv_http_client.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace zyv;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::runTask;

namespace {
// The server must already exist, since its address goes into the configuration. Endpoint names
// then resolve under /api/v1, with or without a leading slash.
ZYVApiConfig configFor(const FakeHttpServer& server) { return ZYVApiConfig::forBaseUrl(server.baseUrl()); }
} // namespace

class TestZYVHttpClient : public QObject {
    Q_OBJECT

private slots:
    // The method goes in as lower-case "post" and must arrive as "POST". Hebrew text in the answer
    // and Greek text in the body check that UTF-8 survives in both directions.
    void jsonBodyAndHeaders()
    {
        FakeHttpServer server;
        server.respond("POST", "/api/v1/sync/user-data", 200, R"({"ok":true,"name":"שָׁלוֹם"})");
        PackageZYVHttpClient client(configFor(server));
        // The keys stand in reverse alphabetical order: the body is later expected with "b" before
        // "a", so a json type that sorts its keys would fail here.
        json body = {{"b", 2}, {"a", "ἀρχή"}};
        const auto response = runTask(client.request("post", client.config().endpoint("sync/user-data"),
                                                     {{"accept", "application/json"}, {"x-extra", "1"}}, body));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(QString::fromStdString(response.jsonObject()["name"].get<std::string>()), QStringLiteral("שָׁלוֹם"));
        const auto seen = server.lastRequest("/api/v1/sync/user-data");
        QCOMPARE(seen.method, QStringLiteral("POST"));
        QCOMPARE(seen.header("content-type"), QStringLiteral("application/json"));
        // The value check alone would not show a header sent twice, so the count is checked as
        // well.
        QCOMPARE(seen.headerCount("content-type"), 1);
        QCOMPARE(seen.header("accept"), QStringLiteral("application/json"));
        QCOMPARE(seen.header("x-extra"), QStringLiteral("1"));
        QCOMPARE(seen.body, QByteArray(R"({"b":2,"a":"ἀρχή"})"));
    }

    // The caller names the content type itself, in other letter case than the test above reads it.
    // The client must recognise it as the same header and not add its own beside it.
    void callerContentTypeKeptOnce()
    {
        FakeHttpServer server;
        server.respond("PATCH", "/api/v1/x", 204, "");
        PackageZYVHttpClient client(configFor(server));
        runTask(client.request("Patch", client.config().endpoint("/x"), {{"Content-Type", "application/json"}},
                               json::array({1, 2})));
        const auto seen = server.lastRequest();
        QCOMPARE(seen.method, QStringLiteral("PATCH"));
        QCOMPARE(seen.headerCount("content-type"), 1);
        QCOMPARE(seen.header("content-type"), QStringLiteral("application/json"));
        QCOMPARE(seen.body, QByteArray("[1,2]"));
    }

    void errorStatusIsAnAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("400") << 400 << "Bad input.";
        QTest::newRow("401") << 401 << "Sign in again.";
        QTest::newRow("404") << 404 << "Not here.";
        QTest::newRow("500") << 500 << "Something broke.";
    }

    // Statuses from 400 up must not throw: the caller gets the response, and detail() takes its
    // text from the "detail" key of the JSON body.
    void errorStatusIsAnAnswer()
    {
        QFETCH(int, status);
        QFETCH(QString, detail);
        FakeHttpServer server;
        // The values are captured by copy, so the handler has its own when the request comes in.
        server.on("POST", "/api/v1/sync/user-data", [status, detail](auto&, auto& res) {
            res.status = status;
            res.set_content(json{{"detail", detail.toStdString()}}.dump(), "application/json");
        });
        PackageZYVHttpClient client(configFor(server));
        const auto response = runTask(client.postJson("/sync/user-data", json::object()));
        QCOMPARE(response.statusCode, status);
        QVERIFY(!response.isSuccess());
        QCOMPARE(response.detail(), detail);
    }

    // The target is another address, so following the redirect would carry the bearer token to a
    // host that the caller did not choose.
    void redirectIsNotFollowed()
    {
        FakeHttpServer server;
        server.on("GET", "/api/v1/moved", [](auto&, auto& res) {
            res.status = 302;
            res.set_header("Location", "http://127.0.0.2:9/elsewhere");
        });
        PackageZYVHttpClient client(configFor(server));
        const auto response = runTask(client.getJson("/moved", {{"authorization", "Bearer secret-token"}}));
        // The request count sees only this server. It is the 302 that shows the other address was
        // not asked, as a followed redirect would have ended in that address's answer or error.
        QCOMPARE(response.statusCode, 302);
        QCOMPARE(server.requestCount(), 1);
    }

    void slowHeadTimesOut()
    {
        FakeHttpServer server;
        server.respondAfter("GET", "/api/v1/health", 3s, 200, R"({"status":"ok"})");
        PackageZYVHttpClient client(configFor(server));
        QElapsedTimer clock;
        clock.start();
        try {
            runTask(client.getJson("/health", {}, 300ms));
            QFAIL("no error");
        } catch (const ZYVNetworkException& e) {
            QCOMPARE(networkErrorMessage(e), QStringLiteral("No Internet Access."));
        }
        // The server answers after 3 s and the bound is 300 ms, so an end before 2.5 s shows that
        // the client stopped waiting by itself.
        QVERIFY(clock.elapsed() < 2500);
    }

    // The head arrives in time here and the body stalls, so a bound that covered only the wait for
    // the head would not end the first request.
    void slowBodyTimesOutSeparately()
    {
        FakeHttpServer server;
        server.respondWithSlowBody("GET", "/api/v1/slow", R"({"status":)", 3s, R"("ok"})");
        server.respondWithSlowBody("GET", "/api/v1/patient", R"({"status":)", 150ms, R"("ok"})");
        PackageZYVHttpClient client(configFor(server));
        QVERIFY_THROWS_EXCEPTION(ZYVNetworkException, runTask(client.getJson("/slow", {}, 400ms)));
        // A body that comes within the bound is read whole.
        const auto response = runTask(client.getJson("/patient", {}, 1s));
        QCOMPARE(response.body, QStringLiteral(R"({"status":"ok"})"));

        // Head and body each get the whole bound: together they may take longer than one.
        server.on("GET", "/api/v1/both", [&server](auto&, httplib::Response& res) {
            server.pause(400ms);
            // The length is given as 4 and the first call writes 2 bytes, so the provider is
            // called again with offset 2 for the rest. The joined text "[1]}" is not valid JSON,
            // which also shows that getJson hands back the body without parsing it.
            res.set_content_provider(4, "application/json", [&server](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    return sink.write("[1", 2);
                server.pause(400ms);
                return sink.write("]}", 2);
            });
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runTask(client.getJson("/both", {}, 600ms)).body, QStringLiteral("[1]}"));
        // More than 750 ms proves that the request really outlasted a single 600 ms bound; the 50
        // ms below the planned 800 are slack for the timers.
        QVERIFY(clock.elapsed() >= 750);
    }

    void refusedPortMeansNoInternet()
    {
        PackageZYVHttpClient client(ZYVApiConfig::forBaseUrl(FakeHttpServer::refusedBaseUrl()));
        try {
            runTask(client.getJson("/health"));
            QFAIL("no error");
        } catch (const std::exception& e) {
            // The error is caught as a plain std::exception, so the check must recognise a lost
            // connection without being told its type.
            QVERIFY(isNoInternetAccessError(e));
            QCOMPARE(networkErrorMessage(e), QStringLiteral("No Internet Access."));
        }
    }

    void noServerFailsBeforeSending()
    {
        const ZYVApiConfig none = ZYVApiConfig::fromSettings("production", "", {});
        PackageZYVHttpClient client(none);
        auto task = client.postJson("/sync/user-data", json::object(), {{"authorization", "Bearer secret-token"}});
        // The task is ready as soon as it is made because the coroutine reached its throw without
        // suspending. The exception stays inside the task until runTask takes it out.
        QVERIFY(task.isReady());   // nothing was sent and waited for
        try {
            runTask(std::move(task));
            QFAIL("no error");
        } catch (const ServerNotConfiguredError& e) {
            QCOMPARE(e.message(), QStringLiteral("No server is configured for this build."));
        }
        // The general request call must refuse in the same way as postJson.
        QVERIFY_THROWS_EXCEPTION(ServerNotConfiguredError,
                                 runTask(client.request("GET", none.healthUri(), {})));
    }

    void tokenStaysOffPlainHttpAndOutOfErrors()
    {
        // Names under .invalid never resolve. An attempt to send would therefore fail as a network
        // error, and the check below that the error is not an offline one shows that the refusal
        // came first.
        PackageZYVHttpClient client(ZYVApiConfig::forBaseUrl("http://example.invalid/api/v1"));
        try {
            runTask(client.getJson("/me", {{"Authorization", "Bearer secret-token"}}));
            QFAIL("no error");
        } catch (const ZYVHttpError& e) {
            // Error texts can end up in logs or on the screen, so the header's value must not be
            // part of them.
            QVERIFY(!QString::fromUtf8(e.what()).contains("secret-token"));
            QVERIFY(!isNoInternetAccessError(e));
        }
        PackageZYVHttpClient relative(ZYVApiConfig::forBaseUrl("not a url"));
        QVERIFY_THROWS_EXCEPTION(ZYVHttpError, runTask(relative.getJson("/health")));
    }

    // At exit the manager deletes its replies without `finished`: the request must still end.
    void replyDestroyedUnfinishedEndsAsOffline()
    {
        FakeHttpServer server;
        const auto held = server.hold("GET", "/api/v1/slow", 200, "{}");
        PackageZYVHttpClient client(configFor(server));
        test::StartedTask<ZYVHttpResponse> pending(client.getJson("/slow"));
        // The deletion has to hit a request that is under way, so the test waits until the server
        // has seen it.
        QVERIFY(test::waitUntil([&] { return held->arrived(); }));
        // A QNetworkReply is a child of the manager that made it, which is how the test reaches a
        // reply that the client keeps to itself.
        const auto replies = http::threadNetworkManager().findChildren<QNetworkReply*>();
        QCOMPARE(replies.size(), 1);
        delete replies.front();
        // No event loop turn lies between the deletion and this check: destroying the reply must
        // itself end the waiting task.
        QVERIFY(pending.isDone());
        QVERIFY_THROWS_EXCEPTION(ZYVNetworkException, pending.finish());
        held->release();
    }

    // The bytes 0xff and 0xfe never occur in UTF-8. The server did answer, so telling the user
    // that there is no internet would be wrong.
    void invalidUtf8BodyIsNotOffline()
    {
        FakeHttpServer server;
        server.respond("GET", "/api/v1/bad", 200, QByteArray("\xff\xfe{}", 4));
        PackageZYVHttpClient client(configFor(server));
        try {
            runTask(client.getJson("/bad"));
            QFAIL("no error");
        } catch (const ZYVHttpError& e) {
            QVERIFY(!isNoInternetAccessError(e));
        }
    }
};

ZYV_TEST_MAIN(TestZYVHttpClient)
#include "tst_zyv_http_client.moc"
