/*
 * Lets a game load fail with an exception once its page is gone or its score state has moved on.
 * The option builders collect what to watch from the container, the constructor captures the
 * starting state, and check() tests it again on each call. Retiring a widget marks it with a
 * dynamic property that the mounted test looks for.
 */
#include "features/play/game_flow/game_load_guard.h"

#include "core/progression/scoring_v2/score_consumer_policy.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "ui/service_container.h"

#include <QPointer>
#include <QWidget>

namespace zyv {

namespace {
constexpr const char* kRetired = "zyvGameRetired";
} // namespace

bool isGameWidgetMounted(const QWidget* widget)
{
    if (!widget)
        return false;
    // The walk includes the ancestors, so one mark on a subtree's root covers everything below it.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kRetired).toBool())
            return false;
    }
    return true;
}

void retireGameWidget(QWidget* widget)
{
    if (!widget)
        return;
    // Marked before hiding, so handlers that run during hide() already see the widget as
    // unmounted.
    widget->setProperty(kRetired, true);
    widget->hide();
    widget->deleteLater();
}

GameLoadGuard::GameLoadGuard(MountedTest mounted, Options options)
    : m_mounted(std::move(mounted)), m_requireCurrent(std::move(options.requireCurrent))
{
    // A guard made under a stale context fails here, before any step runs.
    if (m_mounted && !m_mounted())
        throw StaleScoreSnapshot();
    if (options.scoreSnapshots)
        m_captureGuard = options.scoreSnapshots->captureGuard();
    check();
}

// The QPointer becomes null when the screen is destroyed, which the mounted test reads as false.
GameLoadGuard::GameLoadGuard(const QWidget* screen, Options options)
    : GameLoadGuard([screen = QPointer<const QWidget>(screen)] { return isGameWidgetMounted(screen.data()); },
                    std::move(options))
{
}

// An unset test counts as passed.
void GameLoadGuard::check() const
{
    if (m_mounted && !m_mounted())
        throw StaleScoreSnapshot();
    if (m_captureGuard)
        m_captureGuard();
    if (m_requireCurrent)
        m_requireCurrent();
}

GameLoadGuard::Options scoreSnapshotGuardOptions(ServiceContainer& services)
{
    GameLoadGuard::Options options;
    if (services.isRegistered<ScoreSnapshotRepository>())
        options.scoreSnapshots = services.getShared<ScoreSnapshotRepository>();
    return options;
}

GameLoadGuard::Options gameLoadGuardOptions(ServiceContainer& services)
{
    GameLoadGuard::Options options = scoreSnapshotGuardOptions(services);
    if (auto* policy = services.find<ScoreConsumerPolicy>()) {
        // Captured once and copied into the lambda, so later checks compare against this moment.
        const ScoreConsumerOperation operation = policy->captureOperation();
        options.requireCurrent = [operation] { operation.requireCurrent(); };
    }
    return options;
}

} // namespace zyv
