#pragma once

#include "settings/settings_section.h"

#include <QFrame>
#include <QPointer>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zyv {

class ServiceContainer;
class UserProfileController;

// The account panel: who uses the app (avatar, name, state, contact lines), the latest badges,
// and the account actions for the current state. It rebuilds whenever the profile controller
// notifies; its dialogs and flows live in account_dialogs and profile_dialogs. The optional
// action starts once when the panel opens (a new action starts again).
class AccountPanel : public QFrame {
    Q_OBJECT
public:
    AccountPanel(ServiceContainer& services, std::optional<AccountSettingsAction> accountAction = std::nullopt,
                 QWidget* parent = nullptr);

    void setAccountAction(std::optional<AccountSettingsAction> action);
    std::optional<AccountSettingsAction> accountAction() const { return m_accountAction; }
    bool initialActionHandled() const { return m_initialActionHandled; }
    // The action buttons of the current state, in order (the prompt's two not included).
    QList<QPushButton*> actionButtons() const;

private:
    void rebuild();
    void runInitialAction();
    QWidget* stateSummary(QWidget* parent);
    QWidget* badgeSummary(QWidget* parent);
    QWidget* signInPrompt(QWidget* parent, bool busy);
    QWidget* actionsRow(QWidget* parent);

    ServiceContainer& m_services;
    QPointer<UserProfileController> m_controller;
    std::optional<AccountSettingsAction> m_accountAction;
    bool m_initialActionHandled = false;
    bool m_serverConfigured = false;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

// The summary's small lines: the state's line and the trimmed username, e-mail and phone, the
// blank ones left out.
struct UserAccessProfile;
QStringList accountDetailLines(const UserAccessProfile& profile);
// "Badges", "1 badge", "7 badges".
QString accountBadgeHeader(int count);

} // namespace zyv
