#pragma once

#include "core/access/user_access_profile.h"
#include "core/admin/admin_records.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zyv {

class AdminAccountService;
class AppButton;
class ServiceContainer;

QString adminCreatedStatusLabel(AdminCreatedAccountStatus status);   // "Free", "Restricted", "Owner/Admin"
QString adminAccountStatusLabel(AccountStatus status);   // "Anonymous", "Free", "Restricted"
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

// Changes one account's name, contact fields, admin flag and status, sets a new password or
// deletes the account. It closes with true after a change the server accepted.
class AdminAccountEditDialog final : public QFrame {
    Q_OBJECT
public:
    static constexpr const char* kRouteName = "adminAccountEdit";

    AdminAccountEditDialog(ServiceContainer& services, AdminAccountSummary account, QWidget* parent = nullptr);
    bool isBusy() const { return m_saving || m_resetting || m_deleting; }
    void save();
    void resetPassword();
    void deleteAccount();
    void setAdminSwitch(bool on);
    void setStatus(AdminCreatedAccountStatus status);
    AdminCreatedAccountStatus status() const { return m_status; }
    bool isAdminChecked() const { return m_isAdmin; }

signals:
    void closeRequested(QVariant result);
    void messageShown(const QString& text);

private:
    void say(const QString& text);
    void updateBusy();
    // One server action behind its busy flag: its message afterwards, and on success `onDone`
    // and the close with true.
    static QCoro::Task<> runAction(QPointer<AdminAccountEditDialog> self, bool AdminAccountEditDialog::*busy,
                                   std::function<QCoro::Task<>()> call, QString done, QString failurePrefix,
                                   std::function<void()> onDone = {});

    ServiceContainer& m_services;
    AdminAccountSummary m_account;
    bool m_isAdmin = false;
    AdminCreatedAccountStatus m_status = AdminCreatedAccountStatus::free;
    bool m_saving = false;
    bool m_resetting = false;
    bool m_deleting = false;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_displayName = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_phone = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_adminSwitch = nullptr;
    QComboBox* m_statusBox = nullptr;
    std::vector<AppButton*> m_buttons;   // Reset password, Delete, Cancel, Save
};

// Searches the server's accounts (100 at most) and lists them with their activity.
class AdminAccountManagePanel final : public QWidget {
    Q_OBJECT
public:
    explicit AdminAccountManagePanel(ServiceContainer& services, QWidget* parent = nullptr);
    void refresh();
    QLineEdit* searchField() const { return m_search; }
    // Opens the edit dialog over the page; a true result reloads the list.
    void edit(const AdminAccountSummary& account);

private:
    void showState(QWidget* state);

    ServiceContainer& m_services;
    QLineEdit* m_search = nullptr;
    QVBoxLayout* m_stateHost = nullptr;
    QPointer<QWidget> m_state;
    int m_generation = 0;
};

} // namespace zyv
