#pragma once

// Header only: a road test that includes it links nothing more than it already does.
#include "settings/display_settings.h"

#include <QDir>
#include <QTest>
#include <QWidget>

#include <utility>

namespace zyv::test {

// With ZYV_TEST_SHOTS set: the running application's window in the light and then the dark theme,
// saved as <name>-light.png and <name>-dark.png there; the light theme stays on afterwards.
inline void saveAppWindowShots(QWidget& window, DisplaySettings& settings, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZYV_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const auto& [preference, suffix] : {std::pair{AppThemePreference::light, "light"},
                                             std::pair{AppThemePreference::dark, "dark"}}) {
        settings.setThemePreference(preference);
        QTest::qWait(700);   // the shell's cross-fade
        window.grab().save(QDir(folder).filePath(name + QLatin1Char('-') + QLatin1String(suffix) + ".png"));
    }
    settings.setThemePreference(AppThemePreference::light);
}

} // namespace zyv::test
