/*
 * Wires deck storage, mastery, study scope, evidence and pool building together and registers them
 * in the container of a shown frame. A plain widget stands in for the game on a page laid over
 * that frame. A test usually makes a deck, turns it into a scope, applies the scope, then calls a
 * hook with the context and a session. The container entries point at members of the fixture, so
 * the frame has to go before the services do.
 */
#pragma once

// The services the scoring hooks and study legs read, over one real user database and the fixture
// corpus, in a frame window; the "game" is a widget under a pool-retry provider as on a game page.
#include "core/progression/scoring_v2/scoring_evidence_service.h"
#include "core/user_data/vocab_deck_study_planner.h"
#include "core/user_data/vocab_mastery_repository.h"
#include "core/user_data/vocab_mastery_service.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/models/game_catalog.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/preferences/preferences.h"
#include "support/deck_services_fixture.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QSet>
#include <QVBoxLayout>

#include <memory>

namespace zyv::test {

// Switching a flag off leaves that service both unbuilt and unregistered, so a test can run a hook
// with the entry absent.
struct GameHooksOptions {
    bool poolBuilder = true;
    bool evidence = true;
};

// Member order matters: prefs needs a path from home, and the mastery store, service and planner
// hold on to what decks and earlier members own. Reordering them would use objects before they are
// constructed.
struct GameHooksFixture {
    using Options = GameHooksOptions;

    TestHome home;
    DeckServices decks;
    Preferences prefs{home.file(QStringLiteral("prefs.json"))};
    SqliteVocabMasteryRepository masteryStore{*decks.database};
    VocabMasteryService mastery{masteryStore};
    std::shared_ptr<VocabDeckStudyPlanner> planner = std::make_shared<VocabDeckStudyPlanner>(decks.store, masteryStore);
    std::unique_ptr<StudyScopeController> scopes;
    std::unique_ptr<ScoringEvidenceService> evidence;
    std::unique_ptr<StudyScopePoolBuilder> pools;
    std::unique_ptr<FrameHarness> frame;
    QSet<QString> noticeKeys;
    QWidget* page = nullptr;
    QWidget* game = nullptr;
    int retries = 0;

    explicit GameHooksFixture(Options options = {})
    {
        // The optional services are built before the frame because the FrameHarness constructor
        // runs the registration callback at once, and it tests these pointers.
        scopes = std::make_unique<StudyScopeController>(*decks.bible, decks.store, prefs);
        if (options.evidence)
            evidence = std::make_unique<ScoringEvidenceService>([] { return std::optional<QString>(); }, *decks.database);
        if (options.poolBuilder) {
            StudyScopePoolDependencies d;
            d.repository = decks.bible;
            // The aliasing constructor over an empty owner makes a non-null pointer that owns
            // nothing. decks keeps the store, and being declared before pools it outlives them.
            d.deckRepository = std::shared_ptr<VocabDeckRepository>(std::shared_ptr<void>(), &decks.store);
            d.deckPlanner = planner;
            pools = std::make_unique<StudyScopePoolBuilder>(std::move(d));
        }
        frame = std::make_unique<FrameHarness>([this](ServiceContainer& c) {
            c.addValue<VocabDeckRepository>(entries::kVocabDeckRepository, &decks.store);
            c.addValue<StudyScopeController>(entries::kStudyScopeController, scopes.get());
            c.addValue<VocabMasteryService>(entries::kVocabMasteryService, &mastery);
            if (evidence)
                c.addValue<ScoringEvidenceService>(entries::kScoringEvidenceService, evidence.get());
            if (pools)
                c.addValue<StudyScopePoolBuilder>(entries::kStudyScopePoolBuilder, pools.get());
        });
        // The page is a direct child of the frame, not a pushed route, so no layout sizes it. It
        // takes the frame's rectangle once and must be shown explicitly, as its parent is already
        // visible.
        page = new QWidget(frame->frame);
        // Each retry empties the notice keys and raises the counter, which lets a test assert how
        // often a hook asked for a new pool.
        new GamePoolRetry(page, [this] {
            noticeKeys.clear();
            ++retries;
        }, noticeKeys);
        auto* layout = new QVBoxLayout(page);
        game = new QWidget(page);
        layout->addWidget(game);
        page->setGeometry(frame->frame->rect());
        page->show();
    }

    ~GameHooksFixture()
    {
        // The page goes first, taking the game and the retry callback that captures this fixture.
        // The explicit reset then removes the frame while noticeKeys still exists; by member order
        // alone noticeKeys would be destroyed earlier.
        delete page;
        frame.reset();
    }

    GameHookContext context() { return GameHookContext{frame->services, game}; }
    sql::Database& db() { return decks.database->database(); }
    QString snackText() const { return frame->snackText(); }

    // Goes through the same controller the container hands out, so hooks see the change.
    void setScope(StudyScope scope) { runTask(scopes->update(std::move(scope))); }

    // `game` must be an id in the catalog, because the lookup result is dereferenced without a
    // check.
    static std::unique_ptr<GameSession> session(PracticeOrigin origin = PracticeOrigin::focusOrigin(), int difficulty = 2,
                                                const QString& game = QStringLiteral("zidiz"))
    {
        GameSession::Options options;
        options.difficulty = difficulty;
        return std::make_unique<GameSession>(*GameCatalog::byId(game), std::move(origin), options);
    }

    // A deck of the given stored keys, in random-mastery or curriculum order.
    VocabDeck deckOf(const QStringList& keys, VocabDeckStudyOrderMode order = VocabDeckStudyOrderMode::randomMastery)
    {
        VocabDeckSettings settings;
        settings.studyOrderMode = order;
        VocabDeck deck = decks.adder->createDeck(QStringLiteral("Deck"), settings);
        // Positions count from 0 in the order of `keys`, so the third key gets sortOrder 2.
        int64_t position = 0;
        for (const QString& key : keys) {
            VocabDeckItem item;
            // The id depends on the key alone, so a key repeated in the list or used in a second
            // deck yields the same item id.
            item.itemId = QStringLiteral("item-") + key;
            item.deckId = deck.deckId;
            item.strongsKey = key;
            item.sortOrder = position++;
            item.createdAt = systemClock()();
            item.updatedAt = item.createdAt;
            decks.store.saveItem(item);
        }
        return deck;
    }

    // Only builds the scope; it takes effect once passed to setScope. The default game matches the
    // default of session().
    static StudyScope deckScope(const VocabDeck& deck, const QString& game = QStringLiteral("zidiz"))
    {
        StudyScope scope;
        scope.source = StudyScopeSource::deck;
        scope.deckId = deck.deckId;
        scope.sessionGame = game;
        return scope;
    }
};

} // namespace zyv::test
