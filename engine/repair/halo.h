#pragma once

#include "common/run_state.h"

// Repairs the halo around centre (x, y) of `image` in place with straight ramps of length `radius`
// toward the darkest adjacent directions. mode 0 does nothing, 1 uses one direction, any other
// value two. Returns the number of pixels written.
int repairHalo(const RunState& state, ImageRows& image, int x, int y, int radius, int mode);
