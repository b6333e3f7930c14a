#include "app/registration/service_registration.h"

#include "core/user_data/vocab_deck_repository.h"
#include "data/bible_repository.h"
#include "features/play/play_favorites_controller.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerPlayFavoritesService(ServiceContainer& c)
{
    c.addNotifying<PlayFavoritesController>(entries::kPlayFavoritesController, [](ServiceContainer&) {
        auto favorites = std::make_shared<PlayFavoritesController>(Preferences::shared());
        spawn(favorites->load(), "favourites load");
        return favorites;
    });
}

void registerStudyScopeService(ServiceContainer& c)
{
    // Reads the corpus (12) and the decks (33); the stored scopes load without being waited for.
    c.addNotifying<StudyScopeController>(entries::kStudyScopeController, [](ServiceContainer& s) {
        auto scopes = std::make_shared<StudyScopeController>(s.get<BibleRepository>(), s.get<VocabDeckRepository>(),
                                                             Preferences::shared());
        spawn(scopes->load(), "study scope load");
        return scopes;
    });
}

} // namespace zyv
