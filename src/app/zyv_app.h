#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace zyv {

class AppComponent;
class ServiceContainer;
class ZYVApiConfig;

// Registers every long-lived service in its fixed order.
void registerServices(ServiceContainer& services, const ZYVApiConfig& config);

// The application root: the service graph and the frame built inside a host widget. Taking it down
// removes the frame first, then releases the services last to first.
class ZYVApp : public QObject {
    Q_OBJECT
public:
    explicit ZYVApp(QObject* parent = nullptr);
    ~ZYVApp() override;

    // Builds the container and the frame; the frame becomes the child of `host` (null: a window).
    AppComponent& build(QWidget* host);
    ServiceContainer& services() const { return *m_services; }
    AppComponent* component() const { return m_component; }

private:
    std::unique_ptr<ZYVApiConfig> m_config;
    std::unique_ptr<ServiceContainer> m_services;
    QPointer<AppComponent> m_component;
};

} // namespace zyv
