#pragma once

#include <QCoroTask>

namespace zyv {

// Activates resource packs that an earlier run downloaded and staged, all or nothing. Never fails:
// errors stay with their pending entries. Until resource downloads exist nothing is ever staged,
// so this returns at once.
QCoro::Task<> activatePendingResourceUpdates();

} // namespace zyv
