/*
 * Registers what the play area needs: favourites, study scopes, the pool builder and the games'
 * screens. Favourites and scopes are controllers that are handed out while their stored state may
 * still be loading. The pool builder gathers corpus, decks, skills and scores into one dependency
 * set and is replaced as a whole when a service it derives from changes. Game screens stay outside
 * the container and are written into a table supplied by the caller.
 */
#include "app/registration/service_registration.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/progression/scoring_v2/sqlite_practice_targets.h"
#include "core/user_data/user_data_repositories.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/play_favorites_controller.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/abagada/abagada_registration.h"
#include "games/bua_bua/bua_bua_registration.h"
#include "games/dadadud/dadadud_registration.h"
#include "games/dik_duk/dik_duk_registration.h"
#include "games/divav/divav_registration.h"
#include "games/diveve/diveve_registration.h"
#include "games/dizo_viz/dizo_viz_registration.h"
#include "games/do_du_do/do_du_do_registration.h"
#include "games/razezu/razezu_registration.h"
#include "games/rerozari/rerozari_registration.h"
#include "games/rizuz/rizuz_registration.h"
#include "games/ruror/ruror_registration.h"
#include "games/ruzod/ruzod_registration.h"
#include "games/translit/translit_registration.h"
#include "games/vedorar/vedorar_registration.h"
#include "games/veraved/veraved_registration.h"
#include "games/versus/versus_registration.h"
#include "games/vevadiv/vevadiv_registration.h"
#include "games/zadar/zadar_registration.h"
#include "games/zuzedude/zuzedude_registration.h"
#include "games/viri/viri_registration.h"
#include "games/viv_iva/viv_iva_registration.h"
#include "games/vodavu/vodavu_registration.h"
#include "games/vivevi/vivevi_registration.h"
#include "games/vov_aded/vov_aded_registration.h"
#include "games/zidiz/zidiz_answerable_support.h"
#include "games/zidiz/zidiz_registration.h"
#include "games/zizevo/zizevo_registration.h"
#include "games/zozidivadi/zozidivadi_registration.h"
#include "games/zozizo/zozizo_registration.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

namespace zyv {

void registerPlayFavoritesService(ServiceContainer& c)
{
    c.addNotifying<PlayFavoritesController>(entries::kPlayFavoritesController, [](ServiceContainer&) {
        auto favorites = std::make_shared<PlayFavoritesController>(Preferences::shared());
        // The load is started without being waited for, so the controller returned below may not
        // hold the stored favourites yet. Readers should follow its change notifications instead
        // of reading it once.
        spawn(favorites->load(), "favourites load");
        return favorites;
    });
}

void registerStudyScopeService(ServiceContainer& c)
{
    // Reads the corpus (12) and the decks (33); the stored scopes load without being waited for.
    c.addNotifying<StudyScopeController>(entries::kStudyScopeController, [](ServiceContainer& s) {
        // The controller gets the corpus and deck repositories by reference, so both must stay
        // alive in the container for as long as it uses them. Preferences are the same shared
        // store that the favourites use.
        auto scopes = std::make_shared<StudyScopeController>(s.get<BibleRepository>(), s.get<VocabDeckRepository>(),
                                                             Preferences::shared());
        spawn(scopes->load(), "study scope load");
        return scopes;
    });
}


// The one pool builder, rebuilt with every new score policy so that a pool is always drawn for the
// current owner. Practice targets are read through the shared reader at the time of each draw.
void registerStudyScopePoolBuilder(ServiceContainer& c)
{
    // The type list and the getShared calls below name the same seven services. A service added to
    // the factory belongs in the list too, otherwise the builder could go on holding an old object
    // after that service is replaced.
    c.addDerived<StudyScopePoolBuilder, BibleRepository, LanguageSkillRepository, VocabDeckRepository,
                 VocabDeckStudyPlanner, ScoreSnapshotRepository, SqlitePracticeTargets, ScoreConsumerPolicy>(
        entries::kStudyScopePoolBuilder, [](ServiceContainer& s) {
            StudyScopePoolDependencies d;
            d.repository = s.getShared<BibleRepository>();
            d.languageSkills = s.getShared<LanguageSkillRepository>();
            // Snapshots and policy both come from the score snapshot lifecycle: the policy is
            // itself built with the lifecycle's snapshot repository. Taking the two in one factory
            // run keeps the builder's scores and its policy together.
            d.scoreSnapshots = s.getShared<ScoreSnapshotRepository>();
            d.scoreConsumerPolicy = s.getShared<ScoreConsumerPolicy>();
            d.deckRepository = s.getShared<VocabDeckRepository>();
            d.deckPlanner = s.getShared<VocabDeckStudyPlanner>();
            std::shared_ptr<SqlitePracticeTargets> targets = s.getShared<SqlitePracticeTargets>();
            // The closure owns a share of the reader, so the reader stays alive while the builder
            // holds this function, whatever the container does with its own pointer. The snapshot
            // is moved through because this call is its last use here.
            d.practiceTargets = [targets](ScoreSnapshot snapshot) { return targets->read(std::move(snapshot)); };
            // Only the address of the Zidiz enumeration is stored; nothing is enumerated while the
            // builder is being put together.
            d.answerableSupport = &ZidizAnswerableSupport::enumerate;
            return std::make_shared<StudyScopePoolBuilder>(std::move(d));
        });
}

// The caller's table is filled in place, and a game whose call is left out gets no row from this
// function. A new game needs its registration header above and a call here; where the call stands
// in the list does not decide where the game appears.
void registerGames(GameScreens& screens)
{
    // Each game fills its own row; the table keeps the catalog's order.
    registerAbagadaGame(screens);
    registerZidizGame(screens);
    registerZozidivadiGame(screens);
    registerViriGame(screens);
    registerRizuzGame(screens);
    registerZozizoGame(screens);
    registerBuaBuaGame(screens);
    registerRerozariGame(screens);
    registerViveviGame(screens);
    registerVeravedGame(screens);
    registerVedorarGame(screens);
    registerDikDukGame(screens);
    registerRurorGame(screens);
    registerTranslitGame(screens);
    registerRazezuGame(screens);
    registerZizevoGame(screens);
    registerVersusGame(screens);
    registerRuzodGame(screens);
    registerDadadudGame(screens);
    registerVevadivGame(screens);
    registerZuzedudeGame(screens);
    registerZadarGame(screens);
    registerDizoVizGame(screens);
    registerDiveveGame(screens);
    registerVovAdedGame(screens);
    registerDoDuDoGame(screens);
    registerVivIvaGame(screens);
    registerDivavGame(screens);
    registerVodavuGame(screens);
}

} // namespace zyv
