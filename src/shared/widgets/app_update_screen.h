#pragma once

#include "ui/navigator.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace zyv {

class AppNavigationController;
class AppUpdateController;
class ResourceUpdateCoordinator;
class ServiceContainer;

// The route of the "Updates" page.
inline const QString kAppUpdatesRoute = QStringLiteral("/app-updates");

// The page "Updates": the installed version, the offered release with its download, install and
// re-check controls, the installer switch and the resource update panel. It keeps no state of its
// own and redraws on every change of the controller or the coordinator.
class AppUpdateScreen : public QWidget, public PopGuard {
    Q_OBJECT
public:
    explicit AppUpdateScreen(ServiceContainer& services, QWidget* parent = nullptr);

    // Leaving is refused while an installer starts.
    QCoro::Task<bool> willPop() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void firstCheck();

    QPointer<AppUpdateController> m_controller;
    QPointer<ResourceUpdateCoordinator> m_coordinator;
    QPointer<AppNavigationController> m_navigation;
    bool m_checkedOnce = false;

    QLabel* m_installed = nullptr;
    QProgressBar* m_checkingBar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_release = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_notes = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_readyText = nullptr;
    QLabel* m_gameHint = nullptr;
    QPushButton* m_install = nullptr;
    QLabel* m_unavailable = nullptr;
    QPushButton* m_downloadAgain = nullptr;
    QPushButton* m_download = nullptr;
    QProgressBar* m_installingBar = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_checkAgain = nullptr;
    QCheckBox* m_autoDownload = nullptr;
    QLabel* m_autoSubtitle = nullptr;
};

// Pushes the "Updates" page on the navigator that holds `context`.
void openAppUpdates(QWidget* context);

} // namespace zyv
