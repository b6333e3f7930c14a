/*
 * Keeps the remaining time as a plain number that falls only in advance(), so expiry happens
 * synchronously inside that call. A negative value means not running.
 */
#pragma once

#include "platform/time/countdown.h"

namespace zyv::test {

// A countdown whose time moves only by `advance`.
class ManualCountdown final : public Countdown {
public:
    void start(std::chrono::milliseconds duration) override { m_left = duration; }
    void stop() override { m_left = std::chrono::milliseconds(-1); }
    std::chrono::milliseconds remaining() const override { return m_left; }

    void advance(std::chrono::milliseconds by)
    {
        if (m_left.count() < 0)
            return;
        m_left -= by;
        if (m_left.count() <= 0) {
            // Marked as stopped before expire(), so a handler that calls start() keeps its new
            // duration. For example, after start(500), advance(300) leaves 200 and another
            // advance(300) expires once.
            m_left = std::chrono::milliseconds(-1);
            expire();
        }
    }

private:
    std::chrono::milliseconds m_left{-1};
};

} // namespace zyv::test
