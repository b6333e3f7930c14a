#include "platform/credentials/credential_store.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace zyv;

class TestCredentials : public QObject {
    Q_OBJECT
private slots:
    void inMemoryRoundTrip();
    void keychainWithoutKeyringKeepsSecretsInMemory();
    void aDeleteTheKeyringCannotTakeIsReported();
    void aKeyringThatNeverAnswersTimesOut();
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

void TestCredentials::aKeyringThatNeverAnswersTimesOut()
{
    // A session bus that takes the connection and never says a word: the keyring's calls would
    // wait for ever. The store gives up after its time-out and keeps the secret for this run.
    QTemporaryDir dir;
    QLocalServer silent;
    const QString socket = dir.filePath(QStringLiteral("bus"));
    QVERIFY(silent.listen(socket));
    std::vector<QLocalSocket*> held;
    connect(&silent, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket* s = silent.nextPendingConnection())
            held.push_back(s);
    });
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());
    test::TestHome home;
    KeychainCredentialStore store(QStringLiteral("Morrowlark test"), std::chrono::milliseconds(500));
    QElapsedTimer clock;
    clock.start();
    test::runTask(store.write("remoteAccount.accessToken", "secret-token"), std::chrono::seconds(20));
    QVERIFY(!store.isPersistent());
    QCOMPARE(test::runTask(store.read("remoteAccount.accessToken")).value_or(""), QString("secret-token"));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

ZYV_TEST_MAIN(TestCredentials)
#include "tst_credentials.moc"
