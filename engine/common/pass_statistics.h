#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// 64 bits: a map's blocks may cover an image many times over, and a large image has more pixels than int holds.
struct PassCounters {
    std::int64_t hotFound = 0;             // hot but not very hot
    std::int64_t rejectedBySecondary = 0;  // candidates the secondary detection did not confirm
    std::int64_t veryHotFound = 0;
    std::int64_t replaced = 0;  // pixels written by the interpolation
    std::int64_t haloReplaced = 0;
};

// Counters for each pass 1..10 of a run.
struct PassStatistics {
    static constexpr int kMaximumPasses = 10;
    std::array<PassCounters, kMaximumPasses> passes{};

    PassCounters& pass(int number) { return passes.at(static_cast<std::size_t>(number - 1)); }
    const PassCounters& pass(int number) const { return passes.at(static_cast<std::size_t>(number - 1)); }
};
