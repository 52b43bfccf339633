#pragma once

#include "common/engine_options.h"

// Fills `options` from the arguments after the program name. Help, advanced help and the version
// end the run (EngineExit with status 0) at the switch that asks for them. Unknown switches and surplus file names are
// reported on standard error and ignored.
void parseCommandLine(int argc, char** argv, EngineOptions& options);

// Resets out-of-range values silently to their defaults (verbosity to 1).
void clampOptions(EngineOptions& options);

// The settings that follow from others (colour-space keeping, chroma upsampling) and the opacity
// check, which reports a reset on standard output.
void deriveOptions(EngineOptions& options);

// Ends the run through fatalError on a refused combination.
void checkConflicts(const EngineOptions& options);

// Print their help text and end the run with status 0.
[[noreturn]] void printHelp();
[[noreturn]] void printAdvancedHelp();
