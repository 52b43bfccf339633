// The pixel map reader and block-driven repair: a map file made of the input's bytes is read, and its
// blocks are repaired on a small image with every interpolation algorithm that a map can use.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/messages.h"
#include "common/pass_statistics.h"
#include "common/run_state.h"
#include "fuzz/engine_harness.h"
#include "maps/pixel_map.h"
#include "repair/algorithm_selection.h"
#include "support/test_support.h"

namespace {

using namespace fuzzsupport;

// The state below is sized to this 64 × 48 image, 3072 pixels.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

const ImageRows& photograph()
{
    // Built once and shared: a flat (80,100,120) image with every seventh column, x = 0, 7, … 63,
    // painted red 4x, green 5y, blue 250; the largest values, 252 and 235, still fit a byte.
    static const ImageRows image = [] {
        ImageRows rows = testsupport::makeImage(kWidth, kHeight, 80, 100, 120);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; x += 7)
                testsupport::setPixel(rows, x, y, static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(5 * y),
                                      250);
        return rows;
    }();
    return image;
}

// Both images must have the same size; rows are compared byte for byte.
bool sameImage(const ImageRows& a, const ImageRows& b)
{
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), a.rowSize()) != 0)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setMessageVerbosity(0);
    const std::filesystem::path map = scratchFolder() / "map.txt";
    writeFile(map, data, size);

    PixelMapTable table;
    readPixelMap(map.string(), table);
    require(table.entries.size() <= PixelMapTable::kMaximumEntries, "the map table grew past its maximum");
    for (const PixelMapEntry& entry : table.entries)
        require(entry.x1 >= 0 && entry.y1 >= 0 && entry.x2 >= 0 && entry.y2 >= 0 && entry.fixRadius >= 0,
                "a block with a negative number was stored");

    // Border 4 Point (4) is the map-only algorithm; Dark Frame Subtraction (5) interpolates nothing.
    for (int algorithm = 0; algorithm <= 4; ++algorithm) {
        EngineOptions options;
        options.usePixelMapFile = true;
        options.interpolationAlgorithm = algorithm;
        // Alternates detection 0, 1, 0, 1, 0 across the five algorithms, so both values are
        // covered.
        options.detectionAlgorithm1 = algorithm % 2;
        RunState state;
        state.imageWidth = kWidth;
        state.imageHeight = kHeight;
        state.pixelCount = kWidth * kHeight;
        // The repair routines are picked from the options and the state before repairBlocks uses
        // them.
        selectAlgorithms(options, SampleSpace::Rgb, state);

        // Each algorithm gets a fresh copy of the photograph and writes its repairs to work; the
        // input must come back unchanged.
        ImageRows input(kWidth, kHeight);
        copyImageRows(photograph(), input);
        ImageRows work(kWidth, kHeight);
        PassStatistics statistics;
        repairBlocks(options, state, statistics, table, input, work);
        require(sameImage(input, photograph()), "block repair changed its input image");
    }
    return 0;
}
