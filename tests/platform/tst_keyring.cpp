#include "platform/credentials/credential_store.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

using namespace zyv;

// Runs inside a private session bus with gnome-keyring (tests/support/with_keyring.sh).
class TestKeyring : public QObject {
    Q_OBJECT
private slots:
    void secretsAreKeptInTheKeyring();
};

void TestKeyring::secretsAreKeptInTheKeyring()
{
    if (qEnvironmentVariable("ZYV_TEST_KEYRING") != "1")
        QSKIP("no private keyring session (dbus-run-session and gnome-keyring are needed)");
    const QString service = QStringLiteral("Morrowlark test keyring");
    {
        KeychainCredentialStore store(service);
        test::runTask(store.write("remoteAccount.accessToken", "kept-token"));
        if (!store.isPersistent())
            QSKIP("the Secret Service did not accept the secret on this machine");
    }
    // A new store (as after a restart) reads it back from the keyring, not from memory.
    KeychainCredentialStore again(service);
    QCOMPARE(test::runTask(again.read("remoteAccount.accessToken")).value_or(""), QString("kept-token"));
    QVERIFY(again.isPersistent());
    test::runTask(again.remove("remoteAccount.accessToken"));
    KeychainCredentialStore third(service);
    QVERIFY(!test::runTask(third.read("remoteAccount.accessToken")));
}

ZYV_TEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
