#include "repair/halo.h"

#include "common/image_rows.h"
#include "repair/intensity.h"
#include "repair/neighborhood.h"

namespace {

// North, South, West, East: the order decides ties between equally dark directions.
constexpr PixelOffset kDirections[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

// The direction with the smallest value, skipping `excluded`; the earlier one wins a tie.
int darkestDirection(const int values[4], int excluded)
{
    int darkest = -1;
    int smallest = 9999;
    for (int d = 0; d < 4; ++d) {
        if (d != excluded && values[d] < smallest) {
            smallest = values[d];
            darkest = d;
        }
    }
    return darkest;
}

// Replaces the pixels 1 .. radius-1 away from the centre in one direction by a straight ramp from
// the centre to the pixel `radius` away. Returns the number of pixels written.
int writeRamp(ImageRows& image, int x, int y, PixelOffset direction, int radius)
{
    const std::uint8_t* centre = image.pixel(x, y);
    const std::uint8_t* far = image.pixel(x + radius * direction.dx, y + radius * direction.dy);
    int written = 0;
    for (int i = 1; i < radius; ++i) {
        // Single-precision weights on purpose: they decide the truncation of flat ramps.
        const float centreWeight = static_cast<float>(radius - i) / static_cast<float>(radius);
        const float farWeight = static_cast<float>(i) / static_cast<float>(radius);
        std::uint8_t* pixel = image.pixel(x + i * direction.dx, y + i * direction.dy);
        for (int channel = 0; channel < 3; ++channel) {
            const double value =
                centre[channel] * static_cast<double>(centreWeight) + far[channel] * static_cast<double>(farWeight);
            pixel[channel] = static_cast<std::uint8_t>(static_cast<int>(value));
        }
        ++written;
    }
    return written;
}

}  // namespace

int repairHalo(const RunState& state, ImageRows& image, int x, int y, int radius, int mode)
{
    if (mode == 0)
        return 0;
    int centre = 0;
    int nearValues[4];
    int farValues[4];
    withIntensityOf(state, image, [&](const auto& intensity) {
        centre = intensity(x, y);
        for (int d = 0; d < 4; ++d) {
            const PixelOffset direction = kDirections[d];
            nearValues[d] = intensity(x + direction.dx, y + direction.dy);
            farValues[d] = intensity(x + radius * direction.dx, y + radius * direction.dy);
        }
    });
    const int first = darkestDirection(nearValues, -1);
    const int second = (mode == 1) ? first : darkestDirection(nearValues, first);
    // A centre darker than the adjacent pixels it would ramp toward is no halo centre.
    if (nearValues[second] > centre)
        return 0;

    int written = 0;
    for (int d = 0; d < 4; ++d) {
        if (d != first && d != second)
            continue;
        // Leave a direction alone where the halo does not fall off toward the far pixel.
        if (nearValues[d] > farValues[d])
            continue;
        written += writeRamp(image, x, y, kDirections[d], radius);
    }
    return written;
}
