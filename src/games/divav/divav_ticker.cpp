/*
 * Feeds a frame callback from a 16 ms QTimer and an elapsed clock. Stopping halts the timer but
 * not the clock, so a later start carries on from a larger time.
 */
#include "games/divav/divav_ticker.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace zyv {

namespace {

class TimerTicker final : public DivavTicker {
public:
    explicit TimerTicker(QObject* owner) : m_timer(new QTimer(owner))
    {
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(16);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
            if (m_frame)
                m_frame(elapsed());
        });
    }
    // The timeout lambda holds `this` and the timer belongs to `owner`, so it can outlive the
    // ticker and must be stopped here.
    ~TimerTicker() override
    {
        if (m_timer)
            m_timer->stop();
    }
    void start(Frame frame) override
    {
        m_frame = std::move(frame);
        if (!m_clock.isValid())
            m_clock.start();
        if (m_timer)
            m_timer->start();
    }
    void stop() override
    {
        if (m_timer)
            m_timer->stop();
    }
    bool running() const override { return m_timer && m_timer->isActive(); }
    std::chrono::milliseconds elapsed() const override
    {
        return std::chrono::milliseconds(m_clock.isValid() ? m_clock.elapsed() : 0);
    }

private:
    // Turns null if `owner` destroys the timer first, hence the checks.
    QPointer<QTimer> m_timer;
    QElapsedTimer m_clock;
    Frame m_frame;
};

} // namespace

std::unique_ptr<DivavTicker> makeDivavTicker(QObject* owner)
{
    return std::make_unique<TimerTicker>(owner);
}

} // namespace zyv
