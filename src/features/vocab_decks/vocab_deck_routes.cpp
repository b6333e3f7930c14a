/*
 * Registers the deck library's path with a factory that builds a new screen per call, without a
 * parent, so ownership passes on.
 */
#include "features/vocab_decks/vocab_deck_routes.h"

#include "core/links/app_link_resolver.h"
#include "features/vocab_decks/vocab_deck_library_screen.h"
#include "ui/route_table.h"

namespace zyv {

void registerVocabDeckRoutes(RouteTable& table)
{
    table.add(routes::vocabDecks, [](const RouteSettings& settings, ServiceContainer& services) -> QWidget* {
        return new VocabDeckLibraryScreen(services, settings.arguments);
    });
}

} // namespace zyv
