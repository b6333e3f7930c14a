#pragma once

#include <QRandomGenerator>

#include <random>

namespace zyv {

// The generator a round builder draws from: the caller's when given (a test's seeded one, so that a
// seed replays a leg), else `own`, seeded once from the system generator.
inline std::mt19937& roundDraw(std::mt19937* random, std::mt19937& own)
{
    if (random)
        return *random;
    own.seed(QRandomGenerator::global()->generate());
    return own;
}

} // namespace zyv
