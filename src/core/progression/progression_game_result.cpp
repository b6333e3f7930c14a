/*
 * Reduces a game result to one share of success from 0 to 1, in which a given credit replaces the
 * counted accuracy.
 */
#include "core/progression/progression_game_result.h"

#include <algorithm>

namespace zyv {

double ProgressionGameResult::accuracy() const
{
    if (totalCount < 1)
        return 0.0;
    return std::clamp(static_cast<double>(correctCount) / static_cast<double>(totalCount), 0.0, 1.0);
}

double ProgressionGameResult::performance() const
{
    return std::clamp(progressionCredit.value_or(accuracy()), 0.0, 1.0);
}

} // namespace zyv
