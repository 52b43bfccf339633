#pragma once

#include <cstdint>
#include <memory>

#include "common/run_state.h"

class PixelUndoLog;
class RowArrival;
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

// The automatic repair begun while `input` is still being read, so that the first pass's sweep
// works beside the decoder: startWhileReading sets helper threads on its bands, each starting once
// every row it reads has arrived; run() then runs every pass as runAutomaticPassesLoggingInput
// does, with the same results, when all rows are there. Destroyed without run(), it stops the
// helpers (the reading failed).
class AutomaticRepair {
public:
    AutomaticRepair(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
                    ImageRows& work, PixelUndoLog& inputUndo);
    ~AutomaticRepair();
    AutomaticRepair(const AutomaticRepair&) = delete;
    AutomaticRepair& operator=(const AutomaticRepair&) = delete;

    // The calling thread goes on to read the rows and report them to `arrival`, which must outlive
    // this object.
    void startWhileReading(RowArrival& arrival);
    // Returns 0.
    int run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The "%d percent complete" value at `column` of a sweep whose row loop runs up to `rowsSwept`:
// 100 x column x rowsSwept / pixelCount, in 64 bits so that large photographs do not overflow.
int progressPercent(int column, int rowsSwept, std::int64_t pixelCount);
