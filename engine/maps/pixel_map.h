#pragma once

#include "run/run_state.h"

struct EngineOptions;
struct PassStatistics;

// Map-driven repair: reads `options.pixelMapFile` and repairs its blocks from `input` into `work`.
int repairFromMap(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                  ImageRows& input, ImageRows& work);
