#pragma once

namespace zyv {

class RouteTable;

// The Lexicon's page: "/lexicon", its argument a Strong's key or a verse reference.
void registerLexiconRoutes(RouteTable& table);

} // namespace zyv
