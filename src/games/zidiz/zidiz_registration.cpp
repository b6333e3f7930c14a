/*
 * Registers the game's play screen under "zidiz", along with two factories for its home page: one
 * for the verse selection panel and one for the tutorial button.
 */
#include "games/zidiz/zidiz_registration.h"

#include "data/bible_repository.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/zidiz/zidiz_game_play_screen.h"
#include "games/zidiz/zidiz_verse_selection_panel.h"
#include "shared/widgets/tutorial_help_button.h"
#include "ui/service_container.h"

namespace zyv {

using namespace Qt::StringLiterals;

void registerZidizGame(GameScreens& screens)
{
    GameHomeAdditions home;
    home.panel = [](const GameHomePanelArgs& args) -> GameHomePanel* {
        // The pool builder's corpus, so the panel reads what the game will play.
        std::shared_ptr<BibleRepository> repository;
        // With no pool builder among the services, or a builder without a repository, the pointer
        // stays null and the home page gets no panel.
        if (auto* builder = args.services.find<StudyScopePoolBuilder>())
            repository = builder->dependencies().repository;
        if (!repository)
            return nullptr;
        return new ZidizVerseSelectionPanel(args.services, repository, args.scope, args.revision, args.changed,
                                            args.parent);
    };
    // Makes a new button under the given parent on each call, so nothing is shared between home
    // pages.
    home.actions = [](QWidget* parent) -> std::vector<QWidget*> {
        auto* tutorial = new TutorialHelpButton(u"zidiz-verse-mode"_s, u"Verse mode tutorial"_s, parent);
        tutorial->setObjectName(u"verseModeTutorialButton"_s);
        return {tutorial};
    };
    screens.add(u"zidiz"_s, gameScreen<ZidizGamePlayScreen>, std::move(home));
}

} // namespace zyv
