#pragma once

// DIVAV's frames in a test's hands: a ticker stepped 16 ms at a time.
#include "games/divav/divav_ticker.h"

#include <chrono>

namespace zyv::test {

class SteppedDivavTicker final : public DivavTicker {
public:
    void start(Frame frame) override
    {
        m_frame = std::move(frame);
        m_running = true;
    }
    void stop() override { m_running = false; }
    bool running() const override { return m_running; }
    std::chrono::milliseconds elapsed() const override { return m_now; }
    // Frames every 16 ms over `span`; a stopped ticker lets the time pass without frames.
    void run(std::chrono::milliseconds span)
    {
        using namespace std::chrono_literals;
        for (const auto end = m_now + span; m_now < end;) {
            m_now += 16ms;
            if (m_running && m_frame)
                m_frame(m_now);
        }
    }

private:
    Frame m_frame;
    bool m_running = false;
    std::chrono::milliseconds m_now{0};
};

} // namespace zyv::test
