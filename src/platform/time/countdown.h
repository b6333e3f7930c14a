#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace zyv {

// A one-shot countdown: once started it calls its handler when the time is up, unless it is stopped
// or started again first. The app's runs on a timer of the event loop; a test gives one that moves
// only when told, so that what it checks about durations does not depend on how busy the machine is.
class Countdown {
public:
    virtual ~Countdown() = default;
    virtual void start(std::chrono::milliseconds duration) = 0;
    virtual void stop() = 0;
    // The time left; -1 ms when not running.
    virtual std::chrono::milliseconds remaining() const = 0;
    void setOnExpired(std::function<void()> handler) { m_onExpired = std::move(handler); }

protected:
    void expire()
    {
        if (m_onExpired)
            m_onExpired();
    }

private:
    std::function<void()> m_onExpired;
};

class TimerCountdown final : public Countdown {
public:
    TimerCountdown();
    void start(std::chrono::milliseconds duration) override { m_timer.start(duration); }
    void stop() override { m_timer.stop(); }
    std::chrono::milliseconds remaining() const override { return std::chrono::milliseconds(m_timer.remainingTime()); }

private:
    QTimer m_timer;
};

} // namespace zyv
