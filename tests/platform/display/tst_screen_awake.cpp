// Keeping the screen on over a private session bus: a small screen saver service of our own
// answers Inhibit and UnInhibit, and a bus without one stands for a desktop that offers none.
#include "platform/display/screen_awake.h"
#include "settings/screen_awake_service.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QtDBus/QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using test::waitUntil;

namespace {

// The desktop's side: hands out cookies and remembers what it was asked.
class FakeScreenSaver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // One entry for each call in the order of arrival, such as "UnInhibit 42". init() empties the
    // list before each test but leaves nextCookie alone.
    QStringList calls;
    // Raised before it is handed out, so the first cookie is 42. It keeps counting from test to
    // test.
    uint nextCookie = 41;

public slots:
    // Exported over D-Bus by slot name and argument types, so renaming this or changing its
    // signature would leave callers without a matching method.
    uint Inhibit(const QString& application, const QString& reason)
    {
        calls << QStringLiteral("Inhibit %1: %2").arg(application, reason);
        return ++nextCookie;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

// A dbus-daemon of its own for the test's life, listening in the test's temporary folder.
class PrivateBus {
public:
    // --nofork keeps the daemon a direct child that the destructor can end, and --print-address
    // makes it write its address to standard output, which is the line read here. If either wait
    // runs out after five seconds, the address stays empty and initTestCase() skips the tests.
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {"--session", "--nofork", "--print-address", "--address=unix:dir=" + QDir::tempPath()});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // The wait after kill() lets the process end before its QProcess is destroyed.
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    QString address() const { return m_address; }
    // Qt keeps connections by name and returns the existing one when a name is used again, so each
    // separate peer on the bus needs a name of its own.
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(m_address, name); }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace

class TestScreenAwake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Morrowlark"));
        m_bus = std::make_unique<PrivateBus>();
        if (m_bus->address().isEmpty())
            QSKIP("dbus-daemon could not start a private bus");
        m_desktop = std::make_unique<QDBusConnection>(m_bus->connect(QStringLiteral("desktop")));
        QVERIFY(m_desktop->isConnected());
    }
    void cleanupTestCase()
    {
        // A check that fails in switchAndReader() returns before that method drops the shared
        // instance, so it is dropped here too.
        ScreenAwake::setShared(nullptr);
        // Still null when initTestCase() skipped for want of a bus.
        if (m_desktop)
            QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
    void init() { m_saver.calls.clear(); }
    void cleanup()
    {
        // Withdrawn after each test, so noServiceHoldsNothing() finds a bus without the service
        // whatever ran before it.
        m_desktop->unregisterObject(QLatin1String(ScreenAwake::kPath));
        m_desktop->unregisterService(QLatin1String(ScreenAwake::kService));
    }

    void holdsAndReleases()
    {
        offerService();
        ScreenAwake awake(m_bus->connect(QStringLiteral("app-1")));
        QVERIFY(awake.available());
        awake.setHeld(true);
        QVERIFY(waitUntil([&] { return awake.cookie().has_value(); }));
        // 42 holds because this is the first test to call Inhibit; a test placed before it that
        // takes a cookie would shift the number.
        QCOMPARE(*awake.cookie(), 42u);
        awake.setHeld(true);   // already held: nothing more is sent
        awake.setHeld(false);
        QVERIFY(!awake.cookie());
        // The exact list below also proves that the repeated setHeld(true) sent nothing, since a
        // second Inhibit would show up in it.
        QVERIFY(waitUntil([&] { return m_saver.calls.size() == 2; }));
        QCOMPARE(m_saver.calls, (QStringList{"Inhibit Morrowlark: Reading with the screen kept on", "UnInhibit 42"}));
    }

    void releaseBeforeTheCookieCame()
    {
        offerService();
        ScreenAwake awake(m_bus->connect(QStringLiteral("app-2")));
        QSignalSpy answers(&awake, &ScreenAwake::answered);
        awake.setHeld(true);
        awake.setHeld(false);   // the Inhibit answer is still on its way
        // Two answers are awaited, one for each call. Waiting for an empty cookie would prove
        // nothing, as there is none at the start either.
        QVERIFY(waitUntil([&] { return answers.size() >= 2; }));
        QVERIFY(!awake.cookie());
        QCOMPARE(m_saver.calls.size(), 2);
        QVERIFY(m_saver.calls[0].startsWith("Inhibit "));
        // nextCookie still holds the number handed out last, so the release must carry the cookie
        // that arrived after setHeld(false).
        QCOMPARE(m_saver.calls[1], QStringLiteral("UnInhibit %1").arg(m_saver.nextCookie));
    }

    void noServiceHoldsNothing()
    {
        ScreenAwake awake(m_bus->connect(QStringLiteral("app-3")));
        QVERIFY(!awake.available());
        awake.setHeld(true);
        // held() keeps the wish even when nobody can grant it; the cookie tells whether a service
        // did.
        QVERIFY(awake.held());
        QVERIFY(!awake.cookie());
        // The other way to have no service: a connection that never reached a bus.
        ScreenAwake offline(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "offline"));
        QVERIFY(!offline.available());
        offline.setHeld(true);
        QVERIFY(!offline.cookie());
        QCOMPARE(m_saver.calls, QStringList());
    }

    // The switch holds the screen only while the reader shows.
    void switchAndReader_data()
    {
        QTest::addColumn<bool>("keepOn");
        QTest::addColumn<bool>("readerShown");
        QTest::newRow("on, reading") << true << true;
        QTest::newRow("on, elsewhere") << true << false;
        QTest::newRow("off, reading") << false << true;
    }
    void switchAndReader()
    {
        QFETCH(bool, keepOn);
        QFETCH(bool, readerShown);
        offerService();
        // Puts the shared instance on the private bus, so the static service functions talk to the
        // fake desktop.
        ScreenAwake::setShared(std::make_unique<ScreenAwake>(m_bus->connect(QStringLiteral("app-shared"))));
        QVERIFY(ScreenAwakeService::available());
        test::runTask(ScreenAwakeService::setKeepScreenOn(keepOn));
        ScreenAwakeService::setReaderShown(readerShown);
        const bool held = keepOn && readerShown;
        QCOMPARE(ScreenAwakeService::holding(), held);
        // Waiting for the cookie first keeps this apart from the case where the release overtakes
        // the answer.
        if (held)
            QVERIFY(waitUntil([] { return ScreenAwake::shared().cookie().has_value(); }));
        // Leaving the reader lets the screen go.
        ScreenAwakeService::setReaderShown(false);
        QVERIFY(!ScreenAwakeService::holding());
        // A held row expects one Inhibit and one UnInhibit; with just one of the two conditions
        // met, nothing may reach the desktop.
        QVERIFY(waitUntil([&] { return m_saver.calls.size() == (held ? 2 : 0); }));
        // The switch and the shared instance outlive this method, so both are reset for the next
        // data row.
        test::runTask(ScreenAwakeService::setKeepScreenOn(false));
        ScreenAwake::setShared(nullptr);
    }

private:
    void offerService()
    {
        QVERIFY(m_desktop->registerService(QLatin1String(ScreenAwake::kService)));
        // The exported interface name comes from the Q_CLASSINFO of FakeScreenSaver, not from this
        // call. cleanup() undoes both registrations.
        QVERIFY(m_desktop->registerObject(QLatin1String(ScreenAwake::kPath), &m_saver, QDBusConnection::ExportAllSlots));
    }

    // Members are destroyed in reverse order, so the bus comes first here to outlive the desktop's
    // connection to it.
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<QDBusConnection> m_desktop;
    FakeScreenSaver m_saver;
};

ZYV_QTEST_GUILESS_MAIN(TestScreenAwake)
#include "tst_screen_awake.moc"
