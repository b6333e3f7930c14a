#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace zyv::test {

// A temporary ZYV_HOME (documents, support and temporary folders) with HOME and XDG_* pointed
// inside it, so that Qt, GStreamer and PulseAudio caches stay out of the user's folders.
class TestHome {
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const;
    // Forgets process-wide stores (preferences) so the next read sees this home.
    static void resetProcessState();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// Points the process at a fresh temporary home before the application object exists; used by
// ZYV_TEST_MAIN so every test starts clean.
void prepareTestProcess();

} // namespace zyv::test

// Like QTEST_MAIN, with a clean temporary environment and the widgets application.
#define ZYV_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        zyv::test::prepareTestProcess();                                                           \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
