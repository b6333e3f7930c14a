#include "app/zyv_app.h"

#include "app/app_component.h"
#include "app/route_observer.h"
#include "app/service_container.h"
#include "core/access/access_control_service.h"
#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "settings/display_settings.h"

namespace zyv {

void registerServices(ServiceContainer& c)
{
    // Entry numbers follow the service graph's order; gaps are services not built yet.
    c.addNotifying<DisplaySettings>(9, [](ServiceContainer&) { return std::make_shared<DisplaySettings>(); });
    c.addCreated<AccessControlService>(15, [](ServiceContainer&) { return std::make_shared<AccessControlService>(); });
    c.addNotifying<UserProfileController>(16,
                                          [](ServiceContainer&) { return std::make_shared<UserProfileController>(); });
    c.addDerived<UserAccessProfile, UserProfileController>(
        17,
        [](ServiceContainer& s) { return std::make_shared<UserAccessProfile>(s.get<UserProfileController>().profile()); },
        [](const UserAccessProfile& a, const UserAccessProfile& b) { return a == b; });
}

namespace {
std::vector<NavigatorObserver*> navigatorObservers(ServiceContainer&)
{
    return {&appRouteObserver()};
}
} // namespace

ZYVApp::ZYVApp(QObject* parent) : QObject(parent), m_services(std::make_unique<ServiceContainer>()) {}

ZYVApp::~ZYVApp()
{
    delete m_component.data();
    m_services->dispose();
}

AppComponent& ZYVApp::build(QWidget* host)
{
    registerServices(*m_services);
    m_services->start();
    m_component = new AppComponent(*m_services, navigatorObservers(*m_services), host);
    m_component->openInitialRoute();
    return *m_component;
}

} // namespace zyv
