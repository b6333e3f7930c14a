#pragma once

#include <memory>

namespace zyv {

class GameRouteLease;
class ServiceContainer;

// A lease for the current learner and score context, as a game route boundary builds its own: the
// entry screen holds one around its read of the stored practice, the practice page one for its
// whole life (its final save needs it after the boundary has gone).
std::unique_ptr<GameRouteLease> makeZuzedudeRouteLease(ServiceContainer& services);

} // namespace zyv
