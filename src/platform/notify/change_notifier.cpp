/*
 * Folds a burst of change notices into one queued emission.
 */
#include "platform/notify/change_notifier.h"

#include <QMetaObject>

namespace zyv {

void ChangeNotifier::notifyListenersCoalesced()
{
    if (m_notifyQueued)
        return;
    m_notifyQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before emitting, so a change made by a listener queues another notification.
            m_notifyQueued = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

} // namespace zyv

#include "moc_change_notifier.cpp"
