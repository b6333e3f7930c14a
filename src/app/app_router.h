#pragma once

#include "ui/navigator.h"
#include "ui/route_table.h"

#include <memory>

namespace zyv {

class ServiceContainer;

// Turns a route name (and its arguments) into a page of the stack, looked up in a route table.
// In-app links, friendly web paths and web addresses with a "link" or "to" query are accepted
// wherever a route name is; an empty name is the root "/", and a name the table does not hold
// opens the Read route's page with the given arguments. The route keeps the resolved settings,
// so a page reads its own arguments from its route.
class AppRouter {
public:
    // Throws std::logic_error when the table has no Read route to fall back on.
    explicit AppRouter(RouteTable pages);

    std::unique_ptr<Route> onGenerateRoute(const RouteSettings& settings, ServiceContainer& services) const;

    // The name and arguments that a route name stands for (a link resolved to its target).
    static RouteSettings resolveSettings(const RouteSettings& settings);

private:
    RouteTable m_pages;
};

} // namespace zyv
