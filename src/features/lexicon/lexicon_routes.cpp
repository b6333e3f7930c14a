/*
 * Gives the route table a factory that makes a fresh LexiconScreen per call and hands it over
 * without a parent.
 */
#include "features/lexicon/lexicon_routes.h"

#include "core/links/app_link_resolver.h"
#include "features/lexicon/lexicon_screen.h"
#include "ui/route_table.h"

namespace zyv {

void registerLexiconRoutes(RouteTable& table)
{
    table.add(routes::lexicon, [](const RouteSettings& settings, ServiceContainer& services) -> QWidget* {
        return new LexiconScreen(services, settings.arguments);
    });
}

} // namespace zyv
