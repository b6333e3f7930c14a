/*
 * Checks that the application's folders exist and lie where they should. The first case works
 * under the home that TestHome supplies; the second takes ZYV_HOME away and looks at the temporary
 * folder's place and permissions.
 */
#include "platform/paths/app_paths.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

using namespace zyv;

class TestAppPaths : public QObject {
    Q_OBJECT
private slots:
    void homeRootsEveryFolder();
    void temporaryFolderIsTheUsersOwn();
};

void TestAppPaths::homeRootsEveryFolder()
{
    test::TestHome home;
    for (const QString& dir : {AppPaths::documentsDir(), AppPaths::applicationSupportDir(), AppPaths::temporaryDir()}) {
        // The added slash keeps a sibling that merely begins with the home's name from passing.
        QVERIFY2(dir.startsWith(home.path() + "/"), qPrintable(dir));
        QVERIFY(QFileInfo(dir).isDir());
    }
}

void TestAppPaths::temporaryFolderIsTheUsersOwn()
{
    // Installers there are deleted and replaced: not the shared system folder, and closed to others.
    const QByteArray saved = qgetenv("ZYV_HOME");
    qunsetenv("ZYV_HOME");
    const QString dir = AppPaths::temporaryDir();
    // Put back before the first check, because a failing check returns from the function at once.
    qputenv("ZYV_HOME", saved);
    QVERIFY2(dir.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/"), qPrintable(dir));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Mode 0700 leaves nothing under this mask; 0750 would leave ReadGroup and ExeGroup and fail.
    QCOMPARE(QFileInfo(dir).permissions() & others, QFileDevice::Permissions());
    QVERIFY(QFileInfo(dir).permissions().testFlag(QFileDevice::WriteOwner));
}

ZYV_TEST_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
