#pragma once

#include "ui/navigator.h"

#include <memory>

namespace zyv {

class ServiceContainer;

// Turns a route name (and its arguments) into a page of the stack. In-app links, friendly web
// paths and web addresses with a "link" or "to" query are accepted wherever a route name is; a
// name that matches nothing opens the shell on Read. The route keeps the resolved settings, so a
// page reads its own arguments from its route.
class AppRouter {
public:
    static std::unique_ptr<Route> onGenerateRoute(const RouteSettings& settings, ServiceContainer& services);

    // The name and arguments that a route name stands for (a link resolved to its target).
    static RouteSettings resolveSettings(const RouteSettings& settings);
};

} // namespace zyv
