#pragma once

#include "app/shell/app_section.h"

namespace zyv {

class ServiceContainer;

// Whether the parental controls in the container block a section: only while they are enabled,
// and only Play, Learn and Discuss; Home, Read, Maps and Admin are never blocked. Without the
// controls nothing is blocked.
bool isSectionBlocked(ServiceContainer& services, AppSection section);

} // namespace zyv
