#include "repair/interpolation.h"

#include <algorithm>
#include <cstdlib>

#include "common/image_rows.h"
#include "common/pixel_map_entry.h"
#include "repair/detection.h"
#include "repair/neighborhood.h"

namespace {

// Writes the truncated per-sample mean of two source pixels into target pixel (x, y).
void writeMeanOfPair(const ImageRows& source, ImageRows& target, int x, int y, int firstX, int firstY, int secondX,
                     int secondY)
{
    const std::uint8_t* first = source.pixel(firstX, firstY);
    const std::uint8_t* second = source.pixel(secondX, secondY);
    std::uint8_t* out = target.pixel(x, y);
    for (int channel = 0; channel < 3; ++channel)
        out[channel] = static_cast<std::uint8_t>((first[channel] + second[channel]) / 2);
}

// Adds 0.5 and truncates toward zero: snap(-0.5) = 0, snap(-1.5) = -1.
int snapOffset(double value)
{
    return static_cast<int>(value + 0.5);
}

}  // namespace

int sobelEdge2Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                    const PixelMapEntry*)
{
    const int r = state.fixRadius;
    int gradientX = 0;
    int gradientY = 0;
    withIntensityOf(state, source, [&](const auto& intensity) {
        const int topLeft = intensity(x - r, y - r);
        const int topRight = intensity(x + r, y - r);
        const int bottomLeft = intensity(x - r, y + r);
        const int bottomRight = intensity(x + r, y + r);
        gradientX =
            (topRight + 2 * intensity(x + r, y) + bottomRight) - (topLeft + 2 * intensity(x - r, y) + bottomLeft);
        gradientY =
            (topLeft + 2 * intensity(x, y - r) + topRight) - (bottomLeft + 2 * intensity(x, y + r) + bottomRight);
    });

    // The pair lies along the edge, across the gradient.
    int dx = r;
    int dy = 0;
    if (std::abs(gradientX) > std::abs(gradientY)) {
        dy = r;
        dx = snapOffset(static_cast<double>(r * gradientY) / gradientX);
    } else if (gradientY != 0) {
        dy = snapOffset(static_cast<double>(r * gradientX) / gradientY);
    }
    writeMeanOfPair(source, target, x, y, x + dx, y + dy, x - dx, y - dy);
    return 1;
}

int border2Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y, const PixelMapEntry*)
{
    const int r = state.fixRadius;
    // Vertical, horizontal, diagonal, anti-diagonal: on equal differences the earlier pair wins.
    const PixelOffset firstOffsets[4] = {{0, -r}, {-r, 0}, {-r, -r}, {-r, r}};
    const int best = withIntensityOf(state, source, [&](const auto& intensity) {
        int closest = 0;
        int closestDifference = 0;
        for (int pair = 0; pair < 4; ++pair) {
            const PixelOffset offset = firstOffsets[pair];
            const int first = intensity(x + offset.dx, y + offset.dy) / 3;
            const int second = intensity(x - offset.dx, y - offset.dy) / 3;
            const int difference = std::abs(first - second);
            if (pair == 0 || difference < closestDifference) {
                closest = pair;
                closestDifference = difference;
            }
        }
        return closest;
    });
    const PixelOffset offset = firstOffsets[best];
    writeMeanOfPair(source, target, x, y, x + offset.dx, y + offset.dy, x - offset.dx, y - offset.dy);
    return 1;
}

int borderAverage(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y, const PixelMapEntry*)
{
    const int r = state.fixRadius;
    int sums[3] = {0, 0, 0};
    walkRing(x, y, r, [&](int i, int j) {
        const std::uint8_t* pixel = source.pixel(i, j);
        for (int channel = 0; channel < 3; ++channel)
            sums[channel] += pixel[channel];
        return true;
    });
    std::uint8_t* out = target.pixel(x, y);
    for (int channel = 0; channel < 3; ++channel)
        out[channel] = static_cast<std::uint8_t>(sums[channel] / (8 * r));
    return 1;
}

int neighborMedian(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                   const PixelMapEntry*)
{
    int intensities[8];
    withIntensityOf(state, source,
                    [&](const auto& intensity) { readNeighborIntensities(intensity, x, y, intensities); });
    return neighborMedianOf(intensities, fourthLargestValue(intensities), source, target, x, y);
}

int neighborMedianOf(const int intensities[8], int median, const ImageRows& source, ImageRows& target, int x, int y)
{
    // The last neighbour with the median intensity, so that the pixel takes one neighbour's colour
    // whole. The median is always one of the eight (non-negative) intensities.
    int chosen = 7;
    for (int n = 0; n < 8; ++n)
        chosen = intensities[n] == median ? n : chosen;
    const std::uint8_t* neighbor = source.pixel(x + kNeighborOffsets[chosen].dx, y + kNeighborOffsets[chosen].dy);
    std::copy(neighbor, neighbor + 3, target.pixel(x, y));
    return 1;
}

int border4Point(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                 const PixelMapEntry* block)
{
    // The reference rectangle is built around a block; without one there is nothing to interpolate from.
    if (block == nullptr)
        return 0;
    const int r = state.fixRadius;
    // Distances from the pixel to the columns and rows of the rectangle r pixels outside the block.
    int toLeft = x - (block->x1 - r);
    int toRight = (block->x2 + r) - x;
    int toTop = y - (block->y1 - r);
    int toBottom = (block->y2 + r) - y;
    const int width = toLeft + toRight;
    const int height = toTop + toBottom;

    // Keep the reference pixels inside the image; the weights keep the unclamped width and height.
    toLeft = std::min(toLeft, x);
    toRight = std::min(toRight, source.width() - 1 - x);
    toTop = std::min(toTop, y);
    toBottom = std::min(toBottom, source.height() - 1 - y);
    if (width < 1 || height < 1)
        return 0;

    // These three weights are single precision on purpose; everything else is double.
    const float leftWeight = static_cast<float>(toRight) / static_cast<float>(width);
    const float rightWeight = static_cast<float>(toLeft) / static_cast<float>(width);
    const float topWeight = static_cast<float>(toBottom) / static_cast<float>(height);
    const double bottomWeight = static_cast<double>(toTop) / height;
    // Distances from the middle of the rectangle: near a side the row (or column) through the pixel decides.
    const double offsetX = std::abs(toLeft - width / 2.0);
    const double offsetY = std::abs(toTop - height / 2.0);

    const std::uint8_t* leftPixel = source.pixel(x - toLeft, y);
    const std::uint8_t* rightPixel = source.pixel(x + toRight, y);
    const std::uint8_t* topPixel = source.pixel(x, y - toTop);
    const std::uint8_t* bottomPixel = source.pixel(x, y + toBottom);
    std::uint8_t* out = target.pixel(x, y);
    for (int channel = 0; channel < 3; ++channel) {
        const double horizontal = leftPixel[channel] * static_cast<double>(leftWeight) +
                                  rightPixel[channel] * static_cast<double>(rightWeight);
        const double vertical =
            topPixel[channel] * static_cast<double>(topWeight) + bottomPixel[channel] * bottomWeight;
        double value = 0.0;
        if (offsetX + offsetY > 0)
            value = horizontal * offsetX / (offsetX + offsetY) + vertical * offsetY / (offsetX + offsetY);
        else
            value = (horizontal + vertical) / 2;
        out[channel] = static_cast<std::uint8_t>(static_cast<int>(value));
    }
    return 1;
}
