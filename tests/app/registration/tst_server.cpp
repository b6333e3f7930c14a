// The server's registration: the container keeps the configuration it was given, whatever becomes
// of the caller's object.
#include "app/registration/service_registration.h"
#include "platform/http/zyv_api_config.h"
#include "support/test_home.h"
#include "ui/service_container.h"

#include <QTest>

using namespace zyv;

// Registers a configuration from a temporary and from a local that changes afterwards, and reads
// each back through the container.
class TestServerRegistration : public QObject {
    Q_OBJECT
private slots:
    void configurationIsTheContainersCopy()
    {
        // The temporary is gone once the registration statement ends, so the lookup can only read
        // what the container holds itself.
        ServiceContainer fromTemporary;
        registerServerServices(fromTemporary, ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9")));
        QCOMPARE(fromTemporary.get<ZYVApiConfig>().baseUrl(), QStringLiteral("http://127.0.0.1:9"));

        ServiceContainer fromLocal;
        auto config = ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        registerServerServices(fromLocal, config);
        // Changed after registration: a container holding a reference to `config` would answer
        // with port 10 below.
        config = ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:10"));
        QCOMPARE(fromLocal.get<ZYVApiConfig>().baseUrl(), QStringLiteral("http://127.0.0.1:9"));
    }
};

ZYV_TEST_MAIN(TestServerRegistration)
#include "tst_server.moc"
