/*
 * Checks the diagnostics report that probes three server addresses: health, server time and the
 * resource manifest. Each test points the service at a refused address or a scripted server, runs
 * one check and reads the reachable flag, status code and detail text per endpoint. Reachability
 * and content are judged apart, so odd content in a JSON object changes the detail and not the
 * flag.
 */
#include "core/api/duv_diagnostics.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QTest>

using namespace zyv;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::runTask;

class TestDuvDiagnostics : public QObject {
    Q_OBJECT

private slots:
    void unreachableServer()
    {
        RemoteDuvDiagnosticsService service(ZYVApiConfig::forBaseUrl(FakeHttpServer::refusedBaseUrl()));
        const auto report = runTask(service.check());
        QVERIFY(!report.allReachable());
        for (const auto& status : report.endpoints()) {
            QVERIFY(!status.reachable);
            // No HTTP answer arrived, so there is no status code to report, and the detail is the
            // general offline text instead of a socket message.
            QVERIFY(!status.statusCode);
            QCOMPARE(status.detail, QStringLiteral("No Internet Access."));
        }
        // The list has a fixed order, health, server time, manifest, which the expected details in
        // the table below rely on as well.
        QCOMPARE(report.endpoints().at(1).label, QStringLiteral("Server time"));
    }

    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("health");
        QTest::addColumn<QByteArray>("serverTime");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QStringList>("details");
        QTest::newRow("all good") << QByteArray(R"({"status":"ok"})") << QByteArray(R"({"utc":"2024-01-01T00:00:00Z"})")
                                  << QByteArray(R"({"resources":[1,2,3]})")
                                  << QStringList{"ok", "2024-01-01T00:00:00Z", "3 resources"};
        // An empty utc value is treated like a missing one, and resources given as an object
        // counts as 0 instead of raising an error.
        QTest::newRow("odd values") << QByteArray(R"({"status":"degraded"})") << QByteArray(R"({"utc":""})")
                                    << QByteArray(R"({"resources":{}})")
                                    << QStringList{"Unexpected health status: degraded", "Missing utc value", "0 resources"};
        QTest::newRow("missing values") << QByteArray("{}") << QByteArray("{}") << QByteArray("{}")
                                        << QStringList{"Unexpected health status: null", "Missing utc value", "0 resources"};
    }

    void readingRules()
    {
        QFETCH(QByteArray, health);
        QFETCH(QByteArray, serverTime);
        QFETCH(QByteArray, manifest);
        QFETCH(QStringList, details);
        FakeHttpServer server;
        server.respond("GET", "/api/v1/health", 200, health);
        server.respond("GET", "/api/v1/server-time", 200, serverTime);
        server.respond("GET", "/api/v1/resources/manifest", 200, manifest);
        RemoteDuvDiagnosticsService service(ZYVApiConfig::forBaseUrl(server.baseUrl()));
        const auto report = runTask(service.check());
        // Holds for the odd and missing rows too, since a 200 answer with a JSON object is enough
        // to be reachable.
        QVERIFY(report.allReachable());
        QStringList got;
        for (const auto& status : report.endpoints()) {
            got << status.detail;
            QCOMPARE(status.statusCode.value_or(0), 200);
        }
        QCOMPARE(got, details);
        QCOMPARE(server.lastRequest("/api/v1/health").header("accept"), QStringLiteral("application/json"));
        // The probes are sent without credentials.
        QCOMPARE(server.lastRequest("/api/v1/health").headerCount("authorization"), 0);
    }

    // Gives each probe a different outcome, to show that one failure neither stops the others nor
    // changes their results.
    void failuresStayInTheirProbe()
    {
        FakeHttpServer server;
        server.respond("GET", "/api/v1/health", 200, "[1]");
        server.respond("GET", "/api/v1/server-time", 404, R"({"detail":"Not Found"})");
        server.respond("GET", "/api/v1/resources/manifest", 200, R"({"resources":[]})");
        RemoteDuvDiagnosticsService service(ZYVApiConfig::forBaseUrl(server.baseUrl()));
        const auto report = runTask(service.check());
        QVERIFY(!report.health.reachable);
        // The server did answer 200 here, but a body that is not an object leaves the code unset,
        // unlike the 404 below, which keeps its code.
        QVERIFY(!report.health.statusCode);
        QVERIFY(report.health.detail.contains("Expected a JSON object response."));
        QVERIFY(!report.serverTime.reachable);
        QCOMPARE(report.serverTime.statusCode.value_or(0), 404);
        QCOMPARE(report.serverTime.detail, QStringLiteral("HTTP 404"));
        QVERIFY(report.resourceManifest.reachable);
        QCOMPARE(report.resourceManifest.detail, QStringLiteral("0 resources"));
        QVERIFY(!report.allReachable());
    }
};

ZYV_TEST_MAIN(TestDuvDiagnostics)
#include "tst_duv_diagnostics.moc"
