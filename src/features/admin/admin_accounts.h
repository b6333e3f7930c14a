#pragma once

#include "core/access/user_access_profile.h"
#include "core/admin/admin_records.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zyv {

class AdminAccountService;
class AppButton;
class ServiceContainer;

QString adminCreatedStatusLabel(AdminCreatedAccountStatus status);   // "Free", "Restricted", "Owner/Admin"
QString adminStatusLabelFor(const UserAccessProfile& profile);
AdminCreatedAccountStatus adminStatusFromProfile(const UserAccessProfile& profile);
// The field messages of the create form, empty when the value passes.
QString adminUsernameRuleMessage(const QString& username);
QString adminPasswordRuleMessage(const QString& password);
QString adminCreatedMessage(const QString& username, const UserAccessProfile& created);
QString adminAccountTileTitle(const AdminAccountSummary& account);
QString adminAccountTileSubtitle(const AdminAccountSummary& account);

// Creates a server account while the admin stays signed in.
class AdminAccountCreatePanel final : public QWidget {
    Q_OBJECT
public:
    explicit AdminAccountCreatePanel(ServiceContainer& services, QWidget* parent = nullptr);
    bool isCreating() const { return m_creating; }
    void createAccount();

signals:
    void created();

private:
    void setCreating(bool creating);

    ServiceContainer& m_services;
    bool m_creating = false;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_displayName = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_usernameError = nullptr;
    QLabel* m_passwordError = nullptr;
    QComboBox* m_status = nullptr;
    AppButton* m_create = nullptr;
};

// Searches the server's accounts (100 at most) and lists them with their activity.
class AdminAccountManagePanel final : public QWidget {
    Q_OBJECT
public:
    explicit AdminAccountManagePanel(ServiceContainer& services, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* searchField() const { return m_search; }

private:
    void showState(QWidget* state);

    ServiceContainer& m_services;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_stateHost = nullptr;
    QPointer<QWidget> m_state;
    int m_generation = 0;
};

} // namespace zyv
