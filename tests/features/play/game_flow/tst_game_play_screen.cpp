// The game page over the application's services: waiting for score storage, the dispatch, the
// key a running game is rebuilt by, the load guard, the start-error panel and the pause notice.
#include "core/progression/progression_refresh_signal.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_local_image.h"
#include "features/play/game_flow/game_result_screen.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_start_state.h"
#include "features/play/models/game_session.h"
#include "shared/widgets/loading_message.h"
#include "support/game_page_harness.h"
#include "ui/app_navigation_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QCoroTimer>
#include <QTimer>

using namespace zyv;
using namespace zyv::test;

namespace tst_game_play_screen {

namespace {

// A step that takes a known time. The timer lives in the coroutine's frame and the value is copied
// in, so both outlast the suspension, but the event loop must run for the task to finish.
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await qCoro(timer).waitForTimeout();
    co_return value;
}

// True only when `run` throws StaleScoreSnapshot. A normal return gives false, and another
// exception passes through to the test, so a different failure is not taken for staleness.
bool isStale(const std::function<void()>& run)
{
    try {
        run();
    } catch (const StaleScoreSnapshot&) {
        return true;
    }
    return false;
}

// Gives an empty string both when there is no message and when it is hidden. Visibility is asked
// relative to `screen`, so the answer does not depend on the screen's own window being shown.
QString loadingText(QWidget* screen)
{
    auto* message = screen->findChild<LoadingMessage*>();
    return message && message->isVisibleTo(screen) ? message->message() : QString();
}

// Finds hidden buttons too. Null means the panel never made the button, which the tests below keep
// apart from a button that exists and is not visible.
QPushButton* button(QWidget* root, const char* name) { return root->findChild<QPushButton*>(QString::fromLatin1(name)); }

// What a finished game can leave in the learner's data: scores, skills, context progress, evidence.
QString learnerProgress()
{
    // Six query results are joined into one string, so a single comparison before and after covers
    // them all. group_concat gives NULL over no rows, and IFNULL turns that into an empty part.
    // The skills are read by language and skill, so that equal data gives equal text.
    auto& db = UserDatabase::instance().database();
    QStringList parts;
    for (const char* sql : {
             "SELECT COUNT(*) FROM game_scores",
             "SELECT COUNT(*) FROM play_result_operations",
             "SELECT COUNT(*) FROM scoring_attempts",
             "SELECT COUNT(*) FROM scoring_outbox",
             "SELECT IFNULL(group_concat(language || ':' || skill || ':' || score || ':' || sample_count, ' '), '') "
             "FROM (SELECT * FROM language_skills ORDER BY language, skill)",
             "SELECT IFNULL(group_concat(xp_total || ':' || completed_context_games, ' '), '') FROM context_progress",
         })
        parts << db.queryOne(QString::fromLatin1(sql))->at(0).toString();
    return parts.join(QStringLiteral(" | "));
}

// The update is started and not awaited. One pass over the pending events lets it go on, and a
// test that needs a later effect, such as a rebuilt game, has to wait for that effect.
void setScope(StudyScopeController& scopes, StudyScope scope)
{
    spawn(scopes.update(std::move(scope)), "test scope");
    QCoreApplication::processEvents();
}

} // namespace

// The tests fall into two kinds: those that open a page through GamePageHarness and watch it
// change, and those that call a function or build a widget directly. Ids outside the rows held
// below need a TestPromptRows in the test itself.
class TestGamePlayScreen : public QObject {
    Q_OBJECT

    // The page's behaviour is the same whatever game it runs: these rows hold the test game.
    TestPromptRows m_testGames{{QStringLiteral("ruror"), QStringLiteral("vivevi"), QStringLiteral("zidiz"), QStringLiteral("rizuz")}};

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void preparesUntilStorageIsReady()
    {
        GamePageHarness app;
        auto& lifecycle = app.lifecycle();
        // Begun before the page opens, so that the page meets storage that is not ready. The
        // returned generation is handed back when the preparation is finished.
        const int64_t generation = lifecycle.beginStoragePreparation();
        auto* screen = app.open(QStringLiteral("ruror"));
        QVERIFY(screen);
        QCOMPARE(loadingText(screen), QStringLiteral("Preparing practice..."));
        QVERIFY(!screen->game());
        // Back leaves a page that has no game yet.
        QVERIFY(runTask(screen->willPop()));

        lifecycle.finishStoragePreparation(generation, lifecycle.actualAccountId());
        // Finishing the preparation is all the test does here: the page must notice it and build
        // its game without being opened again.
        QVERIFY(waitUntil([&] { return screen->game() != nullptr; }));
        QVERIFY(dynamic_cast<TestPromptGame*>(screen->game()));
        QVERIFY(loadingText(screen) != QStringLiteral("Preparing practice..."));
    }

    void everyCatalogGameHasOneRow()
    {
        GamePageHarness app;
        QStringList catalogIds;
        for (const auto& game : GameCatalog::games())
            catalogIds << game.id;
        QStringList tableIds = gameDispatchIds();
        // The number is pinned apart from the comparison below, so adding or removing a game means
        // changing it here too, even when table and catalog agree.
        QCOMPARE(tableIds.size(), 29);
        // Order is not part of the rule, so both lists are sorted. Comparing lists and not sets
        // means that an id doubled on one side alone also fails.
        tableIds.sort();
        catalogIds.sort();
        QCOMPARE(tableIds, catalogIds);
    }

    // A game without a screen (an id the table does not know, or a row no game filled) cannot
    // start: its page shows the start error and leads back, with nothing to pause.
    void aGameWithoutAScreenIsAStartError()
    {
        GamePageHarness app;
        // Read before the page opens, so the press on Back further down must return to exactly
        // this depth.
        const int below = app.navigator().depth();
        auto* screen = app.open(QStringLiteral("no-such-game"));
        QVERIFY(screen);
        GameStartState state;
        // The state is assigned inside the condition, so the message checked next comes from the
        // same poll that ended the wait.
        QVERIFY(waitUntil([&] { return (state = gameStartState(screen)).kind == GameStartState::Kind::error; }));
        QCOMPARE(state.message, QStringLiteral("Unlisted cannot be played in this version."));
        QVERIFY(!gameHasOwnScreen(QStringLiteral("no-such-game")));
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("game-app-bar-pause")));
        auto* back = screen->findChild<QWidget*>(QStringLiteral("game-app-bar-back"));
        QVERIFY(back && back->isVisibleTo(screen));
        // Neither a retry nor another scope brings a game that is not there.
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("gameStartRetry"))->isVisibleTo(screen));
        // Both buttons exist and are hidden. The lookups are used without a null check, so a panel
        // that stopped making one of them would crash this test.
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("gameStartStudyScope"))->isVisibleTo(screen));
        saveThemeShots(app, QStringLiteral("game-unavailable"), [] {});
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return app.navigator().depth() == below; }));
        QVERIFY(!screen->pauseRoute()->paused());

        // A row of a table that no game filled builds the same page.
        GameScreens table;
        // A new table lists the ids but has no builders, so it stands for a game whose row was
        // left empty.
        QVERIFY(!table.hasOwnScreen(QStringLiteral("viri")));
        // Nothing else holds this page, as it never goes on the navigator, so the test owns it.
        std::unique_ptr<QWidget> empty(
            table.build({app.services, GamePageHarness::metadata(QStringLiteral("viri")), GamePlayMode::play, {}}));
        auto* error = empty->findChild<GameStartError*>();
        QVERIFY(error);
        QCOMPARE(error->message(), unavailableGameMessage(GamePageHarness::metadata(QStringLiteral("viri")).title));
    }

    void aGameFillsOnlyItsOwnRow()
    {
        GamePageHarness app;
        GameScreens table;
        QCOMPARE(table.ids(), gameDispatchIds());
        // Rows come from the fixed list of ids. Filling one that is not in the list throws and
        // does not add a row.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, table.add(QStringLiteral("no-such-game"), {}));

        GameHomeAdditions home;
        home.actions = [](QWidget* parent) -> std::vector<QWidget*> { return {new QLabel("extra", parent)}; };
        // The builder puts the id it was given into the label, so the text check below shows that
        // the arguments reached it.
        table.add(QStringLiteral("veraved"), [](const GameBuildArgs& args) { return new QLabel(args.metadata.id); },
                  std::move(home));
        std::unique_ptr<QWidget> own(table.build({app.services, GamePageHarness::metadata(QStringLiteral("veraved")),
                                                  GamePlayMode::play, {}}));
        QCOMPARE(qobject_cast<QLabel*>(own.get())->text(), QStringLiteral("veraved"));
        QVERIFY(table.homeAdditions(QStringLiteral("veraved")).actions);
        // Only `actions` was set, so `panel` must stay empty: the additions come back as they were
        // given.
        QVERIFY(!table.homeAdditions(QStringLiteral("veraved")).panel);
        // Another row stays empty and adds nothing to its home.
        QVERIFY(!table.hasOwnScreen(QStringLiteral("viri")));
        QVERIFY(!table.homeAdditions(QStringLiteral("viri")).actions);
        // Asking about an unknown id gives empty additions, where add() throws for the same id.
        QVERIFY(!table.homeAdditions(QStringLiteral("no-such-game")).panel);
    }

    void anOverrideStandsInItsRowForItsLifetime()
    {
        GamePageHarness app;
        const GameMetadata rizuz = GamePageHarness::metadata(QStringLiteral("rizuz"));
        {
            // The three builds trace the nesting. With both overrides alive the inner one answers
            // with the mode name, "study"; when it ends, "outer" is back; when that ends too, the
            // row holds the test game again.
            ScopedGameScreenOverride outer(QStringLiteral("rizuz"), [](const GameBuildArgs&) { return new QLabel("outer"); });
            {
                ScopedGameScreenOverride inner(QStringLiteral("rizuz"), [](const GameBuildArgs& args) {
                    return new QLabel(gamePlayModeName(args.mode));
                });
                std::unique_ptr<QWidget> game(buildGame({app.services, rizuz, GamePlayMode::study, {}}));
                QCOMPARE(qobject_cast<QLabel*>(game.get())->text(), QStringLiteral("study"));
            }
            std::unique_ptr<QWidget> game(buildGame({app.services, rizuz, GamePlayMode::play, {}}));
            QCOMPARE(qobject_cast<QLabel*>(game.get())->text(), QStringLiteral("outer"));
        }
        // The row held by the class was there before either override, so it is what must return,
        // not an empty row.
        std::unique_ptr<QWidget> game(buildGame({app.services, rizuz, GamePlayMode::play, {}}));
        QVERIFY(dynamic_cast<TestPromptGame*>(game.get()));
    }

    void theOutroReplacesTheGamesPage()
    {
        GamePageHarness app;
        auto* game = GamePageHarness::promptReady(app.open(QStringLiteral("vivevi")));
        QVERIFY(game);
        // The depth with the game on top. The outro must arrive at this same depth, so it takes
        // the game's place and Back from it cannot return to the finished game.
        const int depth = app.navigator().depth();
        // The page is known as a game's page while it is on the stack.
        auto& pages = app.services.get<AppNavigationController>();
        QVERIFY(pages.hasActiveGame());
        game->rightButton()->click();
        game->finish();
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == QLatin1String("gameOutro"); }));
        QCOMPARE(app.navigator().depth(), depth);
        // The game's page has left the stack, so the controller must no longer report an active
        // game, although the outro belongs to it.
        QVERIFY(!pages.hasActiveGame());
    }

    // A result shown and not kept: the page says so, and nothing of it reaches the learner's data,
    // whether all prompts are answered or the game is finished early.
    void aResultNotKeptStoresNothing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("answers");
        // `answers` is how many times the right button is pressed before finish() is called: 5, 2
        // and 0 in the three rows.
        QTest::newRow("context game, all answered") << "dadadud" << 5;
        QTest::newRow("reading game, two then finish") << "zadar" << 2;
        QTest::newRow("vocabulary game, finished unanswered") << "divav" << 0;
    }

    void aResultNotKeptStoresNothing()
    {
        QFETCH(QString, id);
        QFETCH(int, answers);
        GamePageHarness app;
        const TestPromptRows testGame({id});
        // The baseline is read before the game opens, so anything written while it loads, runs or
        // finishes shows up as a difference.
        const QString before = learnerProgress();
        auto* game = GamePageHarness::promptReady(app.open(id));
        QVERIFY(game);
        // The right button is asked for again on each pass, since the one for the next prompt need
        // not be the same widget.
        for (int i = 0; i < answers; ++i)
            game->rightButton()->click();
        game->finish();
        QVERIFY(game->finished());

        GameResultScreen* result = nullptr;
        // The result page is waited for by type. The pointer is set inside the condition, so it is
        // valid once the wait succeeds.
        QVERIFY(waitUntil([&] { return (result = qobject_cast<GameResultScreen*>(app.top())) != nullptr; },
                          std::chrono::seconds(10)));
        QVERIFY(!result->save());
        QCOMPARE(result->saveStatusText(), QStringLiteral("Answers here are not saved."));
        QVERIFY(!result->findChild<QWidget*>(QStringLiteral("resultProgression")));
        // arg() fills both places with the same number, so two answers give "Correct: 2/2" and
        // none give "Correct: 0/0". The total counts the prompts answered, not the prompts the
        // game had.
        QCOMPARE(result->findChild<QLabel*>(QStringLiteral("resultCorrect"))->text(),
                 QStringLiteral("Correct: %1/%1").arg(answers));
        // Nothing queued either: a moment later the learner's data is still as it was.
        QTest::qWait(100);
        QCOMPARE(learnerProgress(), before);
    }

    // What the key holds: each of these discards the running game and loads a new one.
    void keyChangesRebuildTheGame_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilds");
        QTest::newRow("scope") << "scope" << true;
        QTest::newRow("score context") << "context" << true;
        QTest::newRow("pool retry") << "retry" << true;
        // The one row that must not rebuild. It guards against a page that reloads on any signal,
        // which would throw away a running game whenever scores are committed.
        QTest::newRow("scores only") << "scores" << false;
    }

    void keyChangesRebuildTheGame()
    {
        QFETCH(QString, change);
        QFETCH(bool, rebuilds);
        GamePageHarness app;
        auto* screen = app.open(QStringLiteral("ruror"));
        // Watched through a QPointer, because the test must see the old game deleted and not only
        // replaced.
        QPointer<TestPromptGame> first = GamePageHarness::promptReady(screen);
        QVERIFY(first);
        // A copy, since the page's own key changes with the rebuild and the two are compared at
        // the end.
        const GameSubtreeKey before = *screen->key();

        if (change == QLatin1String("scope")) {
            StudyScope scope = app.scopes().scope();
            // Medium becomes level2 and anything else becomes medium, so the difficulty changes
            // whatever the scope held before. Setting a fixed value could leave the scope as it
            // was, and the game would then not reload.
            scope.difficulty = scope.difficulty == StudyDifficulty::medium ? StudyDifficulty::level2 : StudyDifficulty::medium;
            setScope(app.scopes(), scope);
        } else if (change == QLatin1String("context")) {
            rotateStorage(app.lifecycle());
        } else if (change == QLatin1String("retry")) {
            // A notice key is put in before the retry, so the check for an empty set at the end
            // has something that must have been cleared.
            GamePoolRetry::of(first)->deckNoticeKeys().insert(QStringLiteral("deck-notice"));
            GamePoolRetry::of(first)->retry();
        } else {
            app.services.get<ProgressionRefreshSignal>().committed();
        }

        if (!rebuilds) {
            // A rebuild that does not happen gives no signal to wait for, so the test allows it
            // 200 ms and then checks that game and key are the same.
            QTest::qWait(200);
            QCOMPARE(screen->game(), first.data());
            QCOMPARE(*screen->key(), before);
            return;
        }
        // The page may have no game at all between the old one and the new one, hence the null
        // check before the comparison.
        QVERIFY(waitUntil([&] { return screen->game() && screen->game() != first.data(); }));
        // Checked before the deletion is forced below: the old game must count as unmounted even
        // while its object still exists.
        QVERIFY(!isGameWidgetMounted(first));
        QVERIFY(waitUntil([&] {
            // An object given to deleteLater() goes only when its DeferredDelete event is handled.
            // Sending those events here lets the deletion happen during the wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return first.isNull();
        }));
        QVERIFY(dynamic_cast<TestPromptGame*>(screen->game()));
        const GameSubtreeKey after = *screen->key();
        // Each part of the key may change only for its own cause. In the "scope" row the scope
        // differs, the context stays equal and the restart count is 0; only the "retry" row brings
        // the count to 1.
        QCOMPARE(after.scope != before.scope, change == QLatin1String("scope"));
        QCOMPARE(after.context != before.context, change == QLatin1String("context"));
        QCOMPARE(after.restartCount, change == QLatin1String("retry") ? 1 : 0);
        QVERIFY(screen->deckNoticeKeys().isEmpty());
    }

    void verseSelectionIsPartOfTheKey()
    {
        GamePageHarness app;
        const ZidizVerseSelection genesis{{1, 1, 1}, false};
        auto* picked = app.open(QStringLiteral("zidiz"), GamePlayMode::play, genesis);
        // The page has no key at first, so reading through it before this wait would dereference
        // an empty optional.
        QVERIFY(waitUntil([&] { return picked->key().has_value(); }));
        QCOMPARE(picked->key()->passageId, std::optional<QString>(QStringLiteral("1:1:1")));
        // False here is a value and not the lack of one: a selection that does not continue
        // differs from a page opened without any selection.
        QCOMPARE(picked->key()->continuation, std::optional<bool>(false));
        // Only the prefix is compared. It holds the game id and the mode, and what follows the
        // brace depends on the current scope.
        QVERIFY(picked->key()->scope.startsWith(QStringLiteral("game-scope:zidiz:play:{")));
        // Opened while the first page is still there, so the verse picked for that page must not
        // leak into this one's key.
        auto* plain = app.open(QStringLiteral("zidiz"), GamePlayMode::study);
        QVERIFY(waitUntil([&] { return plain->key().has_value(); }));
        QVERIFY(!plain->key()->passageId && !plain->key()->continuation);
        QVERIFY(plain->key()->scope.startsWith(QStringLiteral("game-scope:zidiz:study:{")));
    }

    void studyHelpFlags_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("helpEnabled");
        QTest::addColumn<bool>("continueOffered");
        QTest::newRow("study game") << "ruror" << int(GamePlayMode::study) << true << true;
        QTest::newRow("play mode") << "ruror" << int(GamePlayMode::play) << false << true;
        // Study mode alone does not switch the help on: this game has it off, although the row
        // above with the same result gets there through play mode.
        QTest::newRow("abagada studies without help") << "abagada" << int(GamePlayMode::study) << false << true;
        // This row and the two after it keep the help on but require no Continue, so the two flags
        // have to be decided apart from each other.
        QTest::newRow("viri") << "viri" << int(GamePlayMode::study) << true << false;
        QTest::newRow("veraved") << "veraved" << int(GamePlayMode::study) << true << false;
        QTest::newRow("rerozari") << "rerozari" << int(GamePlayMode::study) << true << false;
    }

    void studyHelpFlags()
    {
        QFETCH(QString, id);
        QFETCH(int, mode);
        QFETCH(bool, helpEnabled);
        QFETCH(bool, continueOffered);
        GamePageHarness app;
        auto* screen = app.open(id, GamePlayMode(mode));
        QVERIFY(waitUntil([&] { return screen->game() != nullptr; }));
        auto* boundary = screen->findChild<StudyHelpBoundary*>();
        // The boundary is expected in every row, also where help is off. It is then present but
        // disabled, so the widget tree has the same shape.
        QVERIFY(boundary);
        QCOMPARE(boundary->enabled(), helpEnabled);
        QCOMPARE(boundary->requiresContinue(), continueOffered);
        // The game sits inside the boundary, under its own pause scope.
        QVERIFY(boundary->isAncestorOf(screen->game()));
        // The game has a scope of its own below the page's, so code that looks up the scope from
        // the game and code that asks the route get different objects.
        QVERIFY(GamePauseScope::of(screen->game()) != screen->pauseRoute()->pauseScope());
    }

    void loadGuardFencesEveryStep()
    {
        GamePageHarness app;
        auto repository = app.lifecycle().snapshotsShared();

        // A step that ends after its screen was disposed is stale, though it succeeded.
        auto* screen = new QWidget;
        GameLoadGuard guard(screen, {repository, {}});
        // The plain case first: a step that ends while the screen lives hands its value, 7,
        // through the guard.
        QCOMPARE(runTask(guard.wait(valueAfter(std::chrono::milliseconds(10), 7))), 7);
        // The step is already running when the screen is deleted, and its 50 ms timer is still
        // pending. finish() then runs it to its end, where the guard must throw and not return 8.
        StartedTask<int> late(guard.wait(valueAfter(std::chrono::milliseconds(50), 8)));
        delete screen;
        QVERIFY(isStale([&] { late.finish(); }));

        // A game taken out of its page reads unmounted before it is deleted.
        auto* retired = new QWidget;
        GameLoadGuard retiredGuard(retired);
        retireGameWidget(retired);
        QVERIFY(isStale([&] { retiredGuard.check(); }));
        // Making a guard on a retired widget throws as well, so a load cannot even begin for a
        // game that has left its page.
        QVERIFY(isStale([&] { GameLoadGuard again(retired); }));

        // A new score context (or generation) while the step runs.
        QWidget mounted;
        GameLoadGuard scored(&mounted, {repository, {}});
        StartedTask<int> moved(scored.wait(valueAfter(std::chrono::milliseconds(50), 9)));
        // The widget stays mounted here, so only the changed storage can make the step stale.
        rotateStorage(app.lifecycle());
        QVERIFY(isStale([&] { moved.finish(); }));

        // The caller's own currency check runs at every check.
        int checks = 0;
        // This guard takes a plain predicate in place of a widget, and no repository, so only the
        // counted check can fail. The first call passes and the second throws. The guard is made
        // outside isStale, so the throw has to come from wait().
        GameLoadGuard own([] { return true; }, {nullptr, [&checks] {
                              if (++checks > 1)
                                  throw StaleScoreSnapshot();
                          }});
        QVERIFY(isStale([&] { runTask(own.wait(valueAfter(std::chrono::milliseconds(1), 1))); }));
        // Exactly two: the guard stops at the first failed check and does not ask again.
        QCOMPARE(checks, 2);
    }

    void poolFailureWording_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("deck");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("broaden");
        const QString hint = kDeckRetryHint;
        QTest::newRow("focus asks to broaden") << "Only 4 items matched. Broaden Study Scope and try again." << false
                                               << "Only 4 items matched. Broaden Study Scope and try again." << true;
        // The request to broaden is recognised without regard to case, while the text shown keeps
        // the case it came in.
        QTest::newRow("focus, lower case") << "please broaden study scope" << false << "please broaden study scope" << true;
        QTest::newRow("focus, other failure") << "database is locked" << false << "database is locked" << false;
        QTest::newRow("deck retry hint") << "Only 4 items matched. Broaden Study Scope and try again." << true
                                         << "Only 4 items matched. " + hint << false;
        // For a deck the whole phrase is found in any case and replaced by the hint, so nothing of
        // the capitals is left.
        QTest::newRow("deck hint in capitals") << "BROADEN STUDY SCOPE AND TRY AGAIN." << true << hint << false;
        // The last character is X where the phrase has a full stop. If the phrase were used as a
        // pattern with an unescaped dot, the X would match and the text would wrongly be replaced.
        QTest::newRow("deck, the full stop is literal") << "Broaden Study Scope and try againX" << true
                                                        << "Broaden Study Scope and try againX" << false;
        QTest::newRow("deck source words") << "No words from this Study Scope." << true << "No words from the selected deck."
                                           << false;
        QTest::newRow("deck vocabulary") << "Not enough scoped vocabulary." << true
                                         << "Not enough selected-deck vocabulary." << false;
        // Unlike the retry phrase, these words are replaced only in their exact case, so the
        // capitalised text passes through untouched.
        QTest::newRow("deck words keep their case") << "From This Study Scope, Scoped Vocabulary" << true
                                                    << "From This Study Scope, Scoped Vocabulary" << false;
    }

    void poolFailureWording()
    {
        QFETCH(QString, message);
        QFETCH(bool, deck);
        QFETCH(QString, shown);
        QFETCH(bool, broaden);
        const StudyScopeSource source = deck ? StudyScopeSource::deck : StudyScopeSource::focus;
        QCOMPARE(poolFailureMessage(message, source), shown);
        // Both functions get the raw message. For a deck the answer is false even when the message
        // asks to broaden, so it depends on the source as well as on the words.
        QCOMPARE(GameStartError::canAutoBroaden(message, source), broaden);
    }

    void startErrorPanelActions()
    {
        GamePageHarness app;
        auto* screen = app.open(QStringLiteral("ruror"));
        QVERIFY(GamePageHarness::promptReady(screen));
        // In a game page: Retry reloads the game.
        auto* inPage = new GameStartError(app.services, QStringLiteral("Broaden study scope."), screen->game());
        // The panel was given the running game as its place in the widget tree, and that is what
        // lets it offer Retry here while the one below cannot.
        inPage->show();
        QVERIFY(button(inPage, "gameStartRetry")->isVisible());
        QVERIFY(button(inPage, "gameStartBroaden")->isVisible());
        QWidget* first = screen->game();
        button(inPage, "gameStartRetry")->click();
        QCOMPARE(screen->restartCount(), 1);
        // click() runs its handler before it returns, so the page must already have let go of the
        // old game. The check also passes while the next game is still loading.
        QVERIFY(screen->game() != first);

        // Outside a game page: no Retry; Study Scope opens the scope screen.
        auto* alone = new QWidget;
        alone->resize(600, 400);
        auto* panel = new GameStartError(app.services, QStringLiteral("database is locked"), alone);
        // The window is shown before the buttons are checked. A child of a hidden window is never
        // visible, so without this the Retry check would pass for the wrong reason.
        alone->show();
        QVERIFY(!button(panel, "gameStartRetry")->isVisible());
        // Retry exists and is hidden, but this button is not made at all, because the message does
        // not ask to broaden.
        QVERIFY(!button(panel, "gameStartBroaden"));
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("gameStartErrorMessage"))->text(),
                 QStringLiteral("database is locked"));
        // Deletes the panel too, as it is a child of this widget.
        delete alone;
        auto* scopePanel = new GameStartError(app.services, QStringLiteral("x"), screen->game());
        scopePanel->show();
        button(scopePanel, "gameStartStudyScope")->click();
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == routes::studyScope; }));
    }

    void broadeningRunsOnceAndReports()
    {
        GamePageHarness app;
        // A focus scope that matches nothing, so that broadening has work to do.
        StudyScope narrow = app.scopes().scope();
        narrow.source = StudyScopeSource::focus;
        narrow.minFrequency = 1000000;
        setScope(app.scopes(), narrow);
        auto* screen = app.open(QStringLiteral("ruror"));
        QVERIFY(GamePageHarness::promptReady(screen));
        // A QPointer, since the panel sits in the game that broadening is about to replace and may
        // be deleted along with it.
        QPointer<GameStartError> panel = new GameStartError(
            app.services, QStringLiteral("Too few items. Broaden Study Scope and try again."), screen->game());
        panel->show();
        auto* broaden = button(panel, "gameStartBroaden");
        broaden->click();
        // The new text and the disabled button are checked with no wait after the click, so they
        // must be set before the work is awaited. That keeps a second press out from the start.
        QCOMPARE(broaden->text(), QStringLiteral("Broadening..."));
        QVERIFY(!broaden->isEnabled());
        QVERIFY(panel->broadening());
        panel->autoBroaden();   // single flight: a second press while one runs does nothing
        // The wait ends at the first snack bar text of any kind, so a report of failure would be
        // caught by the comparison below and not run into the time limit.
        QVERIFY(waitUntil([&] { return !app.snackText().isEmpty(); }, std::chrono::seconds(30)));
        // The broadened scope reloads the game; the page's snack bar still reports it.
        QCOMPARE(app.snackText(), QStringLiteral("Study Scope broadened. Retrying game."));
        // Only that the limit changed is checked, not its new value, so the steps by which a scope
        // is broadened can change without touching this test.
        QVERIFY(app.scopes().scope().minFrequency != narrow.minFrequency);
        QVERIFY(!isGameWidgetMounted(panel));
        // The game that replaced the old one must be playable, which shows that the retry went
        // through and was not only announced.
        QVERIFY(GamePageHarness::promptReady(screen));
    }

    void pauseNoticeLines_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("deck");
        QTest::addColumn<bool>("contextForms");
        QTest::addColumn<QString>("notice");
        const QString own = QStringLiteral("Uses its own content. Deck progress is unchanged.");
        const QString names = QStringLiteral("Uses proper names within your selected language and passage range.");
        const QString forms = QStringLiteral("Uses contextual forms for this game.");
        QTest::newRow("rizuz, focus") << "rizuz" << false << false << own;
        // A deck makes no difference to this notice, unlike the proper names notice below, which a
        // deck removes.
        QTest::newRow("rizuz without a deck still says so") << "rizuz" << true << false << own;
        QTest::newRow("do-du-do, focus") << "do-du-do" << false << false << names;
        QTest::newRow("do-du-do, deck") << "do-du-do" << true << false << "";
        QTest::newRow("required context, lexical scope") << "translit" << false << false << forms;
        // The notice tells of a difference from the learner's scope. When the scope already uses
        // context forms there is nothing to tell, so the line goes.
        QTest::newRow("required context, context scope") << "translit" << false << true << "";
        QTest::newRow("context only, lexical scope") << "versus" << true << false << forms;
        // When both apply, own content comes first and a single newline parts the two lines, with
        // none at the end.
        QTest::newRow("own content and context forms") << "dizo-viz" << false << false << own + "\n" + forms;
        QTest::newRow("nothing applies") << "ruror" << false << false << "";
    }

    void pauseNoticeLines()
    {
        QFETCH(QString, id);
        QFETCH(bool, deck);
        QFETCH(bool, contextForms);
        QFETCH(QString, notice);
        StudyScope scope;
        scope.source = deck ? StudyScopeSource::deck : StudyScopeSource::focus;
        scope.formSource = contextForms ? StudyFormSource::context : StudyFormSource::lexical;
        // The notice depends only on the game's metadata and the scope, so no page is opened. The
        // catalog lookup is dereferenced unchecked, so each id in the rows must be in the catalog.
        QCOMPARE(gamePauseNotice(*GameCatalog::byId(id), scope), notice);
    }

    void localImageFitsOrFallsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        QImage wide(200, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QVERIFY(wide.save(path));
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This file exists but cannot be decoded, while "absent.png" below does not exist at all.
        // Both must end in the same fallback.
        file.write("not an image");
        file.close();

        // The second argument builds the fallback. The check for no label further down shows that
        // its result is not placed in the widget when the picture loads.
        std::unique_ptr<QWidget> shown(buildLocalGameImage(path, [] { return new QLabel(QStringLiteral("missing")); }));
        // A square target for a 200 x 100 picture. Scaled by one half it covers rows 25 to 74, so
        // the pixel at y = 50 lies inside the picture and the one at y = 10 lies above it.
        shown->resize(100, 100);
        const QImage picture = shown->grab().toImage();
        // Kept proportions: a 100 x 50 band across the middle, nothing above it.
        QCOMPARE(QColor(picture.pixel(50, 50)), QColor(Qt::red));
        QVERIFY(QColor(picture.pixel(50, 10)) != QColor(Qt::red));
        QVERIFY(!shown->findChild<QLabel*>());

        for (const QString& bad : {broken, dir.filePath(QStringLiteral("absent.png"))}) {
            std::unique_ptr<QWidget> fallback(buildLocalGameImage(bad, [] { return new QLabel(QStringLiteral("missing")); }));
            // findChild does not look at the widget it is called on, so the label must be a child
            // of the returned widget and cannot be that widget itself.
            QVERIFY(fallback->findChild<QLabel*>());
            QCOMPARE(fallback->findChild<QLabel*>()->text(), QStringLiteral("missing"));
        }
    }
};

ZYV_TEST_MAIN(TestGamePlayScreen)
} // namespace tst_game_play_screen
#include "tst_game_play_screen.moc"
