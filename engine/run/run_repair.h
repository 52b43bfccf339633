#pragma once

class ImageRows;
struct EngineOptions;

// The repair run: decodes `options.inputFile`, repairs it in the mode the options choose, writes
// `options.outputFile` as JPEG or BMP and prints the reports. Returns the exit status: 0 after a
// run, 1 when a file cannot be opened, -1 after a library error (nothing is written then).
int runRepair(EngineOptions& options);

// Replaces every sample v of `image` by 255 - v.
int invertColorChannels(ImageRows& image);
