#pragma once

#include "core/sync/authenticated_bootstrap_sync.h"

namespace zyv {

class ServiceContainer;

// The six steps of the post-sign-in catch-up over the container's services, each read when its
// step runs (derived entries may have been replaced by then).
BootstrapSyncSteps bootstrapSyncSteps(ServiceContainer& services);

} // namespace zyv
