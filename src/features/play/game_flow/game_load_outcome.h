#pragma once

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "platform/errors/user_facing_error.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zyv {

// What a load ended in: its value, or what the learner reads of what stopped it (a user-facing
// message as it stands, else the error's own text).
template <typename T>
struct GameLoadOutcome {
    std::optional<T> value;
    std::optional<QString> failure;
    // It stopped on a stale score snapshot: the page is being rebuilt or left. `failure` holds its
    // text as well, for the screens that show whatever stopped their load.
    bool stale = false;
};

template <>
struct GameLoadOutcome<void> {
    std::optional<QString> failure;
    bool stale = false;
};

// Awaits `load` and keeps what it throws as the learner's text, so that a screen decides between
// its start error and its game without a try block of its own. What throws while the task is being
// made (before `load` exists) is not caught here: pass a coroutine's task.
template <typename T>
QCoro::Task<GameLoadOutcome<T>> awaitGameLoad(QCoro::Task<T> load)
{
    GameLoadOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(load);
        else
            outcome.value.emplace(co_await std::move(load));
    } catch (const StaleScoreSnapshot& error) {
        outcome.failure = errorText(error);
        outcome.stale = true;
    } catch (...) {
        outcome.failure = currentExceptionText(std::current_exception());
    }
    co_return outcome;
}

} // namespace zyv
