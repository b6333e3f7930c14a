#pragma once

// The running application for road tests: the main window over the app's own service graph,
// pointed at a fake server, and its pictures in both themes when ZYV_TEST_SHOTS names a folder.

#include "app/app_component.h"
#include "app/shell/app_shell.h"
#include "app/zyv_app.h"
#include "core/auth/user_profile_controller.h"
#include "settings/display_settings.h"
#include "support/app_window_shots.h"
#include "support/task_runner.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QDir>
#include <QMainWindow>
#include <QTest>

#include <algorithm>
#include <memory>

namespace zyv::test {

struct RoadApp {
    std::unique_ptr<QMainWindow> window;
    ZYVApp* app = nullptr;

    ~RoadApp()
    {
        window.reset();
        qunsetenv("ZYV_API_BASE_URL");
    }

    // Starts the app against `apiBaseUrl` in the light theme; true once the first page shows and
    // the profile is loaded.
    bool start(const QString& apiBaseUrl, QSize size = QSize(1280, 720))
    {
        DisplaySettings::setPlatformBrightnessOverride(Brightness::light);
        qputenv("ZYV_API_BASE_URL", apiBaseUrl.toUtf8());
        window = std::make_unique<QMainWindow>();
        window->resize(size);
        app = new ZYVApp(window.get());
        window->setCentralWidget(&app->build(window.get()));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        return waitUntil([&] { return navigator().depth() == 1; })
               && waitUntil([&] { return app->services().get<UserProfileController>().loaded(); });
    }

    Navigator& navigator() const { return app->component()->navigator(); }
    ServiceContainer& services() const { return app->services(); }
    AppShell* shell() const { return window->findChild<AppShell*>(); }

    // Taps the section in the first shell's bar; its page.
    QWidget* openSection(AppSection section) const
    {
        AppShell* first = shell();
        const auto sections = first->sections();
        const auto at = std::find(sections.begin(), sections.end(), section);
        if (at == sections.end())
            return nullptr;
        first->tapDestination(static_cast<int>(at - sections.begin()));
        return first->sectionPage(section);
    }

    void saveShots(const QString& name) const { saveAppWindowShots(*window, services().get<DisplaySettings>(), name); }
};

} // namespace zyv::test
