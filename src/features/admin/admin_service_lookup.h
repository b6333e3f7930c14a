#pragma once

#include "ui/service_container.h"

#include <memory>

namespace zyv {

// An optional service of the admin console, held for the length of a call: none when the container
// does not provide it. Any other failure of the lookup propagates.
template <typename T>
std::shared_ptr<T> adminService(ServiceContainer& services)
{
    return services.find<T>() ? services.getShared<T>() : nullptr;
}

} // namespace zyv
