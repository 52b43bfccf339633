#pragma once

#include "common/run_state.h"

// Interpolation functions (see InterpolationFunction). None checks bounds: callers keep a margin.
int sobelEdge2Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                    const PixelMapEntry* block);
int border2Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                 const PixelMapEntry* block);
int borderAverage(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                  const PixelMapEntry* block);
int neighborMedian(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                   const PixelMapEntry* block);
// Neighbor Median with the eight neighbours' intensities (in neighbour order) and their median, the
// fourth-largest, already at hand. Returns 1.
int neighborMedianOf(const int intensities[8], int median, const ImageRows& source, ImageRows& target, int x, int y);
// Needs a block; returns 0 and writes nothing when the reference rectangle is degenerate.
int border4Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                 const PixelMapEntry* block);
