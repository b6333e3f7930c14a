/*
 * Binds two route names to factories, so the table can create a fresh screen when a route is
 * opened; the screens receive the service container and the route settings are ignored.
 */
#include "screens/update_routes.h"

#include "core/links/app_link_resolver.h"
#include "screens/update_status_screen.h"
#include "shared/widgets/app_update_screen.h"
#include "ui/route_table.h"

namespace zyv {

void registerUpdateRoutes(RouteTable& table)
{
    table.add(routes::updates, [](const RouteSettings&, ServiceContainer& services) -> QWidget* {
        return new UpdateStatusScreen(services);
    });
    table.add(kAppUpdatesRoute, [](const RouteSettings&, ServiceContainer& services) -> QWidget* {
        return new AppUpdateScreen(services);
    });
}

} // namespace zyv
