#include "app/app_router.h"

#include "app/shell_placeholder.h"

namespace zyv {

std::unique_ptr<Route> AppRouter::onGenerateRoute(const RouteSettings& settings, ServiceContainer& services)
{
    // Every name opens the shell until the route table exists.
    return std::make_unique<Route>(settings, RouteKind::page, new ShellPlaceholder(services));
}

} // namespace zyv
