#include "maps/dark_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/vector_loop.h"
#include "imagefiles/jpeg_input.h"
#include "maps/map_creation.h"
#include "maps/pixel_map.h"

int repairFromDarkFrame(const EngineOptions& options, RunState& state, PassStatistics& statistics, ImageRows& input,
                        ImageRows& work)
{
    PixelMapTable table;
    scanDarkFrame(options, options.darkFrameImage, table);
    repairBlocks(options, state, statistics, table, input, work);
    return 0;
}

SubtractionTable makeSubtractionTable(float opacity)
{
    SubtractionTable table{};
    for (int value = 0; value < 256; ++value)
        table[static_cast<std::size_t>(value)] = static_cast<int>(value * static_cast<double>(opacity));
    return table;
}

namespace {

// v x opacity, truncated, for the 256 values of a table, as (v x multiplier) >> 24 in 32-bit
// integers, which vectorises where a table look-up does not. The multiplier is the smallest that
// reaches every entry from below; it is checked against the whole table, and 0 means none fits.
std::uint32_t multiplierOf(const SubtractionTable& table)
{
    std::uint64_t multiplier = 0;
    for (std::uint64_t value = 1; value < 256; ++value) {
        const std::int64_t entry = table[static_cast<std::size_t>(value)];
        if (entry < 0 || entry > static_cast<std::int64_t>(value))
            return 0;
        multiplier = std::max(multiplier, ((static_cast<std::uint64_t>(entry) << 24) + value - 1) / value);
    }
    for (std::uint64_t value = 0; value < 256; ++value)
        if (static_cast<std::int64_t>((value * multiplier) >> 24) != table[static_cast<std::size_t>(value)])
            return 0;
    return static_cast<std::uint32_t>(multiplier);  // at most 2^24, as no entry exceeds its value
}

FLECKFIX_VECTOR_LOOP
void subtractScaled(std::uint8_t* samples, const std::uint8_t* __restrict dark, std::size_t count,
                    std::uint32_t multiplier)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int value = samples[i] - static_cast<int>((dark[i] * multiplier) >> 24);
        samples[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
}

void subtractLookedUp(std::uint8_t* samples, const std::uint8_t* dark, std::size_t count, const SubtractionTable& table)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int value = samples[i] - table[dark[i]];
        samples[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
}

}  // namespace

void subtractImages(const ImageRows& input, const ImageRows& darkFrame, const SubtractionTable& table, ImageRows& work)
{
    // Each sample stands alone, so rows are shared out among threads and taken in memory order.
    // A table of zeros (opacity 0) has no multiplier and takes the look-up; it subtracts nothing.
    const std::uint32_t multiplier = multiplierOf(table);
    const std::size_t rowSize = input.rowSize();
    const std::vector<RowBand> bands = splitRowsForThreads(input.height());
    runTasksInParallel(static_cast<int>(bands.size()), [&](int band) {
        const RowBand rows = bands[static_cast<std::size_t>(band)];
        for (int y = rows.firstRow; y < rows.endRow; ++y) {
            std::uint8_t* result = work.row(y);
            if (&work != &input)
                std::memcpy(result, input.row(y), rowSize);
            if (multiplier != 0)
                subtractScaled(result, darkFrame.row(y), rowSize, multiplier);
            else
                subtractLookedUp(result, darkFrame.row(y), rowSize, table);
        }
    });
}

int subtractDarkFrame(const EngineOptions& options, RunState&, ImageRows& input, ImageRows& work)
{
    const SubtractionTable table = makeSubtractionTable(options.darkFrameOpacity);
    printMessage(kStepMessages, "Loading dark frame...");
    const SecondImage darkFrame = loadSecondImage(options.darkFrameImage, options.fancyUpsampling);
    if (darkFrame.rows.width() != input.width() || darkFrame.rows.height() != input.height()) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "Cannot perform dark frame correction because the dark frame has different \n"
                      "dimensions (%d x %d) than the input file (%d x %d)",
                      darkFrame.rows.width(), darkFrame.rows.height(), input.width(), input.height());
        fatalError(message);
    }
    printMessage(kStepMessages, "Doing dark frame subtraction...");
    // In place, then the buffers change places: `work`'s memory is never touched, so the dark
    // frame does not add a third image to the run's memory.
    subtractImages(input, darkFrame.rows, table, input);
    std::swap(input, work);
    return 0;
}
