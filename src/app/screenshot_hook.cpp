#include "app/screenshot_hook.h"

#include "app/app_component.h"
#include "app/navigator.h"
#include "platform/async/spawn.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace zyv {

void scheduleScreenshotIfRequested(QWidget* window, AppComponent& root)
{
    const QString file = qEnvironmentVariable("ZYV_SCREENSHOT");
    if (file.isEmpty())
        return;
    const QString route = qEnvironmentVariable("ZYV_SCREENSHOT_ROUTE");
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("ZYV_SCREENSHOT_DELAY_MS", &ok);
    if (!ok)
        delay = 1500;
    QPointer<QWidget> target(window);
    QPointer<AppComponent> component(&root);
    if (!route.isEmpty()) {
        QTimer::singleShot(200, window, [component, route] {
            if (component)
                spawn(component->navigator().pushNamed(route), "screenshot route");
        });
    }
    QTimer::singleShot(delay, window, [target, file] {
        if (!target)
            return;
        const bool saved = target->grab().save(file, "PNG");
        std::fprintf(stderr, "screenshot %s: %s\n", saved ? "saved" : "failed", qPrintable(file));
        QApplication::exit(saved ? 0 : 1);
    });
}

} // namespace zyv
