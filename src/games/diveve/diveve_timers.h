#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace zyv {

// The timers of the DIVEVE screen: four one-shots (each replaced when re-armed), the 100 ms
// countdown and the plain flash timers. The screen decides what a pause does with each.
class DiveveTimers {
public:
    enum class OneShot { advance, splash, phaseStart, missedReveal };
    static constexpr auto kTick = std::chrono::milliseconds(100);

    virtual ~DiveveTimers() = default;
    virtual void arm(OneShot slot, std::chrono::milliseconds delay, std::function<void()> action) = 0;
    virtual void cancel(OneShot slot) = 0;
    virtual bool armed(OneShot slot) const = 0;
    // Calls `tick` every kTick until stopped.
    virtual void startCountdown(std::function<void()> tick) = 0;
    virtual void stopCountdown() = 0;
    virtual bool countdownRunning() const = 0;
    // A plain timer: it runs whatever the game's pause or study help says.
    virtual void flash(std::chrono::milliseconds delay, std::function<void()> action) = 0;

    void cancelAll()
    {
        stopCountdown();
        for (OneShot slot : {OneShot::advance, OneShot::splash, OneShot::phaseStart, OneShot::missedReveal})
            cancel(slot);
    }
};

// One-shots through the game feedback timer (held by study help), the countdown and the flashes
// on the event loop's timers, all owned by `screen`.
std::unique_ptr<DiveveTimers> makeDiveveTimers(QWidget* screen);

} // namespace zyv
