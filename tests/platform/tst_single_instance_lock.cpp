/*
 * Checks that one folder has one lock holder at a time, and that what a dead or foreign program
 * left there does not block a start. Two-process cases run this same program again as a child,
 * limited to holdForParent. The child reports on standard output with "held" and "raised", and the
 * parent ends it by creating a file named release in the shared folder.
 */
#include "platform/paths/single_instance_lock.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using namespace zyv;

namespace {

// Names the folder for the child; when unset, holdForParent skips itself.
const char* const kChildFolderVariable = "ZYV_LOCK_CHILD_FOLDER";

// Each read empties the process's buffer, so the output is gathered in said: a word split as "he"
// and "ld\n" is still found.
bool saidSoFar(QProcess& child, QByteArray& said, const char* word)
{
    said += child.readAllStandardOutput();
    return said.contains(word);
}

// This test program again, running only `holdForParent` on `folder`; true once it holds the lock.
bool startHolder(QProcess& child, const QString& folder, QByteArray& said)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildFolderVariable), folder);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), test::selfArguments({QStringLiteral("holdForParent")}));
    return test::waitUntil([&] { return saidSoFar(child, said, "held\n"); }, std::chrono::seconds(30));
}

} // namespace

class TestSingleInstanceLock : public QObject {
    Q_OBJECT
private slots:
    void secondStartIsRefusedWhileTheFirstRuns();
    void lockOfACopyThatDiedIsTakenOver();
    void lockNobodyHoldsIsTakenOver_data();
    void lockNobodyHoldsIsTakenOver();
    void holdForParent();
};

void TestSingleInstanceLock::secondStartIsRefusedWhileTheFirstRuns()
{
    QTemporaryDir home;
    QProcess child;
    QByteArray said;
    QVERIFY(startHolder(child, home.path(), said));

    // The refused start can still reach the holder, which must then report the request itself.
    QVERIFY(!SingleInstanceLock::acquire(home.path()));
    QVERIFY(SingleInstanceLock::askHolderToRaise(home.path()));
    QTRY_VERIFY_WITH_TIMEOUT(saidSoFar(child, said, "raised\n"), 30000);

    QFile release(home.filePath(QStringLiteral("release")));
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.close();
    // The lock is tried again only after the child has ended, since until then it may still be
    // held.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const auto lock = SingleInstanceLock::acquire(home.path());
    QVERIFY(lock);
    QVERIFY(!SingleInstanceLock::acquire(home.path()));   // one holder within a process too
}

void TestSingleInstanceLock::lockOfACopyThatDiedIsTakenOver()
{
    QTemporaryDir home;
    QProcess child;
    QByteArray said;
    QVERIFY(startHolder(child, home.path(), said));
    // A killed process gets no chance to clean up, unlike the one released above.
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    // The lock file and the socket are left behind; neither stops the next start.
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("instance.lock"))));
    QVERIFY(SingleInstanceLock::acquire(home.path()));
}

void TestSingleInstanceLock::lockNobodyHoldsIsTakenOver_data()
{
    QTest::addColumn<QString>("left");
    QTest::newRow("empty file") << "empty";
    QTest::newRow("text") << "text";
    QTest::newRow("another program's process") << "pid";
    QTest::newRow("a folder of that name") << "folder";
}

// Whatever stands as instance.lock, no running copy holding it does not stop a start.
void TestSingleInstanceLock::lockNobodyHoldsIsTakenOver()
{
    QFETCH(QString, left);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("instance.lock"));
    if (left == QLatin1String("folder")) {
        // The inner folder makes it non-empty, so it cannot simply be removed as an empty one
        // could.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text ends in bytes that are not UTF-8. The pid case names this test's parent, which
        // is running, so a live process number alone must not count as a holder. The empty case
        // writes nothing.
        if (left == QLatin1String("text"))
            file.write("Morrowlark is running\n\xff\xfe");
        else if (left == QLatin1String("pid"))   // a live process, not a copy of the app
            file.write(QByteArray::number(qint64(getppid())) + "\nlocalhost\nbash\n");
    }
    const auto lock = SingleInstanceLock::acquire(home.path());
    QVERIFY(lock);
    QVERIFY(!SingleInstanceLock::acquire(home.path()));   // and held now
    // The folder is moved aside with its content, not deleted.
    if (left == QLatin1String("folder"))
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".aside/inside")));
}

// The first copy, run by the cases above in a process of its own.
void TestSingleInstanceLock::holdForParent()
{
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    if (folder.isEmpty())
        QSKIP("run as the other process of the two-process cases");
    // Held until the function returns, as the lock lasts only as long as this object.
    const auto lock = SingleInstanceLock::acquire(folder);
    QVERIFY(lock);
    connect(lock.get(), &SingleInstanceLock::raiseRequested, this, [] {
        std::fputs("raised\n", stdout);
        // Output to a pipe is buffered; without the flush the parent would wait for a word not yet
        // sent.
        std::fflush(stdout);
    });
    // Said only after the connection above is made, so a request sent on hearing it finds the
    // handler ready.
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    // The wait keeps the event loop running, which lets a raise request arrive; after a minute
    // without the file it fails, so a forgotten child ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("/release")), 60000);
}

ZYV_TEST_MAIN(TestSingleInstanceLock)
#include "tst_single_instance_lock.moc"
