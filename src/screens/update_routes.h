#pragma once

namespace zyv {

class RouteTable;

// "/updates", the update status page, and the "Updates" page of the application's installers.
void registerUpdateRoutes(RouteTable& table);

} // namespace zyv
