#pragma once

#include "ui/route_table.h"

namespace zyv {

// Every page the application opens by name: the shell's and each feature's.
RouteTable applicationRouteTable();

// The application's router over that table, for the frame's navigator.
RouteBuilder applicationRoutes();

} // namespace zyv
