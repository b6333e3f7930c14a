// A stand-in for the application module: tst_runner copies it as libapp.so into a temporary data
// folder and starts the runner on it. It writes what it sees to the file ZYV_FAKE_REPORT, a
// "key=value" line each, and behaves as ZYV_FAKE_MODE asks:
//   (empty)        sets its page a few turns after the entry, reports the window, closes it
//   second-window  the same, with another top-level window open when it closes the main one
//   return-1       the entry fails
//   exit-later     the entry succeeds, the start-up after it fails
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace {

void reportLine(const QString& key, const QString& value)
{
    QFile file(qEnvironmentVariable("ZYV_FAKE_REPORT"));
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write((key + u'=' + value + u'\n').toUtf8());
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Calls `done` once `condition` holds, looking on each turn of the event loop; gives up (and ends
// the program with code 2) after a generous bound, so that a fault ends the run rather than hangs it.
void whenTrue(QObject* context, std::function<bool()> condition, std::function<void()> done, int turnsLeft = 3000)
{
    if (condition()) {
        done();
        return;
    }
    if (turnsLeft == 0) {
        reportLine("gave-up", "1");
        QCoreApplication::exit(2);
        return;
    }
    QTimer::singleShot(5, context, [=] { whenTrue(context, condition, done, turnsLeft - 1); });
}

void reportWindow(QMainWindow* window)
{
    reportLine("visible", flag(window->isVisible()));
    reportLine("minimized", flag(window->isMinimized()));
    reportLine("maximized", flag(window->isMaximized()));
    reportLine("size", QStringLiteral("%1x%2").arg(window->width()).arg(window->height()));
    reportLine("title", window->windowTitle());
    QStringList sizes;
    for (const QSize& size : window->windowIcon().availableSizes())
        sizes << QString::number(size.width());
    reportLine("icon-sizes", sizes.join(u','));
    const QImage picture = window->grab().toImage();
    reportLine("picture", QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()));
}

void setPageLater(QMainWindow* window, bool secondWindow)
{
    QPointer<QMainWindow> target(window);
    // Two turns later, as the real start-up's awaited steps are.
    QTimer::singleShot(0, window, [target, secondWindow] {
        QTimer::singleShot(0, target, [target, secondWindow] {
            reportLine("visible-before-page", flag(target->isVisible()));
            auto* page = new QLineEdit;
            target->setCentralWidget(page);
            reportLine("visible-after-page", flag(target->isVisible()));
            whenTrue(target, [target] { return target->isVisible(); }, [target, page, secondWindow] {
                reportWindow(target);
                target->activateWindow();
                whenTrue(target, [target] { return target->isActiveWindow(); }, [target, page, secondWindow] {
                    reportLine("focus", flag(QApplication::focusWidget() == page));
                    if (secondWindow) {
                        auto* other = new QWidget;
                        other->setWindowTitle(QStringLiteral("Another window"));
                        other->resize(200, 100);
                        other->show();
                    }
                    reportLine("closing", "1");
                    target->close();
                });
            });
        });
    });
}

} // namespace

extern "C" __attribute__((visibility("default"))) int zyv_module_main(QMainWindow* window, int argc, char** argv)
{
    reportLine("argc", QString::number(argc));
    for (int i = 0; i < argc; ++i)
        reportLine(QStringLiteral("arg%1").arg(i), QString::fromLatin1(QByteArray(argv[i]).toHex()));
    reportLine("argv-end-null", flag(argv[argc] == nullptr));
    reportLine("visible-at-entry", flag(window->isVisible()));
    const QString mode = qEnvironmentVariable("ZYV_FAKE_MODE");
    if (mode == QLatin1String("return-1")) {
        window->setCentralWidget(new QLineEdit);
        return 1;
    }
    if (mode == QLatin1String("exit-later")) {
        QTimer::singleShot(0, window, [] { QCoreApplication::exit(1); });
        return 0;
    }
    setPageLater(window, mode == QLatin1String("second-window"));
    return 0;
}
