#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace zyv {

// A seeded source that gives the same draws from the same 64-bit seed with every standard library:
// the engine's output is fixed by the standard, and the range reduction and the shuffle are ours
// (the library's distributions and std::shuffle differ between implementations).
class SeededDraw {
public:
    explicit SeededDraw(uint64_t seed) : m_engine(seed) {}

    // A uniform integer in 0 .. n − 1, by rejection; 0 when n is below 1.
    uint64_t below(uint64_t n)
    {
        if (n <= 1)
            return 0;
        // The largest multiple of n that fits; draws at or above it would bias the low values.
        const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        uint64_t value = m_engine();
        while (value >= limit)
            value = m_engine();
        return value % n;
    }

    // An in-place Fisher–Yates shuffle.
    template <typename T>
    void shuffle(std::vector<T>& values)
    {
        for (size_t i = values.size(); i > 1; --i) {
            const size_t j = size_t(below(i));
            std::swap(values[i - 1], values[j]);
        }
    }

private:
    std::mt19937_64 m_engine;
};

} // namespace zyv
