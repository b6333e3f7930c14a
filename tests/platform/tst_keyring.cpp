#include "platform/credentials/credential_store.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

using namespace zyv;

// Runs inside a private session bus with gnome-keyring (tests/support/with_keyring.sh).
class TestKeyring : public QObject {
    Q_OBJECT
private slots:
    void secretsAreKeptInTheKeyring();
    void aDeleteTheKeyringRefusesIsReported();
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
    test::runTask(third.remove("remoteAccount.accessToken"));   // already gone: no failure
}

void TestKeyring::aDeleteTheKeyringRefusesIsReported()
{
    if (qEnvironmentVariable("ZYV_TEST_KEYRING") != "1")
        QSKIP("no private keyring session (dbus-run-session and gnome-keyring are needed)");
    const QString service = QStringLiteral("Morrowlark test keyring locked");
    KeychainCredentialStore store(service);
    test::runTask(store.write("remoteAccount.accessToken", "kept-token"));
    if (!store.isPersistent())
        QSKIP("the Secret Service did not accept the secret on this machine");
    // Locked, the keyring answers a delete as done and keeps the item (nothing here can unlock it).
    QProcess lock;
    lock.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                             "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/aliases/default"});
    QVERIFY(lock.waitForFinished(10000));
    QCOMPARE(lock.exitCode(), 0);
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, test::runTask(store.remove("remoteAccount.accessToken")));
    // An entry that was never there is no failure, locked or not.
    test::runTask(store.remove("remoteAccount.otherToken"));
}

ZYV_TEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
