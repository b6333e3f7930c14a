#pragma once

#include <QStringList>

namespace zyv {

struct RizuzRound;

// The four stimulus ids a colour-word answer's evidence carries: the meant colour, the ink with
// its ARGB value, match or mismatch, and a digest of everything shown.
QStringList rizuzScoringStimulusIds(const RizuzRound& round);

} // namespace zyv
