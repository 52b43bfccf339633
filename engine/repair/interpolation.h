#pragma once

#include "run/run_state.h"

// Interpolation functions (see InterpolationFunction). None checks bounds: callers keep a margin.
int sobelEdge2Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                    const PixelMapEntry* block);
int border2Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                 const PixelMapEntry* block);
int borderAverage(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                  const PixelMapEntry* block);
int neighborMedian(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                   const PixelMapEntry* block);
// Needs a block; returns 0 and writes nothing when the reference rectangle is degenerate.
int border4Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                 const PixelMapEntry* block);
