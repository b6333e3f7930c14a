#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <elf.h>

#include <cstring>

namespace zyv {
// A declaration is enough, as only a pointer to the type is used, in the signature of the engine
// module's entry.
class LearnWebEngine;
}

class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void startsAndDrawsTheWindow();
    void missingModuleEndsWithAMessage();
    void brokenModuleEndsWithAMessage();
    void argumentsReachTheModuleInOrder_data();
    void argumentsReachTheModuleInOrder();
    void windowShowsOnlyOnceThePageIsSet();
    void scaledWindowHasTheScaledPicture_data();
    void scaledWindowHasTheScaledPicture();
    void closingTheWindowEndsTheProgramWithAnotherOpen();
    void failedStartEndsWithoutShowingTheWindow_data();
    void failedStartEndsWithoutShowingTheWindow();
    void webEngineLoadsWithItsOwnModule();

private:
    static QString runnerPath();
    static QProcessEnvironment environmentWithData(const QString& dataDir);
};

namespace {

// A data folder holding the tests' stand-in module as libapp.so, and the file it reports to.
struct FakeModuleRun {
    // Members are destroyed in reverse order, so the folder is removed after the process object
    // that works in it.
    QTemporaryDir dir;
    QProcess process;

    // Prepares the folder and the environment but starts nothing; startWith does that. An empty
    // mode asks the module for its ordinary run.
    explicit FakeModuleRun(const QString& mode, const QString& scaleFactor = {})
    {
        const QString built = QDir(QCoreApplication::applicationDirPath()).filePath("libzyv_fake_app_module.so");
        // QVERIFY would only return from the constructor and let the test go on without a module,
        // so a failed copy ends the whole test program.
        if (!QFile::copy(built, QDir(dir.path()).filePath("libapp.so")))
            qFatal("the stand-in module is not built beside the test: %s", qPrintable(built));
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("ZYV_DATA_DIR", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZYV_FAKE_REPORT", reportPath());
        env.insert("ZYV_FAKE_MODE", mode);
        // A scale factor inherited from the developer's desktop would change the picture's size,
        // so it is taken out unless the test asks for one.
        if (scaleFactor.isEmpty())
            env.remove("QT_SCALE_FACTOR");
        else
            env.insert("QT_SCALE_FACTOR", scaleFactor);
        process.setProcessEnvironment(env);
    }

    // A failed check returns from the test early and may leave the runner going. It is killed and
    // waited for here, before the folder under it is removed.
    ~FakeModuleRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString reportPath() const { return QDir(dir.path()).filePath("report.txt"); }

    // The module's "key=value" lines; a later line of a key wins.
    QHash<QString, QString> report() const
    {
        QFile file(reportPath());
        QHash<QString, QString> out;
        // Until the module has written its first line there is no file. The empty result lets a
        // test call this repeatedly while the runner is still starting.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Only the first "=" divides a line, so a value may hold more of them. In
            // "size=1280x720" it is at 4, which gives the key "size" and the value "1280x720". The
            // empty piece after the last line break has none (-1) and is passed over.
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return out;
    }

    void startWith(const QString& program, const QStringList& arguments = {}) { process.start(program, arguments); }
};

// The libraries that an ELF shared object names as needed (its dynamic section's DT_NEEDED).
QStringList neededLibraries(const QString& path)
{
    // The tables are read straight from the file, so nothing is loaded and the library's own
    // dependencies need not be present. A file that cannot be opened, or a table that runs past
    // its end, gives an empty list.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Gives a pointer only when the whole range lies in the file: with 100 bytes, 16 bytes at
    // offset 90 would end at 106, so the answer is null.
    const auto at = [&bytes](quint64 offset, quint64 size) {
        return offset + size <= quint64(bytes.size()) ? bytes.constData() + offset : nullptr;
    };
    Elf64_Ehdr header;
    if (!at(0, sizeof header))
        return {};
    // The headers are copied out because a position in the byte array need not have the alignment
    // that the struct requires.
    std::memcpy(&header, bytes.constData(), sizeof header);
    QStringList needed;
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        // The file header says where the section table starts and how far apart its entries are.
        // With entries of 64 bytes, the one at index 3 begins 192 bytes into the table.
        const char* raw = at(header.e_shoff + quint64(i) * header.e_shentsize, sizeof section);
        if (!raw)
            return {};
        std::memcpy(&section, raw, sizeof section);
        if (section.sh_type != SHT_DYNAMIC)
            continue;
        // The dynamic section holds no names itself. Its sh_link is the index of the section with
        // the strings that its entries point into.
        Elf64_Shdr strings;
        const char* rawStrings = at(header.e_shoff + quint64(section.sh_link) * header.e_shentsize, sizeof strings);
        if (!rawStrings)
            return {};
        std::memcpy(&strings, rawStrings, sizeof strings);
        // The sum in the condition admits whole entries only, so a remainder shorter than one
        // entry is not read.
        for (quint64 e = 0; e + sizeof(Elf64_Dyn) <= section.sh_size; e += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            const char* rawEntry = at(section.sh_offset + e, sizeof entry);
            if (!rawEntry)
                return {};
            std::memcpy(&entry, rawEntry, sizeof entry);
            // DT_NULL marks the end of the table; what follows it in the section is not part of
            // the list.
            if (entry.d_tag == DT_NULL)
                break;
            // The entry's value is an offset into the string section, where the name runs up to
            // its zero byte.
            if (entry.d_tag == DT_NEEDED && at(strings.sh_offset + entry.d_un.d_val, 1))
                needed << QString::fromLatin1(bytes.constData() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

} // namespace

// With a data folder /build/data the path is /build/data/../zyv_bible_app. Tests check that it
// exists before they start it.
QString TestRunner::runnerPath()
{
    // The runner lies beside the data folder that CTest names.
    return QDir(qEnvironmentVariable("ZYV_DATA_DIR")).absoluteFilePath("../zyv_bible_app");
}

// Built on the test's own environment, so the runner still finds whatever else it needs there. The
// offscreen platform lets it draw without a display.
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
    // A home of its own keeps the run apart from the user's files and from what other tests leave
    // behind.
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
    // A missing or unreadable picture gives a null image with size 0x0, so the size check covers
    // that too.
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
    // The exit code means something only after a normal exit, so a crash has to be ruled out
    // first.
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
    // Closing writes out the buffered text, so the runner finds the file with its content and not
    // an empty one.
    broken.close();
    QProcess p;
    p.setProcessEnvironment(environmentWithData(dir.path()));
    p.start(runnerPath(), {});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("Morrowlark:"));
}

void TestRunner::argumentsReachTheModuleInOrder_data()
{
    QTest::addColumn<QString>("shellArguments");
    QTest::addColumn<QList<QByteArray>>("expected");
    // The program's own name is not passed on: without arguments the module is to see an argc of
    // 0.
    QTest::newRow("none") << QString() << QList<QByteArray>{};
    // The toolkit's own -reverse stays; a byte that is not UTF-8 makes its argument empty.
    QTest::newRow("four") << QStringLiteral("one 'two words' -reverse \"$(printf '\\377')\"")
                          << QList<QByteArray>{"one", "two words", "-reverse", ""};
    // A sequence cut off at the end ("caf" and the first byte of "é") is not passed on as "caf".
    QTest::newRow("cut off") << QStringLiteral("\"caf$(printf '\\303')\" 'café'")
                             << QList<QByteArray>{"", "caf\xc3\xa9"};
}

void TestRunner::argumentsReachTheModuleInOrder()
{
    QFETCH(QString, shellArguments);
    QFETCH(QList<QByteArray>, expected);
    if (!QFile::exists(runnerPath()))
        QSKIP("the runner is not built next to the data folder");
    FakeModuleRun run(QString{});
    // Through the shell, so that the raw byte reaches the runner as it is.
    run.startWith("/bin/sh", {"-c", "exec \"$0\" " + shellArguments, runnerPath()});
    // The shell was replaced through exec, so the exit code here is the runner's own. Its path
    // came in as $0, apart from the command text, so spaces in it do no harm.
    QVERIFY(run.process.waitForFinished(30000));
    QCOMPARE(run.process.exitCode(), 0);
    const auto report = run.report();
    QCOMPARE(report.value("argc"), QString::number(expected.size()));
    // The module reports each argument in hex, which keeps line breaks and odd bytes from spoiling
    // the line-based report. Here it is turned back into bytes.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QByteArray::fromHex(report.value(QStringLiteral("arg%1").arg(i)).toLatin1()), expected[i]);
    // The list must end in a null pointer, as it does for main.
    QCOMPARE(report.value("argv-end-null"), "1");
}

void TestRunner::windowShowsOnlyOnceThePageIsSet()
{
    if (!QFile::exists(runnerPath()))
        QSKIP("the runner is not built next to the data folder");
    FakeModuleRun run(QString{});
    run.startWith(runnerPath());
    QVERIFY(run.process.waitForFinished(30000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    const auto report = run.report();
    QCOMPARE(report.value("visible-at-entry"), "0");
    QCOMPARE(report.value("visible-before-page"), "0");
    // Setting the page does not show the window at once: it is still hidden right after that call
    // and becomes visible on a later turn of the event loop.
    QCOMPARE(report.value("visible-after-page"), "0");
    QCOMPARE(report.value("visible"), "1");
    QCOMPARE(report.value("minimized"), "0");
    QCOMPARE(report.value("maximized"), "0");
    QCOMPARE(report.value("size"), "1280x720");
    QCOMPARE(report.value("title"), "Morrowlark");
    QCOMPARE(report.value("focus"), "1");
    QCOMPARE(report.value("icon-sizes"), "16,20,24,32,40,48,256");
}

// The window's size stays 1280x720 in logical units while the picture is counted in device pixels:
// at 1.25 it is 1280 x 1.25 = 1600 by 720 x 1.25 = 900.
void TestRunner::scaledWindowHasTheScaledPicture_data()
{
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("picture");
    QTest::newRow("1") << "1" << "1280x720";
    QTest::newRow("1.25") << "1.25" << "1600x900";
    QTest::newRow("1.5") << "1.5" << "1920x1080";
    QTest::newRow("1.75") << "1.75" << "2240x1260";
}

void TestRunner::scaledWindowHasTheScaledPicture()
{
    QFETCH(QString, factor);
    QFETCH(QString, picture);
    if (!QFile::exists(runnerPath()))
        QSKIP("the runner is not built next to the data folder");
    FakeModuleRun run(QString{}, factor);
    run.startWith(runnerPath());
    QVERIFY(run.process.waitForFinished(30000));
    QCOMPARE(run.process.exitCode(), 0);
    const auto report = run.report();
    QCOMPARE(report.value("size"), "1280x720");
    QCOMPARE(report.value("picture"), picture);
}

void TestRunner::closingTheWindowEndsTheProgramWithAnotherOpen()
{
    if (!QFile::exists(runnerPath()))
        QSKIP("the runner is not built next to the data folder");
    FakeModuleRun run("second-window");
    run.startWith(runnerPath());
    // The report is polled while the runner is still going. A runner that has already ended stops
    // the wait too, so an early crash does not cost the full 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(run.report().contains("closing") || run.process.state() == QProcess::NotRunning, 30000);
    // Within five seconds of the close, the second window still open.
    QVERIFY(run.process.state() == QProcess::NotRunning || run.process.waitForFinished(5000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    // Without this, a runner that ended with code 0 before the module closed its window would
    // pass.
    QCOMPARE(run.report().value("closing"), "1");
}

void TestRunner::failedStartEndsWithoutShowingTheWindow_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("entry returns 1") << "return-1";
    QTest::newRow("start-up fails after the entry") << "exit-later";
}

// In one mode the module sets a page and then returns 1; in the other its entry returns 0 and the
// event loop is ended with code 1 afterwards. Both must lead to the same message and exit code.
void TestRunner::failedStartEndsWithoutShowingTheWindow()
{
    QFETCH(QString, mode);
    if (!QFile::exists(runnerPath()))
        QSKIP("the runner is not built next to the data folder");
    FakeModuleRun run(mode);
    run.startWith(runnerPath());
    QVERIFY(run.process.waitForFinished(30000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 1);
    QVERIFY(run.process.readAllStandardError().contains("Failed to create view controller."));
    const auto report = run.report();
    QCOMPARE(report.value("argc"), "0");   // the module did run
    QVERIFY(!report.contains("visible"));
}

void TestRunner::webEngineLoadsWithItsOwnModule()
{
    // Loading and binding the engine's libraries costs every start tens of milliseconds: the
    // application module leaves them to the engine's module, which it loads for the first lesson video.
    const QDir data(qEnvironmentVariable("ZYV_DATA_DIR"));
    if (!QFile::exists(data.filePath("libapp.so")))
        QSKIP("the application module is not built in the data folder");
    const QStringList needed = neededLibraries(data.filePath("libapp.so"));
    // Also guards the loop below: neededLibraries gives an empty list on failure, and over an
    // empty list the loop would pass without checking anything.
    QVERIFY(needed.contains("libQt6Widgets.so.6"));
    for (const QString& library : needed)
        QVERIFY2(!library.startsWith("libQt6WebEngine") && !library.startsWith("libQt6WebChannel"), qPrintable(library));
    // The counterpart of the loop: the engine's libraries must be named by the separate module, so
    // that loading it brings them in.
    QVERIFY(neededLibraries(data.filePath("libapp_web_engine.so")).contains("libQt6WebEngineWidgets.so.6"));
    QLibrary engine(data.filePath("libapp_web_engine.so"));
    QVERIFY2(engine.load(), qPrintable(engine.errorString()));
    // The entry's own type: a call through another function type is undefined.
    using Entry = zyv::LearnWebEngine* (*)();
    // The symbol is looked up by its plain name and comes back null when the module does not
    // export it, hence the check before the call.
    const auto entry = reinterpret_cast<Entry>(engine.resolve("zyv_learn_web_engine"));
    QVERIFY(entry);
    QVERIFY(entry());
}

ZYV_TEST_MAIN(TestRunner)
#include "tst_runner.moc"
