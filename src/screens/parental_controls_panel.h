#pragma once

#include "screens/account_dialogs.h"

#include <QCoroTask>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zyv {

class ParentalControlsController;
class ServiceContainer;
class SettingsGroup;
class UserProfileController;
struct ParentalLimitChange;

// The parental password question: "Password" and, with confirmation, "Confirm password", which
// must agree. Its answer is the trimmed password, which may be empty.
AccountFormSpec parentalPasswordDialogSpec(const QString& title, const QString& action, bool includeConfirmation);

// The lock in the Account group: the main switch, the four section limits and the password
// buttons. Every change asks for the parental password first; a forgotten one is reset by
// proving the owner's e-mail address. Messages are snack bars.
class ParentalControlsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ParentalControlsPanel(ServiceContainer& services, QWidget* parent = nullptr);

    QCheckBox* enableSwitch() const { return m_enable; }
    QCheckBox* limitSwitch(int index) const { return m_limits.at(size_t(index)); }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* changeButton() const { return m_change; }
    SettingsGroup* limitsGroup() const { return m_limitsGroup; }
    QString subtitle() const;

private:
    void refresh();
    static QCoro::Task<> toggleControls(QPointer<ParentalControlsPanel> self, ParentalControlsController* controls,
                                        bool on);
    static QCoro::Task<> setSectionLimit(QPointer<ParentalControlsPanel> self, ParentalControlsController* controls,
                                         int index, bool value);
    static QCoro::Task<> changePassword(QPointer<ParentalControlsPanel> self, ParentalControlsController* controls);
    static QCoro::Task<> resetPassword(QPointer<ParentalControlsPanel> self, ParentalControlsController* controls,
                                       QPointer<UserProfileController> profiles);

    ParentalControlsController* m_controls = nullptr;
    QPointer<UserProfileController> m_profiles;
    bool m_serverConfigured = false;
    bool m_expansionSet = false;
    QCheckBox* m_enable = nullptr;
    QLabel* m_subtitle = nullptr;
    SettingsGroup* m_limitsGroup = nullptr;
    std::vector<QCheckBox*> m_limits;
    QPushButton* m_reset = nullptr;
    QPushButton* m_change = nullptr;
};

} // namespace zyv
