#pragma once

#include "run/run_state.h"

struct EngineOptions;
struct PassStatistics;

// The automatic repair: numberOfPasses sweeps for hot pixels and halos. Reads `input`, leaves the
// result in `work` (and in `input`), counts into `statistics`. Returns 0.
int runAutomaticPasses(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                       ImageRows& input, ImageRows& work);
