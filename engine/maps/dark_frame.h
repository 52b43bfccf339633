#pragma once

#include "run/run_state.h"

struct EngineOptions;
struct PassStatistics;

// Dark-frame-driven repair: scans `options.darkFrameImage` for hot pixels and repairs those blocks.
int repairFromDarkFrame(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                        ImageRows& input, ImageRows& work);

// Subtracts `options.darkFrameImage`, scaled by the opacity, from `input` into `work` (RGB samples).
int subtractDarkFrame(const EngineOptions& options, RunState& state, ImageRows& input, ImageRows& work);
