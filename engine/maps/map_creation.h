#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "maps/pixel_map.h"

class ImageRows;
struct EngineOptions;

// A scan ends the process rather than store more blocks than this.
inline constexpr std::size_t kMaximumScannedBlocks = 1048574;

// Finds the pixels of `darkFrame` whose R + G + B exceeds `threshold` (compared as it is, not as
// three times a sample threshold), column by column from the left and top to bottom, and stores
// them in `table` as blocks of fix radius 1: vertical runs, each merged into a touching cluster of
// the previous column. Ends the process when there are too many blocks.
void scanHotPixels(const ImageRows& darkFrame, int threshold, PixelMapTable& table);

// Merges the vertical run `run` into the latest block that ends in the previous column and shares
// a row with it, or else stores it as a new block. The search runs backwards from the last block
// and stops after the first block that ends two or more columns to the left.
void addScannedBlock(PixelMapTable& table, PixelMapEntry run);

// Loads the dark frame at `path` (ending the process if it cannot be read), reports it when a map
// is being created, and fills `table` by `scanHotPixels` with `options.hotThreshold`.
void scanDarkFrame(const EngineOptions& options, const std::string& path, PixelMapTable& table);

// The header lines that describe the first five columns of a map file.
inline constexpr const char* kPixelMapColumns = "# Column descriptions:\n"
                                                "#   1: Hot pixel block (top left coordinate)\n"
                                                "#   2: Hot pixel block (top right coordinate)\n"
                                                "#   3: Hot pixel block (bottom left coordinate)\n"
                                                "#   4: Hot pixel block (bottom right coordinate)\n"
                                                "#   5: Hot pixel fix radius\n";

// A file name as a header line of a map shows it, after `lineStartLength` bytes of that line:
// control characters (line breaks among them) become "?", and a name too long for the one piece in
// which the map reader takes a line keeps its end, where the file's own name is, after "...". So
// no name can add a block line.
std::string mapHeaderName(const std::string& name, std::size_t lineStartLength);

// Writes `header` (comment lines ending in an empty line) and the blocks of `table`, one line each.
void writePixelMapText(std::FILE* file, const std::string& header, const PixelMapTable& table);

// Writes `table` as a pixel map file with the header naming `options.inputFile` and the threshold,
// as an OutputFile: the map appears whole or not at all. Ends the run when the file cannot be
// created or written; an earlier map at `path` then stays as it was.
void writePixelMap(const EngineOptions& options, const std::string& path, const PixelMapTable& table);

// Scans the dark frame `options.inputFile` and writes its hot-pixel blocks to `options.pixelMapFile`.
void createPixelMap(const EngineOptions& options);
