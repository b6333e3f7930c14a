#include "core/resources/pending_resource_activation.h"

namespace zyv {

QCoro::Task<> activatePendingResourceUpdates()
{
    // Nothing stages resources yet: the pending store is always empty.
    co_return;
}

} // namespace zyv
