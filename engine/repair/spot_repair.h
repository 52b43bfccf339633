#pragma once

#include <array>
#include <cstdint>

#include "common/run_state.h"

class ImageRows;

// A block of pixels, columns left .. right and rows top .. bottom, inclusive.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool operator==(const PixelBox&) const = default;
};

// The new samples of a spot of up to 2 x 2 pixels, row by row.
struct SpotRepair {
    static constexpr int kLargestSide = 2;
    PixelBox box;
    std::array<std::uint8_t, kLargestSide * kLargestSide * 3> samples{};
};
inline constexpr int kLargestSmearWidth = 2;

// Interpolates every pixel of `spot` (sides of at most kLargestSide) from the ring of pixels
// smearWidth + 1 out (smearWidth at most kLargestSmearWidth): a JPEG smears a hot pixel into the
// pixels around it, so a repair from its immediate neighbours would keep part of it. The spot and
// its smear are filled as one box in the manner of the interpolation that `state` binds: Border 4
// Point blends the ring pixels in line with the pixel across the box; Border 2 Point takes the
// closer-valued pair of opposite ring pixels through the pixel, Sobel Edge 2 Point the pair along
// the ring's edge; Border Average the ring's mean and Neighbor Median the colour of the ring pixel of
// median intensity.
SpotRepair interpolateSpot(const RunState& state, const ImageRows& image, PixelBox spot, int smearWidth);

// Writes the repair into `image`; returns the number of pixels written.
int writeSpotRepair(const SpotRepair& repair, ImageRows& image);
