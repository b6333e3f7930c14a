// The root and pattern games on the real corpus in the application's own services: a play leg to
// its outro with one miss, the saved result and the first-try evidence; the reveal, the settled
// controls, the start error of a scope without patterns and the help marks.
#include "core/links/app_link_resolver.h"
#include "core/progression/scoring_v2/scoring_prompt_timing.h"
#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/user_data/user_database.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/round_game_frame.h"
#include "games/vedorar/vedorar_game_play_screen.h"
#include "games/veraved/veraved_game_play_screen.h"
#include "games/vedorar/vedorar_game.h"
#include "games/veraved/veraved_game.h"
#include "features/play/models/game_session.h"
#include "support/game_page_harness.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/chip_button.h"

#include <QLabel>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Returns the first column of the query's first row. The row is dereferenced unchecked, so the
// statement has to yield at least one row; the COUNT(*) queries below do so even when nothing
// matches.
int64_t count(const QString& sql)
{
    return UserDatabase::instance().database().queryOne(sql)->at(0).toLongLong();
}

// Finds a task kind by searching the stored payload text for it. Only %1 is replaced, so the kind
// ends up between two SQL wildcards, as in '%veraved.root-recognition%'. The total covers the
// whole table, so callers read it before playing and compare the difference.
int64_t attempts(const QString& taskKind)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%%1%'").arg(taskKind));
}

// Counts the saved results of one game over the whole table, earlier tests included, so it is only
// meaningful against a count taken before the leg.
int64_t scores(const QString& game)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = '%1'").arg(game));
}

// The home is shared by the whole program, and so is the saved scope: every test starts afresh.
void setScope(GamePageHarness& app, const std::function<void(StudyScope&)>& change)
{
    // The reset has to finish before the scope is copied: the change is then applied to the
    // defaults, and a language or level set by an earlier test does not leak into this one.
    runTask(app.scopes().reset());
    StudyScope scope = app.scopes().scope();
    change(scope);
    runTask(app.scopes().update(scope));
}

// Saves the scope, opens the game and waits up to 60 seconds for its first leg. The result is null
// when the page is missing, its game is of another type or loading has not ended. A leg that
// failed to load still returns its screen, so tests read loadError() themselves.
template <typename Screen>
Screen* openGame(GamePageHarness& app, const QString& id, GamePlayMode mode,
                 const std::function<void(StudyScope&)>& scope = [](StudyScope&) {})
{
    // The scope is stored before the page opens, so the first leg is already built from it.
    setScope(app, scope);
    GamePlayScreen* page = app.open(id, mode);
    Screen* game = nullptr;
    waitUntil([&] {
        game = page ? qobject_cast<Screen*>(page->game()) : nullptr;
        return game && !game->controller().loading();
    }, std::chrono::seconds(60));
    // The wait's own result is not used, so the state is tested again: after a timeout the pointer
    // may be set while the game is still loading, and that must not reach a test as ready.
    return game && !game->controller().loading() ? game : nullptr;
}

// Taps a choice's button as the learner does.
bool tap(RoundGameFrame* frame, const QString& choice)
{
    // A missing or disabled button gives false instead of a click that does nothing, so a test
    // fails at the tap itself and not at a later wait.
    auto* button = frame->choiceButton(choice);
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Gives the wrong choice that follows `skip` other wrong ones. The correct choice is passed over
// before the counter is touched: with a, b, c, d, correct b and skip 1, a uses up the skip, b is
// not counted and c is returned. When too few wrong choices exist, the result is an empty string.
QString wrongChoice(const QStringList& choices, const QString& correct, int skip = 0)
{
    for (const QString& choice : choices)
        if (choice != correct && skip-- == 0)
            return choice;
    return QString();
}

// A game on one screen's policy with scripted rounds (two choices, then four) and a clock the
// test moves; answers apply at once.
QCoro::Task<> failedSave()
{
    throw UserFacingError(QStringLiteral("Local progress could not be saved. Please retry."));
    // Never reached, but its presence makes the function a coroutine. The exception is therefore
    // kept in the returned task and surfaces where that is awaited; without this line it would be
    // thrown straight out of the capture hook.
    co_return;
}

// Stands in for a game's real screen, so that the policy is tested through a real
// RoundGameController with known rounds and known times. It keeps the `nowMs` and `failSaves`
// pointers, so both variables must outlive the widget; the tests declare them before the harness,
// which is destroyed first.
struct PolicyGame final : QWidget {
    // `failSaves`: that many first-try captures fail before the others apply at once.
    PolicyGame(const GameBuildArgs& args, RoundGamePolicy policy, int64_t* nowMs, int* failSaves = nullptr)
    {
        RoundGameController::Hooks hooks;
        // Reads through the pointer on every call, so a test moves time on simply by adding to its
        // own variable.
        hooks.clock = [nowMs] { return std::chrono::milliseconds(*nowMs); };
        hooks.capture = [failSaves](const GameHookContext&, GameSession&, const ScoringPromptReport&,
                                    ScoringPromptOptions) -> std::optional<QCoro::Task<>> {
            if (failSaves && *failSaves > 0) {
                // Counted down before the failing task is returned, so with a count of 1 the first
                // capture fails and the retry of the same answer goes through.
                --*failSaves;
                return failedSave();
            }
            return std::nullopt;
        };
        controller = new RoundGameController(args.services, this, args.metadata, args.mode, std::move(policy),
                                             [](RoundGameLegRequest) -> QCoro::Task<RoundGameRounds> {
                                                 RoundGameRounds out;
                                                 // "a" is correct in both rounds. With two choices
                                                 // one miss already reaches the reveal; with the four
                                                 // of the next round it takes three.
                                                 out.rounds.push_back({"two", BiblicalLanguage::hebrew, {"a", "b"}, "a", {}});
                                                 out.rounds.push_back(
                                                     {"four", BiblicalLanguage::hebrew, {"a", "b", "c", "d"}, "a", {}});
                                                 out.capture = [](size_t, const QString&, bool) {
                                                     return std::optional<RoundGameCapture>(RoundGameCapture{});
                                                 };
                                                 co_return out;
                                             },
                                             std::move(hooks));
        // The leg starts loading in the constructor, so tests wait for loaded() before they send
        // an answer.
        controller->start();
    }
    RoundGameController* controller = nullptr;
};

// The top route is checked for null first, since this is polled while the navigator may be
// changing pages.
bool onOutro(GamePageHarness& app)
{
    return app.navigator().top() && app.navigator().top()->name() == QStringLiteral("gameOutro");
}

} // namespace

// Each test that plays builds its own harness, while the database is shared by the whole program.
// Tests of saved data therefore compare counts taken before and after, and tests of a real screen
// go through openGame, which resets the scope.
class TestRootPatternGamesPlay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase makes Qt Test skip the remaining test functions too, so
        // none of them needs its own check for the corpus.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // The reveal comes when the misses reach the choices less one; every miss costs the penalty,
    // a later right answer earns the base points and the bonus of its time, a reveal nothing.
    void policies_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("penalty");
        // speedK is the bonus of an answer given at once and stepMs the time that takes one point
        // off it. In the veraved row, an answer after 720 ms is 3 steps late and earns 30 - 3 =
        // 27.
        QTest::addColumn<int>("speedK");
        QTest::addColumn<int>("stepMs");
        QTest::newRow("veraved") << "veraved" << 75 << 24 << 30 << 240;
        QTest::newRow("vedorar") << "vedorar" << 70 << 20 << 28 << 260;
    }
    void policies()
    {
        QFETCH(QString, game);
        QFETCH(int, base);
        QFETCH(int, penalty);
        QFETCH(int, speedK);
        QFETCH(int, stepMs);
        int64_t nowMs = 1000;
        const RoundGamePolicy policy =
            game == u"veraved" ? VeravedGamePlayScreen::policy() : VedorarGamePlayScreen::policy();
        // Has to be in place before the page is opened, because the page then builds PolicyGame
        // instead of the game's own screen. The lambda holds references to the policy and the
        // clock, which are declared earlier and so live longer.
        ScopedGameScreenOverride standIn(game, [&](const GameBuildArgs& args) -> QWidget* {
            return new PolicyGame(args, policy, &nowMs);
        });
        GamePageHarness app;
        GamePlayScreen* page = app.open(game, GamePlayMode::play);
        RoundGameController* c = nullptr;
        QVERIFY(waitUntil([&] {
            // PolicyGame has no Q_OBJECT macro, so qobject_cast cannot be used on it.
            auto* standing = page ? dynamic_cast<PolicyGame*>(page->game()) : nullptr;
            c = standing ? standing->controller : nullptr;
            return c && c->loaded();
        }));
        // The expected score comes from a second session of the same game, fed the answers by
        // hand. The comparison thus checks which points the controller hands over, without
        // repeating here how a session adds them up.
        GameSession reference(*GameCatalog::byId(game), PracticeOrigin::focusOrigin());
        auto right = [](int64_t points, int64_t bonus) {
            GameSession::Answer a;
            a.basePoints = points;
            a.speedBonus = bonus;
            return a;
        };
        auto wrong = [](int64_t points) {
            GameSession::Answer a;
            a.wrongPenalty = points;
            return a;
        };
        // Two choices: the first miss reveals.
        c->answer("b");
        // One entry only: the reveal that follows the miss records no answer of its own.
        reference.recordAnswer(false, wrong(penalty));
        QVERIFY(c->roundResolved());
        QCOMPARE(c->resolvedAnswer(), QStringLiteral("a"));
        // The move is made by hand, so the second round begins at the same clock value of 1000 and
        // the steps added below are its whole answering time.
        c->advance();
        // Four: right after two misses, 3 steps later than the round began.
        c->answer("b");
        // Two misses out of four choices stay one short of the reveal at three, so the right
        // answer can still earn points.
        c->answer("c");
        nowMs += 3 * stepMs;
        c->answer("a");
        reference.recordAnswer(false, wrong(penalty));
        reference.recordAnswer(false, wrong(penalty));
        // The two misses do not lower the base points, and the bonus runs from the start of the
        // round: 30 - 3 = 27 for veraved, 28 - 3 = 25 for vedorar.
        reference.recordAnswer(true, right(base, speedK - 3));
        QCOMPARE(c->session()->score(), reference.score());
        QCOMPARE(c->session()->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew});
    }

    // After a failed save the pattern game takes only the same answer again, with the bonus first
    // computed; the root game keeps nothing and takes any answer, timed afresh.
    void failedSaveThenAnotherTap_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("speedK");
        QTest::addColumn<int>("stepMs");
        // True for the game that holds on to an answer whose save failed.
        QTest::addColumn<bool>("pinned");
        QTest::newRow("veraved") << "veraved" << 75 << 30 << 240 << false;
        QTest::newRow("vedorar") << "vedorar" << 70 << 28 << 260 << true;
    }
    void failedSaveThenAnotherTap()
    {
        QFETCH(QString, game);
        QFETCH(int, base);
        QFETCH(int, speedK);
        QFETCH(int, stepMs);
        QFETCH(bool, pinned);
        int64_t nowMs = 1000;
        int failSaves = 1;
        const RoundGamePolicy policy =
            game == u"veraved" ? VeravedGamePlayScreen::policy() : VedorarGamePlayScreen::policy();
        ScopedGameScreenOverride standIn(game, [&](const GameBuildArgs& args) -> QWidget* {
            return new PolicyGame(args, policy, &nowMs, &failSaves);
        });
        GamePageHarness app;
        GamePlayScreen* page = app.open(game, GamePlayMode::play);
        RoundGameController* c = nullptr;
        QVERIFY(waitUntil([&] {
            auto* standing = page ? dynamic_cast<PolicyGame*>(page->game()) : nullptr;
            c = standing ? standing->controller : nullptr;
            return c && c->loaded();
        }));
        c->answer("a");
        // The save runs as a task, so its failure is only visible once the controller has stopped
        // saving.
        QVERIFY(waitUntil([&] { return !c->savingAnswer(); }));
        QCOMPARE(app.snackText(), RoundGameController::kSaveErrorText);
        // An answer counts only after its evidence is stored, so the failed save leaves the
        // session untouched.
        QCOMPARE(c->session()->answeredCount(), 0);
        QCOMPARE(c->pendingAnswer().has_value(), pinned);
        // Five steps pass between the failed tap and the retry, which makes a kept bonus and a
        // freshly timed one differ by 5 points.
        nowMs += 5 * stepMs;
        if (pinned) {
            c->answer("b");   // refused: nothing recorded
            QVERIFY(c->wrongAnswers().isEmpty());
            QCOMPARE(c->session()->answeredCount(), 0);
        }
        c->answer("a");
        QVERIFY(waitUntil([&] { return c->roundResolved(); }));
        GameSession reference(*GameCatalog::byId(game), PracticeOrigin::focusOrigin());
        GameSession::Answer right;
        right.basePoints = base;
        // The pinned game still pays the full 28 of the first tap, made at zero steps. The other
        // is timed at the retry and pays 30 - 5 = 25.
        right.speedBonus = pinned ? speedK : speedK - 5;
        reference.recordAnswer(true, right);
        QCOMPARE(c->session()->score(), reference.score());
    }

    // Ten rounds, a miss on the first; "Saving answer..." while a first tap's evidence is stored;
    // the key chip and Continue once settled; one outro, one saved result, ten first-try captures.
    void veravedPlayLegWithOneMiss()
    {
        GamePageHarness app;
        // Taken before the game opens, so results and attempts left by earlier tests drop out of
        // the comparison at the end.
        const int64_t scoresBefore = scores("veraved");
        const int64_t attemptsBefore = attempts("veraved.root-recognition");
        auto* game = openGame<VeravedGamePlayScreen>(app, "veraved", GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QVERIFY2(!c.loadError(), qPrintable(c.loadError().value_or(QString())));
        QCOMPARE(c.roundCount(), 10);
        QCOMPARE(c.session()->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew});
        for (int i = 0; i < 10; ++i) {
            const VeravedRound* round = game->round();
            QVERIFY(round);
            QVERIFY(round->forms.size() >= 2 && round->forms.size() <= 3);
            QCOMPARE(game->formsPanel()->formTexts().size(), qsizetype(round->forms.size()));
            QCOMPARE(game->glossLabel()->isVisibleTo(game), round->gloss && !round->gloss->trimmed().isEmpty());
            QVERIFY(!game->continueButton()->isVisibleTo(game));
            if (i == 0) {
                QVERIFY(tap(game->frame(), wrongChoice(round->choices, round->root)));
                // Conditional because the store may already be done when the tap returns; the
                // saving state is checked only if it can still be seen.
                if (c.savingAnswer()) {
                    QVERIFY(game->savingLabel()->isVisibleTo(game));
                    QVERIFY(!game->frame()->choiceButton(round->root)->isEnabled());
                }
                // While saving, the choices are disabled and tap() would return false, so the
                // right answer has to wait for this.
                QVERIFY(waitUntil([&] { return !c.savingAnswer(); }));
                QVERIFY(!game->savingLabel()->isVisibleTo(game));
                QCOMPARE(c.wrongAnswers().size(), 1);
                QVERIFY(!c.roundResolved());
            }
            QVERIFY(tap(game->frame(), round->root));
            QVERIFY(waitUntil([&] { return c.roundResolved(); }));
            QCOMPARE(c.resolvedAnswer(), round->root);
            QVERIFY(game->lexiconChip()->isVisibleTo(game));
            QCOMPARE(game->lexiconChip()->text(), round->strongKey);
            QVERIFY(game->continueButton()->isVisibleTo(game));
            QTest::mouseClick(game->continueButton(), Qt::LeftButton);
            // After the tenth round Continue ends the leg instead of raising the index, so the
            // last pass has nothing to compare here.
            if (i < 9)
                QCOMPARE(c.roundIndex(), i + 1);
        }
        QVERIFY(waitUntil([&] { return onOutro(app); }, std::chrono::seconds(10)));
        // Waited for separately from the outro, so the test does not depend on which of the page
        // and the saved row comes first.
        QVERIFY(waitUntil([&] { return scores("veraved") == scoresBefore + 1; }, std::chrono::seconds(10)));
        // The leg had eleven taps but adds ten attempts: the right answer after the miss in the
        // first round is not a first try.
        QCOMPARE(attempts("veraved.root-recognition"), attemptsBefore + 10);
    }

    // Four roots: the third wrong tap reveals the root without points; the chip opens the family's
    // lexicon entry. The forms are Hebrew whatever languages the scope names.
    void veravedRevealAndLexicon()
    {
        GamePageHarness app;
        auto* game = openGame<VeravedGamePlayScreen>(app, "veraved", GamePlayMode::play, [](StudyScope& s) {
            s.languageCode = QStringLiteral("G");
            s.languageCodes = {QStringLiteral("G")};
        });
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QVERIFY2(game->round(), qPrintable(c.loadError().value_or(QString())));
        // Copied, so the later checks compare with this round's values and do not depend on what
        // the screen holds by then.
        const VeravedRound round = *game->round();
        QCOMPARE(round.forms.front().sourceWord->corpusId, 1);
        QCOMPARE(round.choices.size(), 4);
        for (int miss = 0; miss < 3; ++miss) {
            QVERIFY(!c.roundResolved());
            // The miss number serves as the skip, so each pass taps a different wrong root. The
            // check above it shows that the first two misses leave the round open.
            QVERIFY(tap(game->frame(), wrongChoice(round.choices, round.root, miss)));
            QVERIFY(waitUntil([&] { return !c.savingAnswer() && c.wrongAnswers().size() == miss + 1; }));
        }
        QVERIFY(c.roundResolved());
        QCOMPARE(c.resolvedAnswer(), round.root);
        // The revealed root is marked as the correct choice below, yet it does not count as
        // answered correctly.
        QCOMPARE(c.session()->correctCount(), 0);
        QVERIFY(game->frame()->choiceButton(round.root)->choice().isCorrect());
        QTest::mouseClick(game->lexiconChip(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == routes::lexicon; }));
        QCOMPARE(app.navigator().top()->arguments().toString(), round.strongKey);
    }

    // A study leg goes on into the next with the score carried.
    void veravedStudyLegIntoTheNext()
    {
        GamePageHarness app;
        auto* game = openGame<VeravedGamePlayScreen>(app, "veraved", GamePlayMode::study);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        // Read once up front, since the controller goes on to another leg when this one is
        // finished.
        const int rounds = c.roundCount();
        for (int i = 0; i < rounds; ++i) {
            QVERIFY(tap(game->frame(), game->round()->root));
            QVERIFY(waitUntil([&] { return c.roundResolved(); }));
            QTest::mouseClick(game->continueButton(), Qt::LeftButton);
        }
        const int64_t earned = c.session()->displayScore();
        QVERIFY(earned > 0);
        // Both conditions are needed: the score must have been carried over and the new leg must
        // have finished loading before its first round is examined.
        QVERIFY(waitUntil([&] { return c.session()->carriedScore() == earned && !c.loadingNextLeg(); },
                          std::chrono::seconds(60)));
        // Equal to the carried score, so the new leg starts with nothing of its own and the earned
        // points are not counted twice.
        QCOMPARE(c.session()->displayScore(), earned);
        QCOMPARE(c.roundIndex(), 0);
        QVERIFY(!c.roundResolved());
        QVERIFY(!onOutro(app));
    }

    // Pictures of a round and of a settled round, light and dark.
    void veravedInPictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        auto* game = openGame<VeravedGamePlayScreen>(app, "veraved", GamePlayMode::play);
        QVERIFY(game);
        saveThemeShots(app, QStringLiteral("veraved-round"), [] {});
        const VeravedRound round = *game->round();
        QVERIFY(tap(game->frame(), wrongChoice(round.choices, round.root)));
        QVERIFY(waitUntil([&] { return !game->controller().savingAnswer(); }));
        QVERIFY(tap(game->frame(), round.root));
        QVERIFY(waitUntil([&] { return game->controller().roundResolved(); }));
        QTest::qWait(400);
        saveThemeShots(app, QStringLiteral("veraved-settled"), [] {});
    }

    // Verse forms at the middle level: one miss, then a tap on the game moves on at once and the
    // 2 s advance does not fire later; one outro, one saved result, ten first-try captures.
    void vedorarPlayLegWithOneMiss()
    {
        GamePageHarness app;
        const int64_t scoresBefore = scores("vedorar");
        const int64_t attemptsBefore = attempts("vedorar.pattern-recognition");
        // The middle level is set explicitly because the form type follows the level: the easiest
        // one gives lexical forms without a reference.
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play,
                                                   [](StudyScope& s) { s.difficulty = StudyDifficulty::medium; });
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QVERIFY2(!c.loadError(), qPrintable(c.loadError().value_or(QString())));
        QCOMPARE(c.roundCount(), 10);
        for (int i = 0; i < 10; ++i) {
            const VedorarRound* round = game->round();
            QVERIFY(round);
            QVERIFY(round->contextual);
            QCOMPARE(game->details()->formChip()->text(), QStringLiteral("Contextual form"));
            QVERIFY(game->details()->referenceLink());
            QCOMPARE(game->promptLabel()->text(), round->prompt);
            QVERIFY(!game->explanation()->isVisibleTo(game));
            if (i == 0) {
                QVERIFY(tap(game->frame(), wrongChoice(round->choices, round->answer)));
                QVERIFY(waitUntil([&] { return !c.savingAnswer() && c.wrongAnswers().size() == 1; }));
                // Not settled: a tap on the game does nothing.
                QTest::mouseClick(game->promptLabel(), Qt::LeftButton);
                QCOMPARE(c.roundIndex(), 0);
            }
            QVERIFY(tap(game->frame(), round->answer));
            QVERIFY(waitUntil([&] { return c.roundResolved(); }));
            QVERIFY(game->explanation()->isVisibleTo(game));
            // The same tap that did nothing on the open round now moves on, since the round is
            // settled.
            QTest::mouseClick(game->promptLabel(), Qt::LeftButton);
            // Checked in the first round only, as the wait takes over two seconds. A timer that
            // survived the tap would have raised the index to 2.
            if (i == 0) {
                QCOMPARE(c.roundIndex(), 1);
                QTest::qWait(2300);   // the cancelled timer would have moved on by now
                QCOMPARE(c.roundIndex(), 1);
            }
        }
        QVERIFY(waitUntil([&] { return onOutro(app); }, std::chrono::seconds(10)));
        QVERIFY(waitUntil([&] { return scores("vedorar") == scoresBefore + 1; }, std::chrono::seconds(10)));
        QCOMPARE(attempts("vedorar.pattern-recognition"), attemptsBefore + 10);
    }

    // Lexicon lemmas at the easiest level: no reference; a reveal moves on by itself after 900 ms.
    void vedorarLexicalFormsAndTimedReveal()
    {
        GamePageHarness app;
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play,
                                                   [](StudyScope& s) { s.difficulty = StudyDifficulty::easy; });
        QVERIFY(game);
        RoundGameController& c = game->controller();
        // A copy is needed because the reveal moves the game on by itself, after which round() no
        // longer gives the round being checked.
        const VedorarRound round = *game->round();
        QVERIFY(!round.contextual);
        QCOMPARE(game->details()->formChip()->text(), QStringLiteral("Lexical form"));
        QVERIFY(!game->details()->referenceLink());
        QVERIFY(!round.gloss);
        // One miss fewer than there are choices, so the last pass is the one that triggers the
        // reveal; four choices would take three misses.
        for (int miss = 0; miss < int(round.choices.size()) - 1; ++miss) {
            QVERIFY(tap(game->frame(), wrongChoice(round.choices, round.answer, miss)));
            QVERIFY(waitUntil([&] { return !c.savingAnswer() && c.wrongAnswers().size() == miss + 1; }));
        }
        QVERIFY(c.roundResolved());
        QCOMPARE(c.resolvedAnswer(), round.answer);
        // The round must still be showing right after the reveal; only then does the wait below
        // prove that the game moved on without a tap.
        QCOMPARE(c.roundIndex(), 0);
        QVERIFY(waitUntil([&] { return c.roundIndex() == 1; }, std::chrono::seconds(3)));
    }

    // The key chip under the word counts as help for the round; the settled round's lexicon button
    // does not.
    void vedorarAssistMarks()
    {
        GamePageHarness app;
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        // Looks up the current round's presentation key on each call, so after an advance the same
        // lambda answers for the new round.
        auto assisted = [&] {
            return c.session()->scoring().timingForPresentation(c.round()->presentationKey()).assisted();
        };
        QVERIFY(!assisted());
        game->details()->keyChip()->click();
        // Checked straight after the click, before the lexicon page is waited for: the mark is set
        // by the tap and not by the page opening.
        QVERIFY(assisted());
        QVERIFY(waitUntil([&] { return app.navigator().top()->name() == routes::lexicon; }));
        app.navigator().pop();
        // The game page has to be on top again before its choices are tapped.
        QVERIFY(waitUntil([&] { return qobject_cast<GamePlayScreen*>(app.top()) != nullptr; }));

        QVERIFY(tap(game->frame(), game->round()->answer));
        QVERIFY(waitUntil([&] { return c.roundIndex() == 1; }, std::chrono::seconds(4)));
        // The mark belongs to one presentation, so the help used in the first round does not
        // follow the learner into the second.
        QVERIFY(!assisted());
        QVERIFY(tap(game->frame(), game->round()->answer));
        QVERIFY(waitUntil([&] { return c.roundResolved(); }));
        game->explanation()->lexiconButton()->click();
        QVERIFY(!assisted());
    }

    // With Greek as the only language the load ends in an error, but openGame still returns the
    // screen because loading is over. The test then finds the same message in the controller and
    // in the start error shown to the learner.
    void vedorarGreekOnlyScopeCannotStart()
    {
        GamePageHarness app;
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play, [](StudyScope& s) {
            s.languageCode = QStringLiteral("G");
            s.languageCodes = {QStringLiteral("G")};
        });
        QVERIFY(game);
        // No Greek lexicon entry carries patterns: the pool is empty before any round is tried.
        const QString empty = QStringLiteral("Only 0 matching items. Broaden Study Scope and try again.");
        QCOMPARE(game->controller().loadError(), empty);
        QVERIFY(game->frame()->startError() && game->frame()->startError()->isVisibleTo(game));
        QCOMPARE(game->frame()->startError()->message(), empty);
    }

    // Takes the round and settled-round pictures at the middle level, and only when the folder
    // variable is set. Unlike veraved, a settled round here advances by itself, so that feedback
    // has to be cancelled before the second set.
    void vedorarInPictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        auto* game = openGame<VedorarGamePlayScreen>(app, "vedorar", GamePlayMode::play,
                                                   [](StudyScope& s) { s.difficulty = StudyDifficulty::medium; });
        QVERIFY(game);
        saveThemeShots(app, QStringLiteral("vedorar-round"), [] {});
        const VedorarRound round = *game->round();
        QVERIFY(tap(game->frame(), wrongChoice(round.choices, round.answer)));
        QVERIFY(waitUntil([&] { return !game->controller().savingAnswer(); }));
        QVERIFY(tap(game->frame(), round.answer));
        QVERIFY(waitUntil([&] { return game->controller().roundResolved(); }));
        // Held on the settled round while the pictures are taken.
        game->controller().cancelFeedback();
        saveThemeShots(app, QStringLiteral("vedorar-settled"), [&] { game->controller().cancelFeedback(); });
    }
};

ZYV_TEST_MAIN(TestRootPatternGamesPlay)
#include "tst_root_pattern_games_play.moc"
