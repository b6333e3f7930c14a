#pragma once

#include <chrono>
#include <cstdint>

namespace zyv {

// The base points of a right first try: the full `maximum` up to one second, falling linearly to
// nothing at four seconds, rounded half away from zero.
int64_t zidizTimedBasePoints(std::chrono::microseconds elapsed, int64_t maximum);
// The progression credit of a right first try: 1.0 up to one second, falling to 0.75 at four.
double zidizTimedProgressionCredit(std::chrono::microseconds elapsed);

} // namespace zyv
