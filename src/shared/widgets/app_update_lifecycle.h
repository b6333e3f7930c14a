#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace zyv {

class AppNavigationController;
class AppUpdateController;
class ResourceUpdateBanner;
class ResourceUpdateCoordinator;
class ServiceContainer;

// Wraps the application's content: runs the update check after the first frame, on every return
// to the foreground and hourly while in the foreground, and shows the resource update banner above
// the content while no game is active.
class AppUpdateLifecycle : public QWidget {
    Q_OBJECT
public:
    AppUpdateLifecycle(ServiceContainer& services, QWidget* child, std::function<void()> onOpenUpdateStatus,
                       QWidget* parent = nullptr, std::chrono::milliseconds interval = std::chrono::hours(1));

    bool inForeground() const { return m_foreground; }
    int checksStarted() const { return m_checks; }
    ResourceUpdateBanner* banner() const { return m_banner; }
    QWidget* child() const { return m_child; }
    // The hourly tick, as the timer runs it.
    void tick();
    void setApplicationState(Qt::ApplicationState state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runCheck();
    void placeBanner();

    QPointer<AppUpdateController> m_controller;
    QPointer<ResourceUpdateCoordinator> m_coordinator;
    QPointer<AppNavigationController> m_navigation;
    ResourceUpdateBanner* m_banner = nullptr;
    QWidget* m_child = nullptr;
    QTimer m_hourly;
    bool m_foreground = true;
    bool m_firstShown = false;
    int m_checks = 0;
};

} // namespace zyv
