#pragma once

// What the root and pattern play-throughs share: the rows a leg leaves in the user database, a game
// opened on its page in a fresh scope, a learner's taps, and a stand-in game on one screen's policy
// with the checks of that policy.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "platform/errors/user_facing_error.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QTest>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace zyv::test {

inline int64_t count(const QString& sql)
{
    return UserDatabase::instance().database().queryOne(sql)->at(0).toLongLong();
}

inline int64_t attempts(const QString& taskKind)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%%1%'").arg(taskKind));
}

inline int64_t scores(const QString& game)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = '%1'").arg(game));
}

// The home is shared by the whole program, and so is the saved scope: every test starts afresh.
inline void setScope(GamePageHarness& app, const std::function<void(StudyScope&)>& change)
{
    runTask(app.scopes().reset());
    StudyScope scope = app.scopes().scope();
    change(scope);
    runTask(app.scopes().update(scope));
}

template <typename Screen>
Screen* openGame(GamePageHarness& app, const QString& id, GamePlayMode mode,
                 const std::function<void(StudyScope&)>& scope = [](StudyScope&) {})
{
    setScope(app, scope);
    GamePlayScreen* page = app.open(id, mode);
    Screen* game = nullptr;
    waitUntil([&] {
        game = page ? qobject_cast<Screen*>(page->game()) : nullptr;
        return game && !game->controller().loading();
    }, std::chrono::seconds(60));
    return game && !game->controller().loading() ? game : nullptr;
}

// Taps a choice's button as the learner does.
inline bool tap(RoundGameFrame* frame, const QString& choice)
{
    auto* button = frame->choiceButton(choice);
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

inline QString wrongChoice(const QStringList& choices, const QString& correct, int skip = 0)
{
    for (const QString& choice : choices)
        if (choice != correct && skip-- == 0)
            return choice;
    return QString();
}

// A capture whose evidence is never stored.
inline QCoro::Task<> failedSave()
{
    throw UserFacingError(QStringLiteral("Local progress could not be saved. Please retry."));
    co_return;
}

// A game on one screen's policy with scripted rounds (two choices, then four) and a clock the
// test moves; answers apply at once.
struct PolicyGame final : QWidget {
    // `failSaves`: that many first-try captures fail before the others apply at once.
    PolicyGame(const GameBuildArgs& args, RoundGamePolicy policy, int64_t* nowMs, int* failSaves = nullptr)
    {
        RoundGameController::Hooks hooks;
        hooks.clock = [nowMs] { return std::chrono::milliseconds(*nowMs); };
        hooks.capture = [failSaves](const GameHookContext&, GameSession&, const ScoringPromptReport&,
                                    ScoringPromptOptions) -> std::optional<QCoro::Task<>> {
            if (failSaves && *failSaves > 0) {
                --*failSaves;
                return failedSave();
            }
            return std::nullopt;
        };
        controller = new RoundGameController(args.services, this, args.metadata, args.mode, std::move(policy),
                                             [](RoundGameLegRequest) -> QCoro::Task<RoundGameRounds> {
                                                 RoundGameRounds out;
                                                 out.rounds.push_back({"two", BiblicalLanguage::hebrew, {"a", "b"}, "a", {}});
                                                 out.rounds.push_back(
                                                     {"four", BiblicalLanguage::hebrew, {"a", "b", "c", "d"}, "a", {}});
                                                 out.capture = [](size_t, const QString&, bool) {
                                                     return std::optional<RoundGameCapture>(RoundGameCapture{});
                                                 };
                                                 co_return out;
                                             },
                                             std::move(hooks));
        controller->start();
    }
    RoundGameController* controller = nullptr;
};

inline bool onOutro(GamePageHarness& app)
{
    return app.navigator().top() && app.navigator().top()->name() == QStringLiteral("gameOutro");
}

// What a game's policy gives and takes: the base points of a right answer, the penalty of a miss,
// the speed bonus of an answer at once and the time that costs one point of it.
struct PolicyPoints {
    int base = 0;
    int penalty = 0;
    int speedK = 0;
    int stepMs = 0;
};

// The reveal comes when the misses reach the choices less one; every miss costs the penalty,
// a later right answer earns the base points and the bonus of its time, a reveal nothing.
inline void checkPolicy(const QString& game, const RoundGamePolicy& policy, PolicyPoints expected)
{
    const auto [base, penalty, speedK, stepMs] = expected;
    int64_t nowMs = 1000;
    ScopedGameScreenOverride standIn(game, [&](const GameBuildArgs& args) -> QWidget* {
        return new PolicyGame(args, policy, &nowMs);
    });
    GamePageHarness app;
    GamePlayScreen* page = app.open(game, GamePlayMode::play);
    RoundGameController* c = nullptr;
    QVERIFY(waitUntil([&] {
        auto* standing = page ? dynamic_cast<PolicyGame*>(page->game()) : nullptr;
        c = standing ? standing->controller : nullptr;
        return c && c->loaded();
    }));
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
    reference.recordAnswer(false, wrong(penalty));
    QVERIFY(c->roundResolved());
    QCOMPARE(c->resolvedAnswer(), QStringLiteral("a"));
    c->advance();
    // Four: right after two misses, 3 steps later than the round began.
    c->answer("b");
    c->answer("c");
    nowMs += 3 * stepMs;
    c->answer("a");
    reference.recordAnswer(false, wrong(penalty));
    reference.recordAnswer(false, wrong(penalty));
    reference.recordAnswer(true, right(base, speedK - 3));
    QCOMPARE(c->session()->score(), reference.score());
    QCOMPARE(c->session()->activeLanguages(), std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew});
}

// After a failed save a game that pins the answer takes only the same answer again, with the bonus
// first computed; one that does not keeps nothing and takes any answer, timed afresh.
inline void checkFailedSaveThenAnotherTap(const QString& game, const RoundGamePolicy& policy, PolicyPoints expected,
                                          bool pinned)
{
    const auto [base, penalty, speedK, stepMs] = expected;
    int64_t nowMs = 1000;
    int failSaves = 1;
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
    QVERIFY(waitUntil([&] { return !c->savingAnswer(); }));
    QCOMPARE(app.snackText(), RoundGameController::kSaveErrorText);
    QCOMPARE(c->session()->answeredCount(), 0);
    QCOMPARE(c->pendingAnswer().has_value(), pinned);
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
    right.speedBonus = pinned ? speedK : speedK - 5;
    reference.recordAnswer(true, right);
    QCOMPARE(c->session()->score(), reference.score());
}

} // namespace zyv::test
