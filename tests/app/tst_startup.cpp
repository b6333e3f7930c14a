/*
 * Runs runStartup with StartupSteps that write their names to a log, so the order of the steps and
 * the ones that survive a failure can be read afterwards. The other cases use real widgets: they
 * count the requests the orientation policy sends, format values with the default locale, and send
 * the single-instance signal to a window. The policy and its platform counter are static state, so
 * both orientation cases reset them before installing anything.
 */
#include "app/app_orientation_policy.h"
#include "app/startup.h"
#include "platform/paths/single_instance_lock.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDate>
#include <QLocale>
#include <QMainWindow>
#include <QTest>
#include <QWidget>

using namespace zyv;
using namespace std::chrono_literals;

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void stepsRunInOrder();
    void bootstrapFailureStopsBeforeAnyScreen();
    void activationAndWebViewNeverStopStartup();
    void orientationPolicyIsInstalledOnce();
    void orientationWaitsForAMeasuredWindow();
    void localeIsUnitedStatesEnglishWhateverTheMachine();
    void secondStartShowsTheWindowOnlyWithItsRoot();
};

namespace {
// The steps keep a reference to the caller's log, so the log must outlive the run. A test that
// replaces a step also removes its log entry, and the expected list is then shorter by that name.
StartupSteps recordingSteps(std::vector<QString>& log)
{
    StartupSteps s;
    s.bootstrap = [&log] { log.push_back("bootstrap"); };
    // The coroutine is an inner lambda without captures that gets the log as a parameter.
    // Parameters are copied into the coroutine frame, while captures stay in the lambda object and
    // may be gone when the coroutine resumes.
    s.activatePendingResources = [&log]() -> QCoro::Task<> {
        // Asynchronous: the next step must wait for it.
        return [](std::vector<QString>* l) -> QCoro::Task<> {
            co_await QCoro::sleepFor(10ms);
            l->push_back("activate");
        }(&log);
    };
    s.installOrientationPolicy = [&log] { log.push_back("orientation"); };
    s.prepareWebView = [&log]() -> QCoro::Task<> {
        return [](std::vector<QString>* l) -> QCoro::Task<> {
            co_await QCoro::sleepFor(5ms);
            l->push_back("webview");
        }(&log);
    };
    s.runRoot = [&log] { log.push_back("root"); };
    return s;
}
} // namespace

void TestStartup::stepsRunInOrder()
{
    std::vector<QString> log;
    test::runTask(runStartup(recordingSteps(log)));
    QCOMPARE(log, (std::vector<QString>{"bootstrap", "activate", "orientation", "webview", "root"}));
}

void TestStartup::bootstrapFailureStopsBeforeAnyScreen()
{
    std::vector<QString> log;
    auto steps = recordingSteps(log);
    steps.bootstrap = [] { throw std::runtime_error("no sqlite"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(runStartup(steps)));
    // The replacement bootstrap logs nothing, so an empty log means that no later step ran.
    QVERIFY(log.empty());
}

void TestStartup::activationAndWebViewNeverStopStartup()
{
    std::vector<QString> log;
    auto steps = recordingSteps(log);
    // Without co_await or co_return this is an ordinary function: it throws at the call, before a
    // task exists, so the failure does not come from awaiting.
    steps.activatePendingResources = []() -> QCoro::Task<> { throw std::runtime_error("bad staged file"); };
    steps.prepareWebView = []() -> QCoro::Task<> { throw std::runtime_error("no runtime"); };
    test::runTask(runStartup(steps));
    QCOMPARE(log, (std::vector<QString>{"bootstrap", "orientation", "root"}));
}

void TestStartup::orientationPolicyIsInstalledOnce()
{
    AppOrientationPolicy::resetForTests();
    OrientationPlatform::resetForTests();
    QWidget window;
    window.resize(800, 600);
    auto& first = AppOrientationPolicy::install(&window);
    QWidget other;
    auto& second = AppOrientationPolicy::install(&other);
    QCOMPARE(&first, &second);
    // The window already measures 800 by 600, so the one request is sent during install, before
    // the event loop runs.
    QCOMPARE(OrientationPlatform::requestCount(), 1);
    QTest::qWait(10);   // the post-frame call sends nothing more
    QCOMPARE(OrientationPlatform::requestCount(), 1);
}

void TestStartup::orientationWaitsForAMeasuredWindow()
{
    AppOrientationPolicy::resetForTests();
    OrientationPlatform::resetForTests();
    // Starts non-empty, so finding it empty later proves that the listener received an empty list
    // and was not merely left uncalled.
    QList<DeviceOrientation> sent{DeviceOrientation::PortraitUp};
    OrientationPlatform::setListener([&sent](const QList<DeviceOrientation>& o) { sent = o; });
    QWidget window;
    window.resize(0, 0);
    AppOrientationPolicy::install(&window);
    QTest::qWait(10);
    QCOMPARE(OrientationPlatform::requestCount(), 0);
    window.resize(640, 480);
    window.show();
    QTRY_COMPARE(OrientationPlatform::requestCount(), 1);
    QVERIFY(sent.isEmpty());   // every orientation
    // One landscape and one portrait size: neither may cause a second request.
    window.resize(700, 500);
    window.resize(300, 900);
    QCoreApplication::processEvents();
    QCOMPARE(OrientationPlatform::requestCount(), 1);
    AppOrientationPolicy::resetForTests();
}

void TestStartup::localeIsUnitedStatesEnglishWhateverTheMachine()
{
    // German would write 12.345,5, so the checks below cannot pass merely because the machine
    // already uses en_US.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    useApplicationLocale();
    const QLocale locale;
    QCOMPARE(locale.name(), QStringLiteral("en_US"));
    QCOMPARE(locale.toString(12345.5, 'f', 1), QStringLiteral("12,345.5"));
    QCOMPARE(locale.toString(QDate(2024, 3, 5), QLocale::ShortFormat), QStringLiteral("3/5/24"));
}

void TestStartup::secondStartShowsTheWindowOnlyWithItsRoot()
{
    QMainWindow window;
    QVERIFY(holdSingleInstance(&window));
    auto* lock = window.findChild<SingleInstanceLock*>();
    QVERIFY(lock);
    // A second start during start-up must not bring up an empty window.
    emit lock->raiseRequested();
    QVERIFY(!window.isVisible());
    // The central widget is the only thing that changes between the two signals, so it decides
    // whether the window is shown.
    window.setCentralWidget(new QWidget);
    emit lock->raiseRequested();
    QVERIFY(window.isVisible());
}

ZYV_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
