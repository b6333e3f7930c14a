#pragma once

#include <functional>
#include <memory>

namespace zyv {

class GameRouteLease;
class ServiceContainer;

// A lease for the learner signed in now and the score context and operation in force now, which
// listens to the profile and the score storage: what a route boundary holds for its page, and what
// a page holds for itself when it needs its lease after the boundary has gone (its last save).
std::unique_ptr<GameRouteLease> makeCurrentGameRouteLease(ServiceContainer& services,
                                                          std::function<void()> onInvalidated = {});

} // namespace zyv
