#pragma once

#include <cstdint>

#include "common/image_rows.h"
#include "common/run_state.h"

// Intensity measures, 0..765, of one pixel's three samples.
inline int rgbIntensity(const std::uint8_t* pixel)  // R + G + B
{
    return pixel[0] + pixel[1] + pixel[2];
}

inline int ycbcrIntensity(const std::uint8_t* pixel)  // 3 x Y
{
    return 3 * pixel[0];
}

// The luma (Rec. 601) of 8-bit R, G and B, in whole levels: in integers, so that loops over a row
// vectorise.
inline int rgbLuma(int red, int green, int blue)
{
    return (77 * red + 150 * green + 29 * blue + 128) >> 8;
}

// The same for pixel (x, y) of an image; these are the functions a run binds as its measure.
// Inline, so that the loops that know the measure need no call per pixel.
inline int pixelIntensityRgb(const ImageRows& image, int x, int y)
{
    return rgbIntensity(image.pixel(x, y));
}

inline int pixelIntensityYCbCr(const ImageRows& image, int x, int y)
{
    return ycbcrIntensity(image.pixel(x, y));
}

// Calls `use` with the intensity of `image` in the measure that `state` binds, as a callable
// (x, y) -> int, and returns what `use` returns. The engine's two measures are passed as direct
// calls, which inline into `use`; any other measure goes through the bound function.
template <typename Use>
decltype(auto) withIntensityOf(const RunState& state, const ImageRows& image, Use&& use)
{
    switch (state.intensityKind) {
    case IntensityKind::ThreeTimesY: return use([&image](int x, int y) { return pixelIntensityYCbCr(image, x, y); });
    case IntensityKind::RgbSum: return use([&image](int x, int y) { return pixelIntensityRgb(image, x, y); });
    case IntensityKind::Other: break;
    }
    return use([&image, measure = state.pixelIntensity](int x, int y) { return measure(image, x, y); });
}
