#pragma once

namespace zyv {

class RouteTable;

// The Forms Explorer's page: "/forms-explorer", opened empty unless its argument is a
// FormsExplorerRouteArgs.
void registerFormsExplorerRoutes(RouteTable& table);

} // namespace zyv
