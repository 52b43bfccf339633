#pragma once

#include <cstdint>

#include "common/run_state.h"

struct EngineOptions;
struct PassStatistics;

// The automatic repair: numberOfPasses sweeps for hot pixels and halos. Reads `input`, leaves the
// result in `work` (and in `input`), counts into `statistics`. Returns 0.
int runAutomaticPasses(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                       ImageRows& input, ImageRows& work);

// The "%d percent complete" value at `column` of a sweep whose row loop runs up to `rowsSwept`:
// 100 x column x rowsSwept / pixelCount, in 64 bits so that large photographs do not overflow.
int progressPercent(int column, int rowsSwept, std::int64_t pixelCount);
