/*
 * Registers vocabulary decks, mastery records and the services built on them, through factories
 * that fetch their collaborators from the container when they run. Decks and mastery each have a
 * repository, while lexicon questions go through a lookup that wraps the corpus repository. Adding
 * to a deck and CSV import both combine decks with that lookup, sharing adds an HTTP transport,
 * and the planner joins decks with mastery.
 */
#include "app/registration/service_registration.h"

#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_csv.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "core/user_data/vocab_mastery_repository.h"
#include "core/user_data/vocab_mastery_service.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "core/vocab_decks/shared_vocab_deck_service.h"
#include "data/bible_repository.h"
#include "platform/http/zyv_api_config.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <chrono>

namespace zyv {

void registerDeckServices(ServiceContainer& c)
{
    addUserDatabaseRepository<VocabDeckRepository, SqliteVocabDeckRepository>(c, entries::kVocabDeckRepository);
    // The study scope factory takes the deck repository registered just above, together with the
    // corpus repository, from the container.
    registerStudyScopeService(c);
    addUserDatabaseRepository<VocabMasteryRepository, SqliteVocabMasteryRepository>(
        c, entries::kVocabMasteryRepository);
    c.addCreated<VocabDeckLexiconLookup>(
        entries::kVocabDeckLexiconLookup, [](ServiceContainer& s) -> std::shared_ptr<VocabDeckLexiconLookup> {
            // getShared hands the lookup a shared pointer, unlike the get calls below, which pass
            // plain references and no share in ownership.
            return std::make_shared<BibleVocabDeckLexiconLookup>(s.getShared<BibleRepository>());
        });
    c.addCreated<AddToVocabDeckService>(
        entries::kAddToVocabDeckService, [](ServiceContainer& s) -> std::shared_ptr<AddToVocabDeckService> {
            return std::make_shared<LexiconAddToVocabDeckService>(s.get<VocabDeckRepository>(),
                                                                  s.get<VocabDeckLexiconLookup>());
        });
    // Import checks every row against the lexicon before it writes, so it reads the lookup itself.
    c.addCreated<VocabDeckCsvService>(entries::kVocabDeckCsvService, [](ServiceContainer& s) {
        return std::make_shared<VocabDeckCsvService>(s.get<VocabDeckRepository>(), s.get<VocabDeckLexiconLookup>());
    });
    c.addCreated<SharedVocabDeckService>(entries::kSharedVocabDeckService, [](ServiceContainer& s) {
        // The 12 s limit and the API config go to the transport, so the service itself deals only
        // with decks and that transport.
        return std::make_shared<SharedVocabDeckService>(
            s.get<VocabDeckRepository>(), HttpSharedVocabDeckTransport(s.get<ZYVApiConfig>(), std::chrono::seconds(12)));
    });
    c.addCreated<VocabMasteryService>(entries::kVocabMasteryService, [](ServiceContainer& s) {
        return std::make_shared<VocabMasteryService>(s.get<VocabMasteryRepository>());
    });
    c.addCreated<VocabDeckStudyPlanner>(entries::kVocabDeckStudyPlanner, [](ServiceContainer& s) {
        return std::make_shared<VocabDeckStudyPlanner>(s.get<VocabDeckRepository>(), s.get<VocabMasteryRepository>());
    });
}

} // namespace zyv
