#pragma once

#include "core/sync/resource_model.h"

#include <QCoroTask>

#include <functional>

namespace zyv {

class Preferences;
class ResourceVersionRepository;

struct PendingActivationOptions {
    Preferences* preferences = nullptr;             // the process-wide store when none
    ResourceVersionRepository* versions = nullptr;  // over the process's user database when none
    std::function<InstalledAppVersion()> installedVersion;   // this build's when none
};

// Checks every staged update again (compatibility, digest, files, database integrity) and, only
// when all pass, records them in `resource_versions` in one transaction and unstages them. When
// any fails nothing is activated: the failing ones are kept with their error text, the others stay
// ready. Never fails; runs once at start-up, before any service reads a resource.
QCoro::Task<> activatePendingResourceUpdates(PendingActivationOptions options = {});

} // namespace zyv
