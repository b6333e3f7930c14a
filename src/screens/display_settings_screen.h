#pragma once

#include "screens/about_settings_panel.h"
#include "settings/settings_section.h"

#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace zyv {

class ServiceContainer;
class SettingsGroup;

// The account group's first line: why sign-in is unavailable without a server, or that the
// sign-in lasts only this run on a computer without a keyring. Empty when there is nothing to say.
QString accountNoticeText(bool serverConfigured, bool signedIn, bool keyringPersistent);

// The settings page on "/settings": seven collapsible groups over the shared services. It keeps
// no state of its own; every control reads and writes DisplaySettings at once.
class DisplaySettingsScreen : public QWidget {
    Q_OBJECT
public:
    DisplaySettingsScreen(ServiceContainer& services, std::optional<SettingsSection> section = std::nullopt,
                          bool expandSection = false, std::optional<AccountSettingsAction> accountAction = std::nullopt,
                          AboutSources about = AboutSources::application(), QWidget* parent = nullptr);

    // The page as the route argument asks for it: a section, route args, or anything else.
    static DisplaySettingsScreen* fromRouteArgument(ServiceContainer& services, const QVariant& argument,
                                                    QWidget* parent = nullptr);

    std::optional<SettingsSection> section() const { return m_section; }
    bool expandSection() const { return m_expandSection; }
    std::optional<AccountSettingsAction> accountAction() const { return m_accountAction; }
    SettingsGroup* group(SettingsSection section) const;
    QString accountNotice() const;

private:
    void refreshAccountNotice();

    ServiceContainer& m_services;
    std::optional<SettingsSection> m_section;
    bool m_expandSection = false;
    std::optional<AccountSettingsAction> m_accountAction;
    std::vector<std::pair<SettingsSection, SettingsGroup*>> m_groups;
    QLabel* m_accountNotice = nullptr;
};

} // namespace zyv
