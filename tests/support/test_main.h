#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>

namespace zyv::test {

using TestEntryPoint = int (*)(int argc, char** argv);

// Files a test's entry under its unit's name (tst_x for …/tst_x.cpp). The tests of one folder
// share a program; CTest runs each test as that program with the test's name first.
bool registerTestEntry(const char* sourceFile, TestEntryPoint entry);

// Runs the test named by argv[1] (without that argument), or the only test the program holds.
int runRegisteredTest(int argc, char** argv);

// The arguments that start this same test again in a child process: a folder's program needs the
// test's name first.
QStringList selfArguments(QStringList arguments);

// Points the process at a fresh temporary home and configuration folders, so that no test reads
// or leaves settings in the user's own (a theme one run saved would decide the next run's colours).
void isolateTestProcess();

// The same, with the application settings every widget test shares, before the application object
// exists; used by ZYV_TEST_MAIN so every test starts clean.
void prepareTestProcess();

// Ends the UI thread's requests still on their way and lets their ends be delivered, before the
// application object goes: a request its network thread is torn down in the middle of leaves
// objects behind, which the leak checker then reports against the test.
void endNetworkRequests();

} // namespace zyv::test

// The body of a test's entry, as Qt Test's own main would run it. Its names carry the test
// object's, so that a unity batch of a folder's tests holds several entries.
#define ZYV_TEST_ENTRY_(TestObject, ...)                                                           \
    namespace {                                                                                    \
    int zyvTestEntry_##TestObject(int argc, char** argv)                                           \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        const int status = QTest::qExec(&tc, argc, argv);                                          \
        ::zyv::test::endNetworkRequests();                                                         \
        return status;                                                                             \
    }                                                                                              \
    [[maybe_unused]] const bool zyvTestRegistered_##TestObject =                                   \
        ::zyv::test::registerTestEntry(__FILE__, &zyvTestEntry_##TestObject);                      \
    }

// A clean temporary environment and the widgets application.
#define ZYV_TEST_MAIN(TestObject)                                                                  \
    ZYV_TEST_ENTRY_(TestObject, ::zyv::test::prepareTestProcess(); QApplication app(argc, argv);   \
                    app.setAttribute(Qt::AA_Use96Dpi, true);)

// Qt Test's QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN, as entries (those define main),
// each in a home of its own.
#define ZYV_QTEST_MAIN(TestObject)                                                                 \
    ZYV_TEST_ENTRY_(TestObject, ::zyv::test::isolateTestProcess(); QTEST_MAIN_SETUP())
#define ZYV_QTEST_GUILESS_MAIN(TestObject)                                                         \
    ZYV_TEST_ENTRY_(TestObject, ::zyv::test::isolateTestProcess(); QTEST_QAPP_SETUP(QCoreApplication))
#define ZYV_QTEST_APPLESS_MAIN(TestObject) ZYV_TEST_ENTRY_(TestObject, ::zyv::test::isolateTestProcess();)
