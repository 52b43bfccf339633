#include "maps/dark_frame.h"

#include <algorithm>
#include <cstdio>

#include "imagefiles/image_rows.h"
#include "imagefiles/jpeg_input.h"
#include "maps/map_creation.h"
#include "maps/pixel_map.h"
#include "run/engine_options.h"
#include "run/messages.h"

int repairFromDarkFrame(const EngineOptions& options, RunState& state, PassStatistics& statistics,
                        ImageRows& input, ImageRows& work)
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

void subtractImages(const ImageRows& input, const ImageRows& darkFrame, const SubtractionTable& table,
                    ImageRows& work)
{
    // Each sample stands alone, so rows outer is as good as columns outer and kinder to the cache.
    const std::size_t rowSize = input.rowSize();
    for (int y = 0; y < input.height(); ++y) {
        const std::uint8_t* photograph = input.row(y);
        const std::uint8_t* dark = darkFrame.row(y);
        std::uint8_t* result = work.row(y);
        for (std::size_t sample = 0; sample < rowSize; ++sample) {
            const int value = photograph[sample] - table[dark[sample]];
            result[sample] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        }
    }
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
    subtractImages(input, darkFrame.rows, table, work);
    return 0;
}
