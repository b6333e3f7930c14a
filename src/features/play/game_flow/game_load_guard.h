#pragma once

#include "core/progression/scoring_v2/score_snapshot_repository.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace zyv {

class ServiceContainer;

// Whether a game widget is still part of the page: alive, and neither it nor a widget above it
// was taken out of the page (a discarded game is deleted later, after its handlers return).
bool isGameWidgetMounted(const QWidget* widget);
// Takes a game subtree out of the page at once and deletes it once control is back in the event
// loop; from now on it and everything below it read as unmounted.
void retireGameWidget(QWidget* widget);

struct GameLoadGuardOptions {
    // Its captureGuard is taken at construction.
    std::shared_ptr<ScoreSnapshotRepository> scoreSnapshots;
    // Throws when the caller's own snapshot is stale.
    std::function<void()> requireCurrent;
};

// The fence every game load runs behind: each step is checked before and after it runs, so a step
// that finishes after its screen left the page, or after the score context or generation moved,
// ends in StaleScoreSnapshot instead of being used.
class GameLoadGuard {
public:
    using MountedTest = std::function<bool()>;
    using Options = GameLoadGuardOptions;

    // Checks at once.
    GameLoadGuard(MountedTest mounted, Options options = {});
    GameLoadGuard(const QWidget* screen, Options options = {});

    void check() const;

    // Checks, awaits the step, checks again and gives the step's result.
    template <typename T>
    QCoro::Task<T> wait(QCoro::Task<T> step) const
    {
        return waitWith(*this, std::move(step));
    }

private:
    template <typename T>
    static QCoro::Task<T> waitWith(GameLoadGuard guard, QCoro::Task<T> step)
    {
        guard.check();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(step);
            guard.check();
        } else {
            T result = co_await std::move(step);
            guard.check();
            co_return result;
        }
    }

    MountedTest m_mounted;
    ScoreGuard m_captureGuard;
    std::function<void()> m_requireCurrent;
};

// A game page's guard options: the score snapshot repository, and the score operation captured now
// from the consumer policy, each when the container holds it.
GameLoadGuard::Options gameLoadGuardOptions(ServiceContainer& services);
// The score snapshot repository alone, when the container holds it.
GameLoadGuard::Options scoreSnapshotGuardOptions(ServiceContainer& services);

} // namespace zyv
