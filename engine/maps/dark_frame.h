#pragma once

#include <array>

#include "common/run_state.h"

struct EngineOptions;
struct PassStatistics;

// Dark-frame-driven repair: scans `options.darkFrameImage` for hot pixels and repairs those blocks,
// each with fix radius 1, from `input` into `work`. Block positions are taken as they are: blocks
// that fall outside the photograph's margins are skipped. The photograph keeps its own intensity
// measure; only the scan measures the dark frame.
int repairFromDarkFrame(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
                        ImageRows& work);

// Subtracts `options.darkFrameImage`, scaled by the opacity, from `input` into `work` (RGB samples).
// Ends the process when the dark frame's size differs from the photograph's. The subtraction is
// done in `input`'s buffer, which then changes places with `work`'s: `input` is left holding
// whatever `work` held.
int subtractDarkFrame(const EngineOptions& options, RunState& state, ImageRows& input, ImageRows& work);

// The amount subtracted for each dark-frame sample value: v x opacity, truncated, the opacity
// widened from single precision (so 0.7 takes 69 from 100).
using SubtractionTable = std::array<int, 256>;
SubtractionTable makeSubtractionTable(float opacity);

// work = input - table[darkFrame], per sample, clamped to 0..255. All three images have one size;
// `work` may be `input` itself.
void subtractImages(const ImageRows& input, const ImageRows& darkFrame, const SubtractionTable& table, ImageRows& work);
