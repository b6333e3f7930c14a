// The runner: opens the main window and hands it to the application module, which it loads from
// its data folder. Everything else lives in the module.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QStringDecoder>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ModuleEntry = int (*)(QMainWindow* window, int argc, char** argv);

// The module's answer when another copy already runs on this home (it has been asked to come to
// the front).
constexpr int kAlreadyOpen = 3;

constexpr int kIconSizes[] = {16, 20, 24, 32, 40, 48, 256};

QString modulePath()
{
    const QString fromEnv = qEnvironmentVariable("ZYV_DATA_DIR");
    const QString dataDir = fromEnv.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath("data") : fromEnv;
    return QDir(dataDir).filePath("libapp.so");
}

bool showsDialogs()
{
    return qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen");
}

int fail(const QString& message)
{
    std::fprintf(stderr, "Morrowlark: %s\n", qPrintable(message));
    if (showsDialogs())
        QMessageBox::critical(nullptr, QStringLiteral("Morrowlark"), message);
    return 1;
}

int failToStart()
{
    const QString message = QStringLiteral("Failed to create view controller.");
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (showsDialogs())
        QMessageBox::critical(nullptr, QStringLiteral("Morrowlark"), message);
    return 1;
}

// The arguments after the program's name, taken before QApplication removes its own options.
// A text that is not valid UTF-8 is passed on as the empty text rather than with replacement marks.
std::vector<std::string> moduleArguments(int argc, char** argv)
{
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        // Stateless: a sequence cut off at the end is an error too, not a prefix kept for a
        // later chunk that never comes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(raw);
        out.push_back(decoder.hasError() ? std::string() : text.toStdString());
    }
    return out;
}

// Ends the application when it is closed, whatever other top-level windows remain open.
class RunnerWindow final : public QMainWindow {
protected:
    void closeEvent(QCloseEvent* event) override
    {
        QMainWindow::closeEvent(event);
        if (event->isAccepted())
            QCoreApplication::quit();
    }
};

// Shows the window once the module has given it its content, on the next turn of the event loop,
// so that the learner never sees it empty.
class ShowWhenContentSet final : public QObject {
public:
    explicit ShowWhenContentSet(QMainWindow* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

    void check()
    {
        if (m_shown || !m_window || !m_window->centralWidget())
            return;
        m_shown = true;
        m_window->removeEventFilter(this);
        QMetaObject::invokeMethod(this, [this] {
            if (!m_window)
                return;
            m_window->showNormal();
            // The content takes the keyboard when the window is activated, unless it chose a child.
            if (QWidget* content = m_window->centralWidget(); content && !m_window->focusWidget())
                content->setFocus(Qt::ActiveWindowFocusReason);
        }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // setCentralWidget adopts the widget first and lays it out after: look once it has returned.
        if (watched == m_window && event->type() == QEvent::ChildAdded)
            QMetaObject::invokeMethod(this, &ShowWhenContentSet::check, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QMainWindow> m_window;
    bool m_shown = false;
};

QIcon applicationIcon()
{
    // Read as PNG outright: a reader left to detect the format loads every image plugin on the
    // system (and their libraries) to ask each about the file, which costs the start-up several
    // milliseconds.
    QIcon icon;
    for (int size : kIconSizes) {
        QImageReader reader(QStringLiteral(":/icons/zyv_app_icon_%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = moduleArguments(argc, argv);
    std::vector<char*> moduleArgv;
    for (std::string& argument : arguments)
        moduleArgv.push_back(argument.data());
    moduleArgv.push_back(nullptr);

    // Lesson pages share one GL context with the web engine; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morrowlark"));
    QApplication::setOrganizationName(QStringLiteral("Morrowlark"));
    // The main window's close ends the program, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);

    RunnerWindow window;
    window.setWindowTitle(QStringLiteral("Morrowlark"));
    window.setWindowIcon(applicationIcon());
    window.setGeometry(10, 10, 1280, 720);

    QLibrary module(modulePath());
    if (!module.load())
        return fail(QStringLiteral("The application module could not be loaded (%1).").arg(module.errorString()));
    auto entry = reinterpret_cast<ModuleEntry>(module.resolve("zyv_module_main"));
    if (!entry)
        return fail(QStringLiteral("The application module has no entry point (%1).").arg(module.errorString()));

    auto* shower = new ShowWhenContentSet(&window);
    const int rc = entry(&window, int(arguments.size()), moduleArgv.data());
    if (rc == kAlreadyOpen) {
        std::fprintf(stderr, "Morrowlark is already open.\n");
        if (showsDialogs())
            QMessageBox::information(nullptr, QStringLiteral("Morrowlark"), QStringLiteral("Morrowlark is already open."));
        return 0;
    }
    if (rc != 0)
        return failToStart();
    shower->check();   // content set inside the entry
    // The module ends the loop with a non-zero code when its start-up fails after the entry.
    if (application.exec() != 0) {
        window.hide();
        return failToStart();
    }
    return 0;
}
