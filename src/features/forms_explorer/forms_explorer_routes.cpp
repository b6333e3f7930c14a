/*
 * Creates a FormsExplorerScreen for the Forms Explorer route, handing it the route's arguments, or
 * default ones when routeArgumentAs finds none of the expected type.
 */
#include "features/forms_explorer/forms_explorer_routes.h"

#include "core/links/app_link_resolver.h"
#include "features/forms_explorer/forms_explorer_screen.h"
#include "ui/route_table.h"

namespace zyv {

void registerFormsExplorerRoutes(RouteTable& table)
{
    table.add(routes::formsExplorer, [](const RouteSettings& settings, ServiceContainer& services) -> QWidget* {
        return new FormsExplorerScreen(
            services, routeArgumentAs<FormsExplorerRouteArgs>(settings.arguments).value_or(FormsExplorerRouteArgs{}));
    });
}

} // namespace zyv
