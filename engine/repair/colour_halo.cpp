#include "repair/colour_halo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/image_rows.h"
#include "repair/neighborhood.h"

namespace {

// A chroma offset smaller than this (in levels) is left alone: it is no smear worth a change.
constexpr double kSmallestChromaOffset = 3.0;
constexpr double kSpreadsForSmear = 3.0;

struct Ycc {
    double luma, cb, cr;
};

std::uint8_t toSample(double value)
{
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(value)), 0, 255));
}

// JFIF conversions, for RGB samples.
Ycc readYcc(const ImageRows& image, bool ycbcr, int x, int y)
{
    const std::uint8_t* pixel = image.pixel(x, y);
    if (ycbcr)
        return {double(pixel[0]), double(pixel[1]), double(pixel[2])};
    const double r = pixel[0], g = pixel[1], b = pixel[2];
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    return {luma, 128 + (b - luma) / 1.772, 128 + (r - luma) / 1.402};
}

void writeYcc(ImageRows& image, bool ycbcr, int x, int y, Ycc value)
{
    std::uint8_t* pixel = image.pixel(x, y);
    if (ycbcr) {
        pixel[1] = toSample(value.cb);
        pixel[2] = toSample(value.cr);
        return;
    }
    const double cb = value.cb - 128, cr = value.cr - 128;
    pixel[0] = toSample(value.luma + 1.402 * cr);
    pixel[1] = toSample(value.luma - 0.344136 * cb - 0.714136 * cr);
    pixel[2] = toSample(value.luma + 1.772 * cb);
}

// The rings 3 and 4 pixels out: 24 + 32 values.
constexpr int kRingValues = 56;
using RingValues = std::array<double, kRingValues>;

double medianOf(RingValues& values)
{
    const auto middle = values.begin() + kRingValues / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The median of `values` and the offset from it that counts as smear: kSmallestChromaOffset, or
// more where the surroundings' own chroma varies (kSpreadsForSmear robust standard deviations).
struct ChromaLevel {
    double median;
    double smallestSmear;
};

ChromaLevel chromaLevelOf(RingValues& values)
{
    const double median = medianOf(values);
    for (double& value : values)
        value = std::abs(value - median);
    const double spread = 1.4826 * medianOf(values);
    return {median, std::max(kSmallestChromaOffset, kSpreadsForSmear * spread)};
}

}  // namespace

void repairColourHalo(const RunState& state, const ImageRows& input, ImageRows& work, int x, int y,
                      bool includeNeighbors, std::vector<ColourHaloPixel>& written)
{
    const bool ycbcr = state.intensityKind != IntensityKind::RgbSum;
    RingValues cbs, crs;
    std::size_t count = 0;
    for (int radius = 3; radius <= 4; ++radius)
        walkRing(x, y, radius, [&](int i, int j) {
            const Ycc value = readYcc(input, ycbcr, i, j);
            cbs[count] = value.cb;
            crs[count] = value.cr;
            ++count;
            return true;
        });
    const ChromaLevel cb = chromaLevelOf(cbs);
    const ChromaLevel cr = chromaLevelOf(crs);
    const double cbLevel = cb.median;
    const double crLevel = cr.median;
    // The repaired pixel itself may be back in `input` already; its smear shows in the pixels
    // around it, which share its chroma cell: the largest offset among them is the smear's.
    double cbOffset = 0;
    double crOffset = 0;
    for (int j = y - 1; j <= y + 1; ++j)
        for (int i = x - 1; i <= x + 1; ++i) {
            const Ycc value = readYcc(input, ycbcr, i, j);
            if (std::abs(value.cb - cbLevel) > std::abs(cbOffset))
                cbOffset = value.cb - cbLevel;
            if (std::abs(value.cr - crLevel) > std::abs(crOffset))
                crOffset = value.cr - crLevel;
        }
    const bool fixCb = std::abs(cbOffset) >= cb.smallestSmear;
    const bool fixCr = std::abs(crOffset) >= cr.smallestSmear;
    if (!fixCb && !fixCr)
        return;

    const int reach = includeNeighbors ? 2 : 0;
    for (int j = y - reach; j <= y + reach; ++j) {
        for (int i = x - reach; i <= x + reach; ++i) {
            const Ycc before = readYcc(input, ycbcr, i, j);
            Ycc after = readYcc(work, ycbcr, i, j);
            bool changed = false;
            // Only chroma off to the same side as the hot pixel's is its smear.
            if (fixCb && (before.cb - cbLevel) * cbOffset > 0) {
                after.cb = cbLevel;
                changed = true;
            }
            if (fixCr && (before.cr - crLevel) * crOffset > 0) {
                after.cr = crLevel;
                changed = true;
            }
            if (changed) {
                writeYcc(work, ycbcr, i, j, after);
                written.push_back({i, j});
            }
        }
    }
}
