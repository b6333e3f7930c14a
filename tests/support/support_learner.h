#pragma once

#include "core/support/support_prompt_controller.h"

#include <chrono>
#include <functional>

namespace zyv::test {

// Makes the engine's loaded learner one whom the local rules invite: three days of ten minutes,
// then a week since the first use. `advance` moves the engine's clock by seconds.
inline void makeSupportInvitable(SupportPromptController& engine, const std::function<void(int64_t)>& advance)
{
    for (int day = 0; day < 3; ++day) {
        for (int i = 0; i < 20; ++i)
            engine.recordActivity(std::chrono::seconds(30));
        advance(86400);
    }
    advance(5 * 86400);
}

} // namespace zyv::test
