/*
 * Drives the countdown with a single-shot QTimer, so restarting replaces the pending expiry.
 */
#include "platform/time/countdown.h"

namespace zyv {

TimerCountdown::TimerCountdown()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { expire(); });
}

} // namespace zyv
