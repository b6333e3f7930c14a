#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void startsAndDrawsTheWindow();
    void missingModuleEndsWithAMessage();
    void brokenModuleEndsWithAMessage();

private:
    static QString runnerPath();
    static QProcessEnvironment environmentWithData(const QString& dataDir);
};

QString TestRunner::runnerPath()
{
    // The runner lies beside the data folder that CTest names.
    return QDir(qEnvironmentVariable("ZYV_DATA_DIR")).absoluteFilePath("../zyv_bible_app");
}

QProcessEnvironment TestRunner::environmentWithData(const QString& dataDir)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("ZYV_DATA_DIR", dataDir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

void TestRunner::startsAndDrawsTheWindow()
{
    if (!QFile::exists(runnerPath()))
        QSKIP("the runner is not built next to the data folder");
    zyv::test::TestHome home;
    QProcess p;
    auto env = environmentWithData(qEnvironmentVariable("ZYV_DATA_DIR"));
    env.insert("ZYV_HOME", home.path());
    env.insert("ZYV_SCREENSHOT", home.file("shot.png"));
    env.insert("ZYV_SCREENSHOT_DELAY_MS", "300");
    p.setProcessEnvironment(env);
    p.start(runnerPath(), {});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QImage shot(home.file("shot.png"));
    QCOMPARE(shot.size(), QSize(1280, 720));
}

void TestRunner::missingModuleEndsWithAMessage()
{
    if (!QFile::exists(runnerPath()))
        QSKIP("the runner is not built next to the data folder");
    QTemporaryDir empty;
    QProcess p;
    p.setProcessEnvironment(environmentWithData(empty.path()));
    p.start(runnerPath(), {});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("application module could not be loaded"));
}

void TestRunner::brokenModuleEndsWithAMessage()
{
    if (!QFile::exists(runnerPath()))
        QSKIP("the runner is not built next to the data folder");
    QTemporaryDir dir;
    QFile broken(QDir(dir.path()).filePath("libapp.so"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    QProcess p;
    p.setProcessEnvironment(environmentWithData(dir.path()));
    p.start(runnerPath(), {});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("Morrowlark:"));
}

ZYV_TEST_MAIN(TestRunner)
#include "tst_runner.moc"
