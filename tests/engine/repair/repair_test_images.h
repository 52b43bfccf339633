#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "imagefiles/image_rows.h"
#include "repair/algorithm_selection.h"
#include "run/engine_options.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace repairtest {

using Samples = std::array<int, 3>;

// The run state of a repair of `image` with the functions and radii the options select.
inline RunState makeRunState(const ImageRows& image, const EngineOptions& options = EngineOptions{},
                             SampleSpace space = SampleSpace::Rgb)
{
    RunState state;
    state.imageWidth = image.width();
    state.imageHeight = image.height();
    state.pixelCount = static_cast<std::int64_t>(image.width()) * image.height();
    selectAlgorithms(options, space, state);
    return state;
}

// A copy of `image` (ImageRows itself is not copyable).
inline ImageRows copyOf(const ImageRows& image)
{
    ImageRows copy(image.width(), image.height());
    copyImageRows(image, copy);
    return copy;
}

inline Samples samplesAt(const ImageRows& image, int x, int y)
{
    const std::uint8_t* pixel = image.pixel(x, y);
    return {pixel[0], pixel[1], pixel[2]};
}

inline void setSamples(ImageRows& image, int x, int y, Samples samples)
{
    testsupport::setPixel(image, x, y, static_cast<std::uint8_t>(samples[0]), static_cast<std::uint8_t>(samples[1]),
                          static_cast<std::uint8_t>(samples[2]));
}

// Gives pixel (x, y) the RGB intensity `value` (0..765), spread as evenly as possible.
inline void setIntensity(ImageRows& image, int x, int y, int value)
{
    const int base = value / 3;
    const int rest = value % 3;
    setSamples(image, x, y, {base + (rest > 0 ? 1 : 0), base + (rest > 1 ? 1 : 0), base});
}

// Lists the pixels in which two images of the same size differ, row by row, as
// "(x,y) a,b,c -> d,e,f" lines.
inline std::string describeDifferences(const ImageRows& before, const ImageRows& after)
{
    std::string text;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const Samples a = samplesAt(before, x, y);
            const Samples b = samplesAt(after, x, y);
            if (a == b)
                continue;
            char line[80];
            std::snprintf(line, sizeof line, "(%d,%d) %d,%d,%d -> %d,%d,%d\n", x, y, a[0], a[1], a[2], b[0], b[1], b[2]);
            text += line;
        }
    }
    return text;
}

}  // namespace repairtest
