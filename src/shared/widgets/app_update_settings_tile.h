#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace zyv {

class AppUpdateController;
class ResourceUpdateCoordinator;
class ServiceContainer;

// The settings screen's entry "Check for updates", which opens the "Updates" page.
class AppUpdateSettingsTile : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateSettingsTile(ServiceContainer& services, QWidget* parent = nullptr);
    QString subtitle() const;

private:
    void refresh();

    QPointer<AppUpdateController> m_controller;
    QPointer<ResourceUpdateCoordinator> m_coordinator;
    QLabel* m_subtitle = nullptr;
};

} // namespace zyv
