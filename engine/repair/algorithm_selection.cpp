#include "repair/algorithm_selection.h"

#include "repair/detection.h"
#include "repair/interpolation.h"
#include "repair/isolated_detection.h"
#include "run/engine_options.h"

namespace {

// Detection algorithm by number: 0 Border, 1 Neighbor, 2 Neighbor (individual channels), 3 Isolated
// Pixel; else none.
DetectionFunction detectionByNumber(int number)
{
    switch (number) {
    case 0:
        return borderDetection;
    case 1:
        return neighborDetection;
    case 2:
        return neighborDetectionIndividualChannels;
    case 3:
        return isolatedPixelDetection;
    default:
        return nullptr;
    }
}

InterpolationFunction interpolationByNumber(int number)
{
    switch (number) {
    case 0:
        return sobelEdge2Point;
    case 1:
        return border2Point;
    case 2:
        return borderAverage;
    case 4:
        return border4Point;
    default:  // 3, and 5 (dark-frame subtraction runs no interpolation)
        return neighborMedian;
    }
}

}  // namespace

void selectAlgorithms(const EngineOptions& options, SampleSpace space, RunState& state)
{
    state.pixelIntensity = (space == SampleSpace::Rgb) ? pixelIntensityRgb : pixelIntensityYCbCr;
    const int primary = options.detectionAlgorithm1;
    state.primaryDetection = (primary == 0 || primary == 2 || primary == 3) ? detectionByNumber(primary) : neighborDetection;
    // The secondary detection is consulted only when two distinct algorithms were asked for.
    state.secondaryDetection = (options.detectionCount > 1) ? detectionByNumber(options.detectionAlgorithm2) : nullptr;
    state.interpolation = interpolationByNumber(options.interpolationAlgorithm);
    state.detectionRadius = options.detectionRadius;
    state.fixRadius = options.fixRadius;
}
