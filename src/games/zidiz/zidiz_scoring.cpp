/*
 * Turns the time taken for an answer into base points and progression credit, both reading whole
 * milliseconds and falling along one linear ramp between the two bounds below.
 */
#include "games/zidiz/zidiz_scoring.h"

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

constexpr int64_t kFullMs = 1000;
constexpr int64_t kNoneMs = 4000;

int64_t wholeMilliseconds(std::chrono::microseconds elapsed)
{
    return elapsed.count() / 1000;
}

} // namespace

int64_t zidizTimedBasePoints(std::chrono::microseconds elapsed, int64_t maximum)
{
    const int64_t ms = wholeMilliseconds(elapsed);
    if (ms <= kFullMs)
        return maximum;
    if (ms >= kNoneMs)
        return 0;
    // At 2500 ms the share is 1 - 1500/3000 = 0.5, so a maximum of 25 gives 12.5 and thus 13.
    const double share = 1.0 - double(ms - kFullMs) / double(kNoneMs - kFullMs);
    // lround: 12.5 must give 13, where rint's banker's rounding gives 12.
    return std::clamp<int64_t>(std::lround(double(maximum) * share), 0, maximum);
}

double zidizTimedProgressionCredit(std::chrono::microseconds elapsed)
{
    const int64_t ms = wholeMilliseconds(elapsed);
    if (ms <= kFullMs)
        return 1.0;
    if (ms >= kNoneMs)
        return 0.75;
    return std::clamp(1.0 - double(ms - kFullMs) / double(kNoneMs - kFullMs) * 0.25, 0.75, 1.0);
}

} // namespace zyv
