#pragma once

#include <cstdint>

#include "common/image_info.h"

class ImageRows;
struct PixelMapEntry;
struct RunState;

// Brightness of pixel (x, y), 0..765: R + G + B for RGB samples, 3 x Y for YCbCr samples.
using IntensityFunction = int (*)(const ImageRows& image, int x, int y);

// Detection score of pixel (x, y) against `threshold` (0..255 scale): 0 or less means not detected.
// Reads `state.pixelIntensity` and, for Border Detection, `state.detectionRadius`.
using DetectionFunction = int (*)(const RunState& state, const ImageRows& image, int threshold, int x, int y);

// Writes a replacement for pixel (x, y) of `target`, interpolated from `source` with radius
// `state.fixRadius`; `block` is the block being repaired, or null in the automatic passes.
// Returns the number of pixels written.
using InterpolationFunction = int (*)(const RunState& state, const ImageRows& source, ImageRows& target, int x, int y,
                                      const PixelMapEntry* block);

// Which of the engine's algorithms a bound function is, so that loops that know it can take a
// fast path that gives the same results. Other: only the function may be called (a test's own).
enum class IntensityKind { Other, RgbSum, ThreeTimesY };
enum class DetectionKind { Other, Border, Neighbor, NeighborIndividualChannels, IsolatedPixel };
enum class InterpolationKind { Other, SobelEdge2Point, Border2Point, BorderAverage, NeighborMedian, Border4Point };

// What the repair code needs to know about the run under way: the image size, the pass, the
// radii in force and the functions bound for the decoded colour space, each with its kind.
struct RunState {
    int imageWidth = 0;
    int imageHeight = 0;
    std::int64_t pixelCount = 0;  // the base of every percentage
    int currentPass = 1;

    int detectionRadius = 2;  // ring distance of Border Detection
    int fixRadius = 3;        // interpolation radius: the options' value, or the block's during block repair
    ChromaCell chromaCell;    // of the decoded JPEG, when its samples are YCbCr

    IntensityFunction pixelIntensity = nullptr;
    IntensityKind intensityKind = IntensityKind::Other;
    DetectionFunction primaryDetection = nullptr;
    DetectionKind primaryDetectionKind = DetectionKind::Other;
    DetectionFunction secondaryDetection = nullptr;  // null when there is none
    DetectionKind secondaryDetectionKind = DetectionKind::Other;
    InterpolationFunction interpolation = nullptr;
    InterpolationKind interpolationKind = InterpolationKind::Other;
};
