#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace zyv {

// The fixed mapping between legacy 0..999 skill scores and the five difficulty levels. A level's
// centre is the midpoint of its range [0, 330), [330, 520), [520, 700), [700, 850), [850, 1000).
struct LegacyScoreScale {
    static constexpr int difficultyForScore(int64_t score)
    {
        if (score >= 850)
            return 5;
        if (score >= 700)
            return 4;
        if (score >= 520)
            return 3;
        if (score >= 330)
            return 2;
        return 1;
    }

    static constexpr int levelCenter(int level)
    {
        constexpr std::array<int, 5> centres{165, 425, 610, 775, 925};
        return centres[static_cast<size_t>(std::clamp(level, 1, 5) - 1)];
    }
};

} // namespace zyv
