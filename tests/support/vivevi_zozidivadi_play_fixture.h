/*
 * Drives a round game through its page and reads back the rows it stores. openGame hands over a
 * loaded game, wrongChoice reads its controller's round and tap presses the matching button. An
 * answer is saved asynchronously, so settled or reachedOutro comes before the row counts are
 * compared. failingCapture supplies hooks for the path where that save fails.
 */
#pragma once

// What the VIVEVI and ZOZIDIVADI play-throughs share: the rows a leg leaves in the user database, a
// game once its page has loaded it, a learner's taps on the round frame, and a capture hook whose
// evidence is never stored.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "platform/errors/user_facing_error.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QTest>

#include <chrono>
#include <optional>

namespace zyv::test {

// The first column of the first row is read without a check, so the query must yield a row, as an
// aggregate does even over an empty table.
inline int64_t count(GamePageHarness& h, const QString& sql)
{
    return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
}

inline int64_t scores(GamePageHarness& h, const QString& game)
{
    return count(h, QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = '%1'").arg(game));
}

inline int64_t attempts(GamePageHarness& h, const QString& taskKind)
{
    // Only %1 is replaced and the outer percent signs stay as LIKE wildcards: the kind "abc" gives
    // '%abc%'.
    return count(h, QStringLiteral("SELECT COUNT(*) FROM scoring_attempts WHERE payload LIKE '%%1%'").arg(taskKind));
}

// Null when the page holds no Screen, loading outlasts the wait or the load fails; a load error is
// printed first.
template <class Screen>
Screen* openGame(GamePageHarness& h, const QString& id, GamePlayMode mode)
{
    GamePlayScreen* page = h.open(id, mode);
    Screen* game = nullptr;
    const bool ready = waitUntil([&] {
        game = page ? qobject_cast<Screen*>(page->game()) : nullptr;
        return game && !game->controller().loading();
    }, std::chrono::seconds(60));
    if (ready && game->controller().loadError())
        qWarning("load failed: %s", qPrintable(*game->controller().loadError()));
    return ready && game->controller().loaded() ? game : nullptr;
}

// A failed check returns from this helper only, so the calling test runs on.
inline void tap(RoundGameFrame* frame, const QString& choice)
{
    AnswerChoiceButton* button = frame->choiceButton(choice);
    QVERIFY2(button && button->isEnabled(), qPrintable(choice));
    button->click();
}

// Needs a current round; the result is empty once every wrong choice has been given.
inline QString wrongChoice(const RoundGameController& c)
{
    for (const QString& choice : c.round()->choices)
        if (!c.round()->isCorrect(choice) && !c.wrongAnswers().contains(choice))
            return choice;
    return QString();
}

inline bool settled(RoundGameController& c)
{
    return waitUntil([&] { return !c.savingAnswer(); }, std::chrono::seconds(10));
}

inline bool reachedOutro(GamePageHarness& h)
{
    return waitUntil([&] { return h.navigator().top()->name() == QStringLiteral("gameOutro"); },
                     std::chrono::seconds(20));
}

// A capture hook whose evidence is never stored.
inline RoundGameController::Hooks failingCapture(int* calls)
{
    RoundGameController::Hooks hooks;
    hooks.capture = [calls](const GameHookContext&, GameSession&, const ScoringPromptReport&,
                            ScoringPromptOptions) -> std::optional<QCoro::Task<>> {
        ++*calls;
        // The co_return makes this lambda a coroutine, so the exception is kept in the task and
        // reaches whoever awaits it, not the caller of the hook.
        return []() -> QCoro::Task<> {
            throw UserFacingError(QStringLiteral("Local progress could not be saved. Please retry."));
            co_return;
        }();
    };
    return hooks;
}

} // namespace zyv::test
