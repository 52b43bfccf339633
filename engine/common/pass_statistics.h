#pragma once

#include <array>
#include <cstddef>

struct PassCounters {
    int hotFound = 0;             // hot but not very hot
    int rejectedBySecondary = 0;  // candidates the secondary detection did not confirm
    int veryHotFound = 0;
    int replaced = 0;             // pixels written by the interpolation
    int haloReplaced = 0;
};

// Counters for each pass 1..10 of a run.
struct PassStatistics {
    static constexpr int kMaximumPasses = 10;
    std::array<PassCounters, kMaximumPasses> passes{};

    PassCounters& pass(int number) { return passes.at(static_cast<std::size_t>(number - 1)); }
    const PassCounters& pass(int number) const { return passes.at(static_cast<std::size_t>(number - 1)); }
};
