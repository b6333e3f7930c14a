/*
 * Runs the DIVEVE screen's timers on the Qt event loop. Each one-shot slot holds at most one
 * feedback timer: arming a slot first cancels what it held, and cancelled timers wait in a retired
 * list until the event loop turns. The countdown is one repeating timer that calls whatever tick
 * was set last, while flashes are independent single shots that no cancel reaches. The screen is
 * the context of them all and is held by a guarded pointer, so arming or flashing does nothing
 * once it is gone.
 */
#include "games/diveve/diveve_timers.h"

#include "features/play/game_flow/study_help.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

namespace zyv {

namespace {

class QtDiveveTimers final : public DiveveTimers {
public:
    explicit QtDiveveTimers(QWidget* screen) : m_screen(screen)
    {
        m_countdown = new QTimer(screen);
        m_countdown->setInterval(int(kTick.count()));
        QObject::connect(m_countdown, &QTimer::timeout, screen, [this] {
            if (m_tick)
                m_tick();
        });
    }
    ~QtDiveveTimers() override { cancelAll(); }

    void arm(OneShot slot, std::chrono::milliseconds delay, std::function<void()> action) override
    {
        cancel(slot);
        if (m_screen)
            m_oneShots[size_t(slot)] = gameFeedbackTimer(m_screen.data(), delay, std::move(action));
    }
    void cancel(OneShot slot) override
    {
        if (auto& timer = m_oneShots[size_t(slot)]) {
            // Cancelled before the move, while the slot still owns the timer; the move then leaves
            // the slot empty, so armed() reports false at once.
            timer->cancel();
            // Deleted once control is back in the event loop: the timer may be the one whose
            // action is running now (an action that re-arms its own slot).
            m_retired.push_back(std::move(timer));
            // The first entry books the sweep; timers retired before it runs are cleared along
            // with it.
            if (m_retired.size() == 1 && m_screen)
                QTimer::singleShot(0, m_screen.data(), [this] { m_retired.clear(); });
        }
    }
    bool armed(OneShot slot) const override
    {
        const auto& timer = m_oneShots[size_t(slot)];
        return timer && timer->isActive();
    }
    void startCountdown(std::function<void()> tick) override
    {
        m_tick = std::move(tick);
        if (m_countdown)
            m_countdown->start();
    }
    void stopCountdown() override
    {
        if (m_countdown)
            m_countdown->stop();
        m_tick = nullptr;
    }
    bool countdownRunning() const override { return m_countdown && m_countdown->isActive(); }
    void flash(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        if (m_screen)
            QTimer::singleShot(delay, m_screen.data(), std::move(action));
    }

private:
    QPointer<QWidget> m_screen;
    QPointer<QTimer> m_countdown;
    std::function<void()> m_tick;
    std::array<std::unique_ptr<GameFeedbackTimer>, 4> m_oneShots;
    std::vector<std::unique_ptr<GameFeedbackTimer>> m_retired;
};

} // namespace

std::unique_ptr<DiveveTimers> makeDiveveTimers(QWidget* screen)
{
    return std::make_unique<QtDiveveTimers>(screen);
}

} // namespace zyv
