#include "platform/async/off_thread.h"

#include <QCoreApplication>

namespace zyv {

QThreadPool& backgroundPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("background jobs"));
        // Jobs still running when the application object goes end first, before what they may
        // use of it does.
        qAddPostRoutine([] { backgroundPool().waitForDone(); });
        return p;
    }();
    return *pool;
}

} // namespace zyv
