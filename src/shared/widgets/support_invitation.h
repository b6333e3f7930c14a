#pragma once

#include "platform/time/utc_time.h"
#include "ui/navigator.h"

#include <QCoroTask>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

namespace zyv {

class Countdown;
class ServiceContainer;
class SupportPromptController;

// The safe-point call of screens (arriving on Home, a game's result): asks the support engine for
// an invitation and, when one is allowed and the moment is still calm (no audio, the screen's route
// on top, the application in the foreground), shows it and passes the answer on. Callers do not
// wait for it.
QCoro::Task<> offerSupportInvitation(QWidget* context, bool completedSession = false);

// Marks the route of `screen` as a learning route (or clears the mark) while it is the route on top.
// A page shown by a push is on top before the route observer hears of it: the mark then waits for
// the end of the push.
void markSupportLearning(QWidget* screen, bool active);

// Wraps the pages: keeps the engine's owner in step with the signed-in profile and reports learning
// time every tick while the learner interacts. Presses and wheel turns inside it and every key
// count as interaction; nothing is consumed. Time in the background is never reported.
class SupportEngagementBoundary final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTickInterval{15000};
    static constexpr int64_t kIdleSeconds = 120;

    // `tick` is the periodic countdown (a timer of the event loop when none is given); `clock` gives
    // the time that durations are measured by.
    SupportEngagementBoundary(ServiceContainer& services, QWidget* child, std::unique_ptr<Countdown> tick = {},
                              Clock clock = systemClock(), QWidget* parent = nullptr);
    ~SupportEngagementBoundary() override;

    bool appResumed() const { return m_appResumed; }
    // Replaces the clock, and runs one tick now: tests that walk the application through days.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void runTick() { tick(); }
    // The boundary of the window that holds `widget`, or null.
    static SupportEngagementBoundary* of(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void followProfile();
    void applicationStateChanged(Qt::ApplicationState state);

    ServiceContainer& m_services;
    std::unique_ptr<Countdown> m_tick;
    Clock m_clock;
    UtcTime m_lastInteraction;
    UtcTime m_lastTick;
    bool m_appResumed = true;
};

// Tells the engine which route is on top and when tracking pauses: the settings page anywhere in
// the stack, or a popup (dialog, sheet) on top.
class SupportLearningObserver final : public NavigatorObserver {
public:
    explicit SupportLearningObserver(SupportPromptController& engine);

    void didPush(const Route& route, const Route* previous) override;
    void didPop(const Route& route, const Route* previous) override;
    // A route taken out from below the top leaves the list as a pop does.
    void didRemove(const Route& route, const Route* previous) override;
    void didReplace(const Route* newRoute, const Route* oldRoute) override;

    const std::vector<const Route*>& routes() const { return m_routes; }

private:
    void update();

    SupportPromptController& m_engine;
    std::vector<const Route*> m_routes;
};

} // namespace zyv
