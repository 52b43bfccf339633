#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/run_state.h"
#include "repair/algorithm_selection.h"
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
            std::snprintf(line, sizeof line, "(%d,%d) %d,%d,%d -> %d,%d,%d\n", x, y, a[0], a[1], a[2], b[0], b[1],
                          b[2]);
            text += line;
        }
    }
    return text;
}

// A photograph-like image for comparing implementations: gradients, a fine texture and noise,
// with black and saturated patches, single hot and dead pixels, 2 x 2 hot blocks and short hot
// lines, all drawn from `seed`.
inline ImageRows makeTestPhotograph(int width, int height, unsigned seed)
{
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&state](int limit) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % static_cast<std::uint32_t>(limit));
    };
    ImageRows image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int texture = ((x * 7 + y * 3) % 11) * 3 - 15;
            const int base = 40 + 150 * x / width + 40 * y / height + texture;
            setSamples(image, x, y,
                       {std::clamp(base + next(9) - 4, 0, 255), std::clamp(base * 3 / 4 + next(9), 0, 255),
                        std::clamp(255 - base + next(13) - 6, 0, 255)});
        }
    }
    auto fill = [&](int x0, int y0, int w, int h, Samples samples) {
        for (int y = y0; y < std::min(height, y0 + h); ++y)
            for (int x = x0; x < std::min(width, x0 + w); ++x)
                setSamples(image, x, y, samples);
    };
    fill(width / 8, height / 8, width / 5, height / 6, {0, 0, 0});
    fill(width * 5 / 8, height / 2, width / 6, height / 5, {255, 255, 255});
    const int spots = width * height / 60;
    for (int n = 0; n < spots; ++n) {
        const int x = next(width);
        const int y = next(height);
        const int kind = next(10);
        const int level = 150 + next(106);
        if (kind < 6)
            fill(x, y, 1, 1, {level, kind == 0 ? 40 : level, level});
        else if (kind < 8)
            fill(x, y, 2, 2, {level, level, level});
        else if (kind < 9)
            fill(x, y, 1, 3, {level, level, 60});
        else
            fill(x, y, 1, 1, {0, 0, 0});
    }
    return image;
}

}  // namespace repairtest
