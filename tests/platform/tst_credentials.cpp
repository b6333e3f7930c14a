#include "platform/credentials/credential_store.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDirIterator>
#include <QTest>

using namespace zyv;

class TestCredentials : public QObject {
    Q_OBJECT
private slots:
    void inMemoryRoundTrip();
    void keychainWithoutKeyringKeepsSecretsInMemory();
    void aDeleteTheKeyringCannotTakeIsReported();
};

void TestCredentials::inMemoryRoundTrip()
{
    InMemoryCredentialStore store;
    QVERIFY(!test::runTask(store.read("remoteAccount.accessToken")));
    test::runTask(store.write("remoteAccount.accessToken", "tok"));
    QCOMPARE(test::runTask(store.read("remoteAccount.accessToken")).value_or(""), QString("tok"));
    test::runTask(store.remove("remoteAccount.accessToken"));
    QVERIFY(!test::runTask(store.read("remoteAccount.accessToken")));
    QVERIFY(!store.isPersistent());
}

void TestCredentials::keychainWithoutKeyringKeepsSecretsInMemory()
{
    // No session bus: the keyring cannot be reached. The secret still works for this run, and the
    // store says it is not kept; nothing is written to a file.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    test::TestHome home;
    KeychainCredentialStore store(QStringLiteral("Morrowlark test"));
    test::runTask(store.write("remoteAccount.accessToken", "secret-token"));
    QCOMPARE(test::runTask(store.read("remoteAccount.accessToken")).value_or(""), QString("secret-token"));
    QVERIFY(!store.isPersistent());
    test::runTask(store.remove("remoteAccount.accessToken"));   // only memory held it
    QVERIFY(!test::runTask(store.read("remoteAccount.accessToken")));
    QDirIterator it(home.path(), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            QVERIFY2(!f.readAll().contains("secret-token"), qPrintable(file));
    }
}

void TestCredentials::aDeleteTheKeyringCannotTakeIsReported()
{
    // Asked to delete before this run ever reached the keyring, a store that cannot reach it does
    // not know that the secret is gone: a sign-out must not take that for done.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    test::TestHome home;
    KeychainCredentialStore store(QStringLiteral("Morrowlark test"));
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, test::runTask(store.remove("remoteAccount.accessToken")));
}

ZYV_TEST_MAIN(TestCredentials)
#include "tst_credentials.moc"
