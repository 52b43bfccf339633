#include "repair/detection.h"

#include "imagefiles/image_rows.h"
#include "repair/neighborhood.h"

int pixelIntensityRgb(const ImageRows& image, int x, int y)
{
    const std::uint8_t* pixel = image.pixel(x, y);
    return pixel[0] + pixel[1] + pixel[2];
}

int pixelIntensityYCbCr(const ImageRows& image, int x, int y)
{
    return 3 * image.pixel(x, y)[0];
}

namespace {

// The index of the largest value, the last one among equal maxima. The running maximum starts
// at 0, so once the positive values are cleared the last index wins.
int largestIndex(const int values[8])
{
    int largest = 0;
    int index = 0;
    for (int n = 0; n < 8; ++n) {
        if (values[n] >= largest) {
            largest = values[n];
            index = n;
        }
    }
    return index;
}

}  // namespace

int fourthLargestIndex(int values[8])
{
    for (int round = 0; round < 3; ++round)
        values[largestIndex(values)] = 0;
    return largestIndex(values);
}

int borderDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y)
{
    const int radius = state.detectionRadius;
    const int centre = state.pixelIntensity(image, x, y);
    const int rejectAbove = centre - 3 * threshold;
    int sum = 0;
    int count = 0;
    // Starts at 0, so a ring of black pixels never rejects the centre, whatever the threshold.
    int brightest = 0;
    const bool accepted = walkRing(x, y, radius, [&](int i, int j) {
        const int value = state.pixelIntensity(image, i, j);
        sum += value;
        ++count;
        if (value > brightest) {
            brightest = value;
            if (value > rejectAbove)
                return false;
        }
        return true;
    });
    if (!accepted)
        return 0;
    const int ringMean = sum / (3 * count);
    return centre / 3 - ringMean;
}

int neighborDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y)
{
    const int centre = state.pixelIntensity(image, x, y);
    int neighbors[8];
    readNeighborIntensities(state.pixelIntensity, image, x, y, neighbors);
    // The three brightest neighbours are ignored, so small clusters of hot pixels are still found.
    const int reference = neighbors[fourthLargestIndex(neighbors)];
    if (centre > reference + 3 * threshold)
        return (centre - reference) / 3;
    return 0;
}

int neighborDetectionIndividualChannels(const RunState&, const ImageRows& image, int threshold, int x, int y)
{
    int total = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int sample = image.pixel(x, y)[channel];
        int neighbors[8];
        for (int n = 0; n < 8; ++n)
            neighbors[n] = image.pixel(x + kNeighborOffsets[n].dx, y + kNeighborOffsets[n].dy)[channel];
        const int reference = neighbors[fourthLargestIndex(neighbors)];
        if (sample > reference + threshold)
            total += sample - reference;
    }
    return total / 3;
}

HotPixelScore scoreHotPixel(const RunState& state, const ImageRows& image, int threshold, int x, int y)
{
    HotPixelScore result;
    result.score = state.primaryDetection(state, image, threshold, x, y);
    if (result.score > 0 && state.secondaryDetection != nullptr) {
        const int secondary = state.secondaryDetection(state, image, threshold, x, y);
        if (secondary < result.score)
            result.score = secondary;
        result.rejectedBySecondary = (secondary == 0);
    }
    return result;
}
