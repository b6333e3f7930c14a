#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace zyv {

// The drive's frame source: calls `frame` with the time since the ticker first started, once a
// frame, until stopped. The application's runs on a precise 16 ms timer; tests step one by hand.
class DivavTicker {
public:
    using Frame = std::function<void(std::chrono::milliseconds elapsed)>;
    virtual ~DivavTicker() = default;
    virtual void start(Frame frame) = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
    // The time the next frame would carry.
    virtual std::chrono::milliseconds elapsed() const = 0;
};

std::unique_ptr<DivavTicker> makeDivavTicker(QObject* owner);

} // namespace zyv
