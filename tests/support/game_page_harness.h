#pragma once

// The application's own services over the real corpus and a temporary home, with a game page
// pushed straight onto its navigator.
#include "app/app_component.h"
#include "app/zyv_app.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/score_snapshot_lifecycle.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_pause_scope.h"
#include "features/play/game_flow/game_play_screen.h"
#include "features/play/game_flow/pausable_game_play_route.h"
#include "features/play/game_flow/study_help.h"
#include "features/play/models/game_catalog.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "support/fake_account_server.h"
#include "support/frame_harness.h"
#include "support/real_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "support/test_prompt_game.h"

#include <QFileInfo>
#include <QTest>

#include <memory>
#include <vector>

namespace zyv::test {

struct GamePageHarness : FrameDriver {
    static constexpr int kThemeSettleMs = AppComponent::kThemeAnimationMs + 100;

    // One home for the whole program: the corpus the application installs at start is opened once
    // per process, in the home of the first app.
    static TestHome& home()
    {
        static TestHome shared;
        return shared;
    }

    FakeAccountServer accounts;
    QWidget window;
    ZYVApp* app = nullptr;
    ServiceContainer& services;

    GamePageHarness() : services((home(), makeApp()))
    {
        UserAccessProfile profile;
        profile.status = AccountStatus::signedIn;
        profile.userId = QStringLiteral("learner-1");
        accounts.signIn(services.get<UserProfileController>(), profile);
        waitUntil([this] { return lifecycle().storageReady(); }, std::chrono::seconds(20));
        QCoreApplication::processEvents();
    }

    ServiceContainer& makeApp()
    {
        qputenv("ZYV_API_BASE_URL", accounts.baseUrl().toUtf8());
        app = new ZYVApp(&window);
        showFrame(window, &app->build(&window), QSize(900, 720));
        return app->services();
    }

    ~GamePageHarness()
    {
        delete app;
        qunsetenv("ZYV_API_BASE_URL");
    }

    ScoreSnapshotLifecycle& lifecycle() { return services.get<ScoreSnapshotLifecycle>(); }
    StudyScopeController& scopes() { return services.get<StudyScopeController>(); }

    // A deck of the given stored keys, in that order, made the study scope.
    VocabDeck studyDeck(const QString& name, const QStringList& keys)
    {
        auto& adder = services.get<AddToVocabDeckService>();
        const VocabDeck deck = adder.createDeck(name);
        int64_t order = 0;
        for (const QString& key : keys) {
            VocabDeckItem item;
            item.itemId = QStringLiteral("item-") + key;
            item.deckId = deck.deckId;
            item.strongsKey = key;
            item.sortOrder = order++;
            item.createdAt = systemClock()();
            item.updatedAt = item.createdAt;
            adder.decks().saveItem(item);
        }
        StudyScope scope = scopes().scope();
        scope.source = StudyScopeSource::deck;
        scope.deckId = deck.deckId;
        runTask(scopes().update(scope));
        return deck;
    }

    static GameMetadata metadata(const QString& id)
    {
        if (auto known = GameCatalog::byId(id))
            return *known;
        // A game the dispatch table does not know, shaped like a catalog entry.
        GameMetadata unknown = *GameCatalog::byId(QStringLiteral("ruror"));
        unknown.id = id;
        unknown.title = QStringLiteral("Unlisted");
        return unknown;
    }

    GamePlayScreen* open(const QString& id, GamePlayMode mode = GamePlayMode::play,
                         std::optional<ZidizVerseSelection> verseSelection = std::nullopt)
    {
        spawn(navigator().push(makeGamePlayRoute(services, metadata(id), mode, std::move(verseSelection))), "test push");
        QCoreApplication::processEvents();
        return qobject_cast<GamePlayScreen*>(top());
    }

    // The test prompt game of a page once its session is there.
    static TestPromptGame* promptReady(GamePlayScreen* screen)
    {
        TestPromptGame* game = nullptr;
        waitUntil([&] {
            game = screen ? dynamic_cast<TestPromptGame*>(screen->game()) : nullptr;
            return game && game->session();
        });
        return game && game->session() ? game : nullptr;
    }

    // Escape as the learner presses it: the frame's shortcut of the active window.
    void pressEscape()
    {
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
};

// Makes score storage unready, then ready again for the same owner: a new score context.
inline void rotateStorage(ScoreSnapshotLifecycle& lifecycle, bool finish = true)
{
    const int64_t generation = lifecycle.beginStoragePreparation();
    if (finish)
        lifecycle.finishStoragePreparation(generation, lifecycle.actualAccountId());
}

} // namespace zyv::test
