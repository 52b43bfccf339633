#pragma once

#include <cstdint>

#include "common/run_state.h"

class PixelUndoLog;
struct EngineOptions;
struct PassStatistics;

// The automatic repair: numberOfPasses sweeps for hot pixels and halos. Reads `input`, leaves the
// result in `work` (and in `input`), counts into `statistics`. Returns 0.
int runAutomaticPasses(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
                       ImageRows& work);

// runAutomaticPasses, recording in `inputUndo` (when it is keeping) every pixel of `input` it
// overwrites: undoing the log gives `input` as it was passed in.
int runAutomaticPassesLoggingInput(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                                   ImageRows& input, ImageRows& work, PixelUndoLog& inputUndo);

// The "%d percent complete" value at `column` of a sweep whose row loop runs up to `rowsSwept`:
// 100 x column x rowsSwept / pixelCount, in 64 bits so that large photographs do not overflow.
int progressPercent(int column, int rowsSwept, std::int64_t pixelCount);
