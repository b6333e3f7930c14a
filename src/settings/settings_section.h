#pragma once

#include <QMetaType>

namespace zyv {

// The group of the settings page that a "/settings" route opens expanded. `home` is the Account
// group. Only equality is used; the order is the page's order of declaration.
enum class SettingsSection { app, read, home, learn, play, discuss, about };

} // namespace zyv

Q_DECLARE_METATYPE(zyv::SettingsSection)
