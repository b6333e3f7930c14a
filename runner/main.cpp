// The runner: opens the main window and hands it to the application module, which it loads from
// its data folder. Everything else lives in the module.
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace {

using ModuleEntry = int (*)(QMainWindow* window, int argc, char** argv);

// The module's answer when another copy already runs on this home (it has been asked to come to
// the front).
constexpr int kAlreadyOpen = 3;

QString modulePath()
{
    const QString fromEnv = qEnvironmentVariable("ZYV_DATA_DIR");
    const QString dataDir = fromEnv.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath("data") : fromEnv;
    return QDir(dataDir).filePath("libapp.so");
}

int fail(const QString& message)
{
    std::fprintf(stderr, "Morrowlark: %s\n", qPrintable(message));
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen"))
        QMessageBox::critical(nullptr, QStringLiteral("Morrowlark"), message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Lesson pages share one GL context with the web engine; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morrowlark"));
    QApplication::setOrganizationName(QStringLiteral("Morrowlark"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Morrowlark"));
    window.setGeometry(10, 10, 1280, 720);

    QLibrary module(modulePath());
    if (!module.load())
        return fail(QStringLiteral("The application module could not be loaded (%1).").arg(module.errorString()));
    auto entry = reinterpret_cast<ModuleEntry>(module.resolve("zyv_module_main"));
    if (!entry)
        return fail(QStringLiteral("The application module has no entry point (%1).").arg(module.errorString()));

    const int rc = entry(&window, argc, argv);
    if (rc == kAlreadyOpen) {
        std::fprintf(stderr, "Morrowlark is already open.\n");
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen"))
            QMessageBox::information(nullptr, QStringLiteral("Morrowlark"), QStringLiteral("Morrowlark is already open."));
        return 0;
    }
    if (rc != 0)
        return fail(QStringLiteral("The application could not start."));
    window.show();
    return application.exec();
}
