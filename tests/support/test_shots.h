#pragma once

#include "app/app_theme.h"
#include "settings/display_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace zyv::test {

// Whether screenshots were asked for (ZYV_TEST_SHOTS names the folder, or is any value for the
// current folder).
inline bool testShotsWanted() { return qEnvironmentVariableIsSet("ZYV_TEST_SHOTS"); }

// Gives the window the light or dark theme the app would apply.
inline void applyTestTheme(QWidget& window, bool dark)
{
    DisplaySettings settings;
    const ThemeData theme = dark ? AppTheme::dark(settings) : AppTheme::light(settings);
    AppTheme::setActive(theme);
    window.setPalette(theme.palette);
    QCoreApplication::processEvents();
}

// Saves `widget` as "<name>-light.png" or "<name>-dark.png" when screenshots were asked for.
inline void saveTestShot(QWidget& widget, const QString& name, bool dark)
{
    if (!testShotsWanted())
        return;
    QString folder = qEnvironmentVariable("ZYV_TEST_SHOTS");
    if (!QDir(folder).exists())
        folder = QDir::currentPath();
    widget.grab().save(QDir(folder).filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
}

} // namespace zyv::test
