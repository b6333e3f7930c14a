#pragma once

#include "app/navigator.h"

#include <memory>

namespace zyv {

class ServiceContainer;

// Turns a route name (and its arguments) into a page of the stack.
class AppRouter {
public:
    static std::unique_ptr<Route> onGenerateRoute(const RouteSettings& settings, ServiceContainer& services);
};

} // namespace zyv
