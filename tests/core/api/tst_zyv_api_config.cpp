/*
 * Checks how the API address is chosen and how requests are built on it, then how network failures
 * and response bodies are read. The tables go from environment name, to base address with an
 * optional override, to the finished endpoint address. The last two tests decide which exceptions
 * count as being offline and what a response does with a body that is not a JSON object. No server
 * is started, because these calls work on values alone.
 */
#include "core/api/network_errors.h"
#include "core/api/zyv_api_config.h"
#include "core/api/zyv_http_client.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

class TestZYVApiConfig : public QObject {
    Q_OBJECT

private slots:
    // Names are matched after trimming and without regard to case, and an empty name means
    // production. The environment is stored as an int so that the table holds a plain built-in
    // type.
    void environmentNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("environment");
        QTest::newRow("stage with blanks") << " Stage " << int(ZYVApiEnvironment::staging);
        QTest::newRow("staging") << "staging" << int(ZYVApiEnvironment::staging);
        QTest::newRow("dev") << "DEV" << int(ZYVApiEnvironment::local);
        QTest::newRow("development") << "development" << int(ZYVApiEnvironment::local);
        QTest::newRow("upper production") << "PRODUCTION" << int(ZYVApiEnvironment::production);
        QTest::newRow("prod") << "prod" << int(ZYVApiEnvironment::production);
        QTest::newRow("empty") << "" << int(ZYVApiEnvironment::production);
    }

    void environmentNames()
    {
        QFETCH(QString, name);
        QFETCH(int, environment);
        QCOMPARE(int(zyvApiEnvironmentFromName(name)), environment);
    }

    void baseUrlChoice_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("local") << "local" << "" << "http://127.0.0.1:8000/api/v1";
        QTest::newRow("override slash") << "local" << " https://example.org/api/v1/ " << "https://example.org/api/v1";
        // One trailing slash is removed and no more, so two slashes leave one behind.
        QTest::newRow("override two slashes") << "local" << "https://example.org/api/v1//" << "https://example.org/api/v1/";
        // An override of blanks counts as absent, so the environment's own address is used.
        QTest::newRow("blank override") << "local" << "   " << "http://127.0.0.1:8000/api/v1";
    }

    void baseUrlChoice()
    {
        QFETCH(QString, environment);
        QFETCH(QString, override);
        QFETCH(QString, baseUrl);
        const auto config = ZYVApiConfig::fromSettings(environment, override);
        QCOMPARE(config.baseUrl(), baseUrl);
        QVERIFY(config.environment() == ZYVApiEnvironment::local);   // the override keeps the environment
    }

    // Only the start or the end of the hosted addresses is checked, so the host names can change
    // without touching this test.
    void hostedEnvironmentsUseHttps()
    {
        QVERIFY(ZYVApiConfig::fromSettings("staging", "").baseUrl().startsWith("https://"));
        QVERIFY(ZYVApiConfig::fromSettings("production", "").baseUrl().endsWith("/api/v1"));
        QCOMPARE(ZYVApiConfig::fromEnvironment(), ZYVApiConfig::fromEnvironment());
        QCOMPARE(toString(ZYVApiEnvironment::staging), QStringLiteral("ZYVApiEnvironment.staging"));
        QCOMPARE(displayName(ZYVApiEnvironment::local), QStringLiteral("Local"));
    }

    void endpoints_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("params");   // name, value, name, value...
        QTest::addColumn<QString>("uri");
        const QString base = "http://127.0.0.1:8000/api/v1";
        QTest::newRow("no slash") << "sync/game-scores" << QStringList{} << base + "/sync/game-scores";
        // Gives the same address as the row above: a leading slash on the path is optional and is
        // not doubled.
        QTest::newRow("slash") << "/sync/game-scores" << QStringList{} << base + "/sync/game-scores";
        QTest::newRow("parameter") << "/lexicon/search" << QStringList{"q", "H1"} << base + "/lexicon/search?q=H1";
        // Parameters passed in replace the path's whole query instead of being merged with it;
        // with none passed, the path's own query is kept.
        QTest::newRow("path query replaced") << "/x?a=1" << QStringList{"a", "2", "b", "3"} << base + "/x?a=2&b=3";
        QTest::newRow("path query kept") << "/x?a=1" << QStringList{} << base + "/x?a=1";
        // The ampersand must become %26, or it would split the value into two parameters.
        QTest::newRow("encoded value") << "/s" << QStringList{"q", "a&b c"} << base + "/s?q=a%26b%20c";
    }

    void endpoints()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, params);
        QFETCH(QString, uri);
        // A QMap iterates in key order, so the query comes out sorted by name whatever the order
        // in the row.
        QMap<QString, QString> map;
        // Walks the flat list in name and value pairs; the bound i + 1 would leave out a name
        // without a value.
        for (int i = 0; i + 1 < params.size(); i += 2)
            map.insert(params[i], params[i + 1]);
        const auto config = ZYVApiConfig::fromSettings("local", "");
        // Full encoding is needed for the comparison, as other formats may show %20 as a blank.
        QCOMPARE(config.endpoint(path, map).toString(QUrl::FullyEncoded), uri);
        QCOMPARE(config.healthUri().path(), QStringLiteral("/api/v1/health"));
    }

    void offlineErrors()
    {
        QVERIFY(isNoInternetAccessError(ZYVNetworkException()));
        // Besides the dedicated exception type, the message text of an ordinary exception is
        // examined, here for a refused connection or a timeout.
        QVERIFY(isNoInternetAccessError(std::runtime_error("SocketException: Connection refused (OS Error)")));
        QVERIFY(isNoInternetAccessError(std::runtime_error("TimeoutException after 0:00:08")));
        QVERIFY(!isNoInternetAccessError(std::runtime_error("FormatException: Unexpected character")));
        // A null exception pointer is accepted and counts as not offline.
        QVERIFY(!isNoInternetAccessError(std::exception_ptr()));
        QCOMPARE(networkErrorMessage(ZYVNetworkException()), QStringLiteral("No Internet Access."));
        // An error that is not about the connection keeps its own message.
        QCOMPARE(networkErrorMessage(std::make_exception_ptr(std::runtime_error("Bad thing"))), QStringLiteral("Bad thing"));
        QCOMPARE(networkErrorMessage(std::runtime_error("connection reset by peer")), QStringLiteral("No Internet Access."));
    }

    void jsonObjectOfResponse()
    {
        ZYVHttpResponse r{200, QStringLiteral("{}")};
        QVERIFY(r.jsonObject().empty());
        r.body = QStringLiteral("[1]");
        try {
            r.jsonObject();
            QFAIL("no error");
        } catch (const ZYVResponseFormatError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Expected a JSON object response."));
        }
        r.body = QStringLiteral("nope");
        // Text that is no JSON raises the parser's own error, while valid JSON of the wrong kind
        // raises ZYVResponseFormatError. Callers that handle both must catch both types.
        QVERIFY_THROWS_EXCEPTION(json::parse_error, r.jsonObject());
        // Asking the same unreadable body for its detail gives an empty string instead of an
        // exception.
        QCOMPARE(r.detail(), QString());
    }
};

ZYV_TEST_MAIN(TestZYVApiConfig)
#include "tst_zyv_api_config.moc"
