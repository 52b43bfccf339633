#include "repair/isolated_detection.h"

#include <algorithm>
#include <array>
#include <vector>

#include "imagefiles/image_rows.h"
#include "repair/detection_rules.h"
#include "repair/intensity.h"
#include "repair/neighborhood.h"

namespace {

// The share of the spot's rise that the ring right around it may carry on average. A lens blur of
// the smallest stars (sigma 0.6 pixels) gives its side neighbours a quarter or more; a hot pixel's
// neighbours get only what JPEG rounding spreads.
constexpr double kLargestHaloShare = 0.18;
// A colour spot must rise this many levels in brightness as well: hot pixels do, whatever their
// colour, while colour detail alone is the picture's.
constexpr int kLeastLumaRise = 2;
// MAD times this is the standard deviation of normally distributed values.
constexpr double kMadToSpread = 1.4826;
// The largest detection radius the command line lets through, and the reach that goes with it.
constexpr int kLargestReach = 12;

// R, G and B of one pixel, as ints, and its luma: YCbCr samples are converted without clamping
// (JFIF weights).
constexpr int kLuma = 3;
struct Rgb {
    int channel[4];
};

Rgb readRgb(const ImageRows& image, bool ycbcr, int x, int y)
{
    const std::uint8_t* pixel = image.pixel(x, y);
    if (!ycbcr)
        return {{pixel[0], pixel[1], pixel[2], (77 * pixel[0] + 150 * pixel[1] + 29 * pixel[2] + 128) >> 8}};
    const int luma = pixel[0];
    const int cb = pixel[1] - 128;
    const int cr = pixel[2] - 128;
    return {{luma + ((359 * cr + 128) >> 8), luma - ((88 * cb + 183 * cr - 128) >> 8), luma + ((454 * cb + 128) >> 8),
             luma}};
}

// The pixels around (x, y) up to `reach` away, in R, G, B.
class RgbPatch {
public:
    RgbPatch(const ImageRows& image, bool ycbcr, int x, int y, int reach) : reach_(reach), side_(2 * reach + 1)
    {
        for (int j = -reach; j <= reach; ++j)
            for (int i = -reach; i <= reach; ++i)
                pixels_[index(i, j)] = readRgb(image, ycbcr, x + i, y + j);
    }
    int at(int channel, int i, int j) const { return pixels_[index(i, j)].channel[channel]; }

private:
    std::size_t index(int i, int j) const { return static_cast<std::size_t>((j + reach_) * side_ + i + reach_); }
    int reach_;
    int side_;
    std::array<Rgb, (2 * kLargestReach + 1) * (2 * kLargestReach + 1)> pixels_;
};

// A spot: the pixel and those of its neighbours that rose with it, as a box of offsets from it.
struct Spot {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Visits the pixels at Chebyshev distance `distance` from the spot's box.
template <typename Visit>
void visitRingAround(const Spot& spot, int distance, Visit&& visit)
{
    for (int j = spot.top - distance; j <= spot.bottom + distance; ++j) {
        const bool edgeRow = j == spot.top - distance || j == spot.bottom + distance;
        for (int i = spot.left - distance; i <= spot.right + distance;
             i += (edgeRow || i == spot.right + distance) ? 1 : spot.right - spot.left + 2 * distance)
            visit(i, j);
    }
}

// The median of `values` and their median absolute deviation from it. Reorders `values`.
struct RobustLevel {
    double median;
    double deviation;
};

RobustLevel robustLevelOf(std::vector<int>& values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    const int median = *middle;
    for (int& value : values)
        value = value > median ? value - median : median - value;
    std::nth_element(values.begin(), middle, values.end());
    return {static_cast<double>(median), static_cast<double>(*middle)};
}

// The spot at the centre of `patch` in one channel: the centre and the neighbours within half of
// its rise over the fourth-largest neighbour. False when that rise is below `threshold` or the spot
// does not fit in a 2 x 2 block (a line, an edge or a larger shape).
bool findSpot(const RgbPatch& patch, int channel, int threshold, Spot& spot)
{
    const int centre = patch.at(channel, 0, 0);
    int neighbors[8];
    for (int n = 0; n < 8; ++n)
        neighbors[n] = patch.at(channel, kNeighborOffsets[n].dx, kNeighborOffsets[n].dy);
    const int riseOverNeighbors = centre - fourthLargestValue(neighbors);
    if (riseOverNeighbors < threshold)
        return false;
    spot = Spot{};
    const int partOfSpot = centre - riseOverNeighbors / 2;
    for (int n = 0; n < 8; ++n) {
        if (neighbors[n] < partOfSpot)
            continue;
        spot.left = std::min(spot.left, kNeighborOffsets[n].dx);
        spot.right = std::max(spot.right, kNeighborOffsets[n].dx);
        spot.top = std::min(spot.top, kNeighborOffsets[n].dy);
        spot.bottom = std::max(spot.bottom, kNeighborOffsets[n].dy);
    }
    return spot.right - spot.left <= 1 && spot.bottom - spot.top <= 1;
}

// The smallest value of a channel over the spot's box.
int lowestInSpot(const RgbPatch& patch, int channel, const Spot& spot)
{
    int lowest = patch.at(channel, 0, 0);
    for (int j = spot.top; j <= spot.bottom; ++j)
        for (int i = spot.left; i <= spot.right; ++i)
            lowest = std::min(lowest, patch.at(channel, i, j));
    return lowest;
}

// The median and spread of a channel over the rings 2 .. detectionRadius + 1 pixels out from the spot.
RobustLevel surroundingsOf(const RgbPatch& patch, int channel, const Spot& spot, int detectionRadius,
                           std::vector<int>& scratch)
{
    scratch.clear();
    for (int distance = 2; distance <= detectionRadius + 1; ++distance)
        visitRingAround(spot, distance, [&](int i, int j) { scratch.push_back(patch.at(channel, i, j)); });
    return robustLevelOf(scratch);
}

// Whether the spot is sharp in brightness: it rises above its surroundings, and the ring right
// around it carries only a small part of that rise, as no lens blur leaves it.
bool isSharpSpot(const RgbPatch& patch, const Spot& spot, int detectionRadius, std::vector<int>& scratch)
{
    const RobustLevel surroundings = surroundingsOf(patch, kLuma, spot, detectionRadius, scratch);
    const double rise = lowestInSpot(patch, kLuma, spot) - surroundings.median;
    if (rise < kLeastLumaRise)
        return false;
    double haloSum = 0;
    int haloCount = 0;
    visitRingAround(spot, 1, [&](int i, int j) {
        haloSum += patch.at(kLuma, i, j) - surroundings.median;
        ++haloCount;
    });
    return haloSum <= kLargestHaloShare * rise * haloCount;
}

// The rise of the spot in one colour channel above its surroundings, or 0 when it is not clearly
// above their noise and texture.
int significantRise(const RgbPatch& patch, int channel, const Spot& spot, int threshold, int detectionRadius,
                    std::vector<int>& scratch)
{
    const RobustLevel surroundings = surroundingsOf(patch, channel, spot, detectionRadius, scratch);
    const double rise = lowestInSpot(patch, channel, spot) - surroundings.median;
    if (rise < threshold || 2 * rise < threshold * kMadToSpread * surroundings.deviation)
        return 0;
    return static_cast<int>(rise);
}

}  // namespace

int isolatedPixelDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y)
{
    const bool ycbcr = state.pixelIntensity == pixelIntensityYCbCr;
    threshold = std::max(threshold, 1);
    // A cheap look at the eight neighbours first: most pixels stand above none of them.
    Rgb centre = readRgb(image, ycbcr, x, y);
    bool anyChannel = false;
    for (int channel = 0; channel < 3 && !anyChannel; ++channel) {
        int neighbors[8];
        for (int n = 0; n < 8; ++n)
            neighbors[n] = readRgb(image, ycbcr, x + kNeighborOffsets[n].dx, y + kNeighborOffsets[n].dy).channel[channel];
        anyChannel = centre.channel[channel] - fourthLargestValue(neighbors) >= threshold;
    }
    if (!anyChannel)
        return 0;

    const int detectionRadius = std::clamp(state.detectionRadius, 1, kLargestReach - 2);
    const RgbPatch patch(image, ycbcr, x, y, isolatedDetectionReach(detectionRadius));
    thread_local std::vector<int> scratch;
    // The spot's shape is judged in brightness, where JPEG keeps a hot pixel sharp; chroma
    // subsampling smears its colour over the pixels around it.
    Spot spot;
    if (!findSpot(patch, kLuma, 1, spot) || !isSharpSpot(patch, spot, detectionRadius, scratch))
        return 0;
    int score = 0;
    for (int channel = 0; channel < 3; ++channel)
        score = std::max(score, significantRise(patch, channel, spot, threshold, detectionRadius, scratch));
    return score;
}
