/*
 * Checks how an environment name, an optional override and per-environment origins become the base
 * URL of an API, and how request URLs are built from it. It also checks how errors are sorted into
 * offline ones and others, and how a response body is read as a JSON object. An override wins over
 * the origins; a hosted environment with neither has an empty base URL, and requireConfigured then
 * throws ServerNotConfiguredError. That error counts as offline but keeps its own message. One
 * test changes a process-wide environment variable and puts it back before it checks anything.
 */
#include "platform/http/network_errors.h"
#include "platform/http/zyv_api_config.h"
#include "platform/http/zyv_http_client.h"
#include "support/test_home.h"

#include <QTest>

using namespace zyv;

class TestZYVApiConfig : public QObject {
    Q_OBJECT

private slots:
    void environmentNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("environment");
        // Blanks around the name and its letter case are ignored, and stage means the same as
        // staging.
        QTest::newRow("stage with blanks") << " Stage " << int(ZYVApiEnvironment::staging);
        QTest::newRow("staging") << "staging" << int(ZYVApiEnvironment::staging);
        QTest::newRow("dev") << "DEV" << int(ZYVApiEnvironment::local);
        QTest::newRow("development") << "development" << int(ZYVApiEnvironment::local);
        QTest::newRow("upper production") << "PRODUCTION" << int(ZYVApiEnvironment::production);
        QTest::newRow("prod") << "prod" << int(ZYVApiEnvironment::production);
        // A name left empty selects production, not local.
        QTest::newRow("empty") << "" << int(ZYVApiEnvironment::production);
    }

    void environmentNames()
    {
        QFETCH(QString, name);
        QFETCH(int, environment);
        // The enum is passed through the table as an int, so it needs no metatype registration for
        // QFETCH.
        QCOMPARE(int(zyvApiEnvironmentFromName(name)), environment);
    }

    void baseUrlChoice_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("local") << "local" << "" << "http://127.0.0.1:8000/api/v1";
        QTest::newRow("override slash") << "local" << " https://example.org/api/v1/ " << "https://example.org/api/v1";
        // Just one slash is taken off the end, so one of the two remains.
        QTest::newRow("override two slashes") << "local" << "https://example.org/api/v1//" << "https://example.org/api/v1/";
        // An override made of blanks counts as none, and the local default applies.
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

    void hostedEnvironments_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("stagingOrigin");
        QTest::addColumn<QString>("productionOrigin");
        QTest::addColumn<QString>("baseUrl");
        // The staging origin is filled in but must not stand in for the missing production one;
        // the next row checks the reverse.
        QTest::newRow("production without origin") << "production" << "https://s.example" << "" << "";
        QTest::newRow("staging without origin") << "staging" << "" << "https://p.example" << "";
        QTest::newRow("production origin") << "production" << "" << "https://p.example" << "https://p.example/api/v1";
        QTest::newRow("staging origin slash") << "stage" << "https://s.example/" << "" << "https://s.example/api/v1";
    }

    void hostedEnvironments()
    {
        QFETCH(QString, environment);
        QFETCH(QString, stagingOrigin);
        QFETCH(QString, productionOrigin);
        QFETCH(QString, baseUrl);
        const auto config = ZYVApiConfig::fromSettings(environment, "", {stagingOrigin, productionOrigin});
        QCOMPARE(config.baseUrl(), baseUrl);
        QCOMPARE(config.isConfigured(), !baseUrl.isEmpty());
        if (baseUrl.isEmpty()) {
            // Without a base URL, endpoint gives an empty URL and does not throw;
            // requireConfigured is the call that raises the error.
            QVERIFY(config.endpoint("/health").isEmpty());
            QVERIFY_THROWS_EXCEPTION(ServerNotConfiguredError, config.requireConfigured());
        } else {
            QCOMPARE(config.healthUri().toString(), baseUrl + "/health");
        }
        // An override still wins over a missing origin.
        QCOMPARE(ZYVApiConfig::fromSettings(environment, "https://self.example/api/v1", {}).baseUrl(),
                 QStringLiteral("https://self.example/api/v1"));
    }

    void processEnvironmentPointsAtAServer()
    {
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing. The isNull test below relies on this to restore exactly what was there.
        const QByteArray saved = qgetenv("ZYV_API_BASE_URL");
        qputenv("ZYV_API_BASE_URL", " http://127.0.0.1:9123/api/v1/ ");
        // Read while the variable is set. The old value is restored before the comparisons because
        // a failed QCOMPARE leaves the function at once and would leave the change behind for
        // later tests.
        const auto config = ZYVApiConfig::fromEnvironment();
        if (saved.isNull())
            qunsetenv("ZYV_API_BASE_URL");
        else
            qputenv("ZYV_API_BASE_URL", saved);
        QCOMPARE(config.baseUrl(), QStringLiteral("http://127.0.0.1:9123/api/v1"));
        QVERIFY(config.isConfigured());
    }

    void namesAndStability()
    {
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
        QTest::newRow("slash") << "/sync/game-scores" << QStringList{} << base + "/sync/game-scores";
        QTest::newRow("parameter") << "/lexicon/search" << QStringList{"q", "H1"} << base + "/lexicon/search?q=H1";
        // The path's own a=1 gives way to the a=2 passed in; with no parameters, as in the next
        // row, the query in the path stays.
        QTest::newRow("path query replaced") << "/x?a=1" << QStringList{"a", "2", "b", "3"} << base + "/x?a=2&b=3";
        QTest::newRow("path query kept") << "/x?a=1" << QStringList{} << base + "/x?a=1";
        // An unencoded & would end the value and begin another parameter, so it becomes %26, and
        // the space becomes %20.
        QTest::newRow("encoded value") << "/s" << QStringList{"q", "a&b c"} << base + "/s?q=a%26b%20c";
    }

    void endpoints()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, params);
        QFETCH(QString, uri);
        QMap<QString, QString> map;
        // Takes the list in pairs. The bound i + 1 leaves out a last name without a value, and the
        // map sorts by name, which sets the order in the URL.
        for (int i = 0; i + 1 < params.size(); i += 2)
            map.insert(params[i], params[i + 1]);
        const auto config = ZYVApiConfig::fromSettings("local", "");
        // Compared fully encoded, since QUrl's default text form may show %20 as a plain space.
        QCOMPARE(config.endpoint(path, map).toString(QUrl::FullyEncoded), uri);
        QCOMPARE(config.healthUri().path(), QStringLiteral("/api/v1/health"));
    }

    void offlineErrors()
    {
        QVERIFY(isNoInternetAccessError(ZYVNetworkException()));
        // A plain runtime_error has no type to go by, so the message text decides.
        QVERIFY(isNoInternetAccessError(std::runtime_error("SocketException: Connection refused (OS Error)")));
        QVERIFY(isNoInternetAccessError(std::runtime_error("TimeoutException after 0:00:08")));
        QVERIFY(!isNoInternetAccessError(std::runtime_error("FormatException: Unexpected character")));
        // A null exception_ptr holds no error, so it must not be reported as offline.
        QVERIFY(!isNoInternetAccessError(std::exception_ptr()));
        QCOMPARE(networkErrorMessage(ZYVNetworkException()), QStringLiteral("No Internet Access."));
        // An error that is not about the network keeps its own text; the next line shows a
        // connection error's text being replaced by the general message.
        QCOMPARE(networkErrorMessage(std::make_exception_ptr(std::runtime_error("Bad thing"))), QStringLiteral("Bad thing"));
        QCOMPARE(networkErrorMessage(std::runtime_error("connection reset by peer")), QStringLiteral("No Internet Access."));
        // A build without a server is offline for every caller, with its own words.
        QVERIFY(isNoInternetAccessError(std::make_exception_ptr(ServerNotConfiguredError())));
        QCOMPARE(networkErrorMessage(std::make_exception_ptr(ServerNotConfiguredError())),
                 QStringLiteral("No server is configured for this build."));
    }

    void jsonObjectOfResponse()
    {
        ZYVHttpResponse r{200, QStringLiteral("{}"), {}};
        QVERIFY(r.jsonObject().empty());
        // Valid JSON, but an array: this gives the response's own error type, while the malformed
        // body further down lets the library's parse_error through.
        r.body = QStringLiteral("[1]");
        try {
            r.jsonObject();
            QFAIL("no error");
        } catch (const ZYVResponseFormatError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Expected a JSON object response."));
        }
        r.body = QStringLiteral("nope");
        QVERIFY_THROWS_EXCEPTION(json::parse_error, r.jsonObject());
        // The body is still unreadable here. Unlike jsonObject, detail must answer with an empty
        // string and not throw.
        QCOMPARE(r.detail(), QString());
    }
};

ZYV_TEST_MAIN(TestZYVApiConfig)
#include "tst_zyv_api_config.moc"
