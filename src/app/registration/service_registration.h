#pragma once

#include "core/user_data/user_database.h"
#include "ui/service_container.h"

#include <memory>

namespace zyv {

class GameScreens;
class ZYVApiConfig;

// The application's services by area. Each area holds one run of entry numbers
// (ui/service_entries.h), so registerServices calls them in this order.

// The update controller, the navigation controller and its observer, the support prompt engine over
// the server's configuration and its route observer.
void registerFrameServices(ServiceContainer& c, const ZYVApiConfig& config);
// The server's configuration and the diagnostics that ask it.
void registerServerServices(ServiceContainer& c, const ZYVApiConfig& config);
// The display settings, the parental controls, the user database (where the corpus's installed version is recorded),
// the corpus and the forms explorer's data.
void registerCorpusServices(ServiceContainer& c);
// Access control and the signed-in profile.
void registerAccountServices(ServiceContainer& c);
// The external links and the promotions that open them.
void registerLinkServices(ServiceContainer& c);
// The forum repository (server, then the device's cache, then the preview), its event stream and
// the Discuss badge's source over both.
void registerForumServices(ServiceContainer& c);
// The sync status store and the user database's record repositories.
void registerUserDataServices(ServiceContainer& c);
void registerDeckServices(ServiceContainer& c);
// Play: the favourite games (entry 14) and the study scope controller (34, between the deck
// repository it reads and the deck services after it).
void registerPlayFavoritesService(ServiceContainer& c);
void registerStudyScopeService(ServiceContainer& c);
// The one pool builder over the corpus, the decks, the scores and the practice targets, with the
// gloss game's answerable words.
void registerStudyScopePoolBuilder(ServiceContainer& c);
// Every built game's row of the game table: its own screen and what its home adds.
void registerGames(GameScreens& screens);
// The context progress repositories, the scoring evidence and the score snapshots.
void registerProgressionServices(ServiceContainer& c);
void registerSuggestionServices(ServiceContainer& c);
// Result saving: the award and progression services and the result service over one shared
// score policy, and the recovery of pending awards (the one eager entry).
void registerPlayResultServices(ServiceContainer& c);
// The practice-target reader, which the pool builder reads: it stands before the builder.
void registerPracticeTargets(ServiceContainer& c);
// The backup and the syncs of scores, lesson progress and user data.
void registerSyncServices(ServiceContainer& c);
// The admin console's services, each at its place in the runs above (52 and 56 among the
// suggestions, 64 to 73 after the backup service, 88 before the audio services).
void registerRemoteAdminSuggestionService(ServiceContainer& c);
void registerAdminSuggestionRepository(ServiceContainer& c);
void registerAdminServices(ServiceContainer& c);
void registerLearnCourseAdminRepository(ServiceContainer& c);
// The installed resources' versions, the update check and the downloads.
void registerResourceServices(ServiceContainer& c);
// The historical map content chain, which reads the maps database when it loads.
void registerMapServices(ServiceContainer& c);
// The read-only maps database, numbered after the resource-backed services.
void registerMapsDatabase(ServiceContainer& c);
// The topic drafts, after every numbered entry (their number in the list is the badge's).
void registerForumDraftStore(ServiceContainer& c);
// The course catalog over the installed course pack, the asset pack and the built-in courses.
void registerLearnServices(ServiceContainer& c);
// The one audio player (an early entry: screens of every area play through it).
void registerAudioPlaybackService(ServiceContainer& c);
// The installed audio packs, read from the resource versions (placed right after them).
void registerAudioPackRepository(ServiceContainer& c);
// Verse and word audio over the packs, the update check and the downloads.
void registerAudioServices(ServiceContainer& c);

// A repository entry served by its SQLite implementation over the user database.
template <typename Repository, typename SqliteRepository>
void addUserDatabaseRepository(ServiceContainer& c, int number)
{
    c.addCreated<Repository>(number, [](ServiceContainer& s) -> std::shared_ptr<Repository> {
        return std::make_shared<SqliteRepository>(s.get<UserDatabase>());
    });
}

} // namespace zyv
