/*
 * Implements the detection functions a run binds: Border and Neighbor Detection hand the bound
 * intensity measure to the rules of detection_rules.h through withIntensityOf, while the
 * per-channel variant reads samples directly. scoreHotPixel runs the primary detection and passes
 * its score to confirmHotPixel, which consults the secondary detection only for a pixel the
 * primary scored above 0.
 */
#include "repair/detection.h"

#include "common/image_rows.h"
#include "repair/neighborhood.h"

namespace {

// The index of the largest value, the last one among equal maxima. The running maximum starts
// at 0, so once the positive values are cleared the last index wins.
int largestIndex(const int values[8])
{
    // With the running maximum at 0, a negative value never wins; if all eight are negative, index
    // 0 is returned.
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
    // Clearing the three largest leaves the fourth-largest on top: {9,7,7,5,1,1,1,1} clears 9,
    // then the 7 at index 2, then the 7 at index 1, and returns 3.
    for (int round = 0; round < 3; ++round)
        values[largestIndex(values)] = 0;
    return largestIndex(values);
}

int borderDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y)
{
    return withIntensityOf(state, image, [&](const auto& intensity) {
        return borderDetectionScore(intensity, state.detectionRadius, threshold, x, y);
    });
}

int neighborDetection(const RunState& state, const ImageRows& image, int threshold, int x, int y)
{
    return withIntensityOf(state, image,
                           [&](const auto& intensity) { return neighborDetectionScore(intensity, threshold, x, y); });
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
        // Each channel is one sample, not a sum of three, so the threshold is not tripled here.
        if (sample > reference + threshold)
            total += sample - reference;
    }
    // Channels not above their reference add nothing; the sum is divided by 3 and truncated.
    return total / 3;
}

HotPixelScore scoreHotPixel(const RunState& state, const ImageRows& image, int threshold, int x, int y)
{
    return confirmHotPixel(state, image, threshold, x, y, state.primaryDetection(state, image, threshold, x, y));
}

HotPixelScore confirmHotPixel(const RunState& state, const ImageRows& image, int threshold, int x, int y,
                              int primaryScore)
{
    HotPixelScore result;
    result.score = primaryScore;
    if (result.score > 0 && state.secondaryDetection != nullptr) {
        const int secondary = state.secondaryDetection(state, image, threshold, x, y);
        // Primary 40 and secondary 25 give 25.
        if (secondary < result.score)
            result.score = secondary;
        // Stays false when the secondary is not consulted.
        result.rejectedBySecondary = (secondary == 0);
    }
    return result;
}
