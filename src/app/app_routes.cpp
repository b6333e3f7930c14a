/*
 * Gathers the pages of the shell and the features in one table and wraps it in a router, which the
 * returned builder calls for each route. Each call of applicationRoutes() builds a table and
 * router of its own.
 */
#include "app/app_routes.h"

#include "app/app_router.h"
#include "app/shell/shell_routes.h"
#include "features/discuss/discuss_screen.h"
#include "features/discuss/topic_detail_page.h"
#include "features/forms_explorer/forms_explorer_routes.h"
#include "features/lexicon/lexicon_routes.h"
#include "features/vocab_decks/vocab_deck_routes.h"
#include "screens/update_routes.h"

namespace zyv {

RouteTable applicationRouteTable()
{
    RouteTable table;
    registerShellRoutes(table);
    registerLexiconRoutes(table);
    registerFormsExplorerRoutes(table);
    registerVocabDeckRoutes(table);
    registerDiscussRoutes(table);
    registerDiscussSearchRoute(table);
    registerUpdateRoutes(table);
    return table;
}

RouteBuilder applicationRoutes()
{
    // Copies of the closure share one router. A table without a Read route throws here, before any
    // navigation.
    return [router = std::make_shared<const AppRouter>(applicationRouteTable())](const RouteSettings& settings,
                                                                                  ServiceContainer& services) {
        return router->onGenerateRoute(settings, services);
    };
}

} // namespace zyv
