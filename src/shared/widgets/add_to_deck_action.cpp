#include "shared/widgets/add_to_deck_action.h"

#include "app/app_component.h"
#include "app/service_container.h"
#include "app/snack_bar.h"
#include "features/vocab_decks/add_to_vocab_deck_service.h"

namespace zyv {

QCoro::Task<> openAddToDeck(QPointer<QWidget> context, std::vector<VocabDeckCandidate> candidates)
{
    if (!context)
        co_return;
    auto* app = AppComponent::of(context);
    auto* decks = app ? app->services().find<AddToVocabDeckService>() : nullptr;
    // The add-to-deck sheet comes with the deck services; until they are registered no deck can
    // take the words.
    (void)candidates;
    if (!decks)
        SnackBarHost::show(context, kVocabDecksUnavailable);
    co_return;
}

} // namespace zyv
