#pragma once

#include "common/run_state.h"

struct EngineOptions;

// The colour space of the samples held in an ImageRows.
enum class SampleSpace { Rgb, YCbCr };

// Binds the intensity, detection and interpolation functions of `state` for the options and the
// colour space of the decoded samples, and sets the radii in force from the options.
void selectAlgorithms(const EngineOptions& options, SampleSpace space, RunState& state);
