#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/pixel_map_entry.h"
#include "common/pixel_undo_log.h"
#include "common/run_state.h"

struct EngineOptions;
struct PassStatistics;

// The hot-pixel blocks of one run, filled once by the map reader or the dark-frame scan, in the
// order they were read or found. The table ends where the vector ends.
struct PixelMapTable {
    static constexpr std::size_t kMaximumEntries = 1048576;  // map lines beyond this are ignored
    std::vector<PixelMapEntry> entries;
};

// The start of the header line that names how many photographs a learned map (-l) came from.
inline constexpr std::string_view kLearnedMapMarker = "# Learned from ";

// Whether the map file at `path` was learned from photographs: a comment line before its first
// block starts with kLearnedMapMarker. False for a file that cannot be read, and for a device or
// pipe, which only readPixelMap may read.
bool isLearnedMapFile(const std::string& path);

// Reads one map line of the form x1|y1|x2|y2|fixRadius: each number may follow blanks and a sign,
// each bar must follow its number directly, and whatever follows the fifth number is ignored.
// Returns nothing for a line that does not hold five such numbers, holds a number outside int,
// or holds a negative number: such lines are neither stored nor counted.
std::optional<PixelMapEntry> readPixelMapLine(std::string_view line);

// Reading a map stops after this many bytes, with the warning of a full table: a stream without
// end (a device) cannot hold the process. No map of a full table comes near it.
inline constexpr std::uint64_t kMaximumPixelMapBytes = std::uint64_t{256} << 20;

// Fills `table` from the map file at `path`, in lines of up to 1023 characters (a longer line is
// read as several), LF or CR LF. Ends the process when the file cannot be opened or read (a folder).
void readPixelMap(const std::string& path, PixelMapTable& table);

// Whether a block and every pixel that its detection, interpolation and halo repair read lie inside
// a `width` x `height` image, with a pixel to spare: only such blocks are repaired.
bool blockFitsRepair(const EngineOptions& options, const PixelMapEntry& block, int width, int height);

// The core of a learned block that learning grew by a pixel on every side (grownBlock): the block
// less that margin, with the fix radius of the bare block. Such a block's fix radius is one less
// than its larger side; nothing for any other block (one left bare near the picture's edge).
std::optional<PixelMapEntry> grownBlockCore(const PixelMapEntry& block);

// Copies `input` into `work`, then repairs every block of `table` that fits the repair
// (blockFitsRepair): each block pixel is graded on `input` by the primary detection, replaced in `work`
// by the interpolation with the block's fix radius, and gets halo repair in `work` by its grade.
// Blocks read the unrepaired `input`, so a later block decides pixels that blocks share.
// Counts into pass 1 of `statistics`; `state.fixRadius` is restored afterwards.
// `learnedRepairs` is given for a learned map: the core of each grown block (grownBlockCore) is
// then interpolated again from the pixels right around it, and every pixel where a block's repair
// left `work` different from `input` is logged in it.
void repairBlocks(const EngineOptions& options, RunState& state, PassStatistics& statistics, const PixelMapTable& table,
                  ImageRows& input, ImageRows& work, PixelUndoLog* learnedRepairs = nullptr);

// Map-driven repair: reads `options.pixelMapFile` and repairs its blocks from `input` into `work`.
// When the map was learned from photographs (`options.pixelMapLearned`), logs in `learnedRepairs`
// every pixel the repair changed, so that they can be fitted to the input's quantisation.
int repairFromMap(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
                  ImageRows& work, PixelUndoLog& learnedRepairs);
