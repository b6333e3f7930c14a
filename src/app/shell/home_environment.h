#pragma once

#include "features/home/home_screen.h"

namespace zyv {

class ServiceContainer;

// Home's view of the play kit: the game catalog and the learner's study scope.
HomeEnvironment homeEnvironmentFrom(ServiceContainer& services);

} // namespace zyv
