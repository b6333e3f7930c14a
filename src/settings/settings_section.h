#pragma once

#include <QMetaType>

#include <optional>

namespace zyv {

// The group of the settings page that a "/settings" route opens expanded. `home` is the Account
// group. Only equality is used; the order is the page's order of declaration.
enum class SettingsSection { app, read, home, learn, play, discuss, about };

// An account action the settings page starts once as it opens.
enum class AccountSettingsAction { signup };

// The "/settings" argument that opens the Account group with an action.
struct SettingsRouteArgs {
    SettingsSection section = SettingsSection::home;
    bool expandSection = true;
    std::optional<AccountSettingsAction> accountAction;
};

} // namespace zyv

Q_DECLARE_METATYPE(zyv::SettingsSection)
Q_DECLARE_METATYPE(zyv::SettingsRouteArgs)
