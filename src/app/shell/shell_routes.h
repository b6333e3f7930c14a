#pragma once

namespace zyv {

class RouteTable;

// The pages the application itself opens: the shell at each of its sections, the Play pages
// (a blocked Play opens the shell as the blocked section does) and the screens still shown as
// placeholders.
void registerShellRoutes(RouteTable& table);

} // namespace zyv
