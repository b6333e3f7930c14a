#include "support/test_home.h"

#include "core/user_data/owner_snapshot_store.h"
#include "core/user_data/user_database.h"
#include "platform/audio/audio_output.h"
#include "platform/preferences/preferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdlib>

namespace zyv::test {

namespace {
void setEnv(const char* name, const QString& value) { qputenv(name, value.toUtf8()); }
} // namespace

TestHome::TestHome()
{
    m_oldHome = qgetenv("ZYV_HOME");
    setEnv("ZYV_HOME", m_dir.path());
    resetProcessState();
}

TestHome::~TestHome()
{
    if (m_oldHome.isEmpty())
        qunsetenv("ZYV_HOME");
    else
        qputenv("ZYV_HOME", m_oldHome);
    resetProcessState();
}

QString TestHome::file(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }

void TestHome::resetProcessState()
{
    Preferences::resetShared();
    OwnerSnapshotStore::resetShared();
    // The process's user database keeps its connection to the file it first opened; left open,
    // it would go on writing into a home that is gone (SQLite then refuses: the file moved).
    UserDatabase::resetInstance();
}

void isolateTestProcess()
{
    // One folder for the whole process, removed when it exits. Temporary folders made later go
    // inside it, those of child processes too (a child a test kills cannot remove its own): a
    // child keeps the temporary folder it was given, so that both sides find the same sockets.
    const bool child = !qEnvironmentVariableIsEmpty("ZYV_TEST_TMPDIR");
    static QTemporaryDir root;
    root.setAutoRemove(true);
    const QString base = root.path();
    for (const char* sub : {"home", "tmp", "xdg/config", "xdg/cache", "xdg/data", "xdg/runtime", "zyv"})
        QDir().mkpath(QDir(base).filePath(QString::fromLatin1(sub)));
    setEnv("HOME", QDir(base).filePath("home"));
    setEnv("XDG_CONFIG_HOME", QDir(base).filePath("xdg/config"));
    setEnv("XDG_CACHE_HOME", QDir(base).filePath("xdg/cache"));
    setEnv("XDG_DATA_HOME", QDir(base).filePath("xdg/data"));
    setEnv("XDG_RUNTIME_DIR", QDir(base).filePath("xdg/runtime"));
    setEnv("ZYV_HOME", QDir(base).filePath("zyv"));
    if (!child) {
        setEnv("TMPDIR", QDir(base).filePath("tmp"));
        setEnv("ZYV_TEST_TMPDIR", QDir(base).filePath("tmp"));
    }
}

void prepareTestProcess()
{
    isolateTestProcess();
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    selectMediaBackend();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setApplicationName(QStringLiteral("Morrowlark"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morrowlark"));
}

void endNetworkRequests()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const auto managers = app->findChildren<QNetworkAccessManager*>(Qt::FindDirectChildrenOnly);
    for (QNetworkAccessManager* manager : managers) {
        for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>())
            if (reply->isRunning())
                reply->abort();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    qDeleteAll(managers);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zyv::test
