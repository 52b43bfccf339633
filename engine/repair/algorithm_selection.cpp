/*
 * Holds the tables of intensity, detection and interpolation algorithms and binds a run's choices
 * from them. selectAlgorithms looks up each option's number in its table and writes the matching
 * functions and kinds into RunState. algorithmNamesFor reuses the same lookups for the report
 * names. An unknown number falls back to a default row, except for the secondary detection:
 * selectAlgorithms binds that only when detectionCount exceeds 1, and binds nothing for an unknown
 * number.
 */
#include "repair/algorithm_selection.h"

#include <array>

#include "common/engine_options.h"
#include "repair/detection.h"
#include "repair/interpolation.h"
#include "repair/isolated_detection.h"

namespace {

// One row for each SampleSpace value, so the lookup in selectAlgorithms always finds its row.
constexpr std::array kIntensityAlgorithms = {
    IntensityAlgorithm{SampleSpace::Rgb, "R + G + B", pixelIntensityRgb, IntensityKind::RgbSum},
    IntensityAlgorithm{SampleSpace::YCbCr, "3 x Y", pixelIntensityYCbCr, IntensityKind::ThreeTimesY},
};

// The codes are the -g numbers that findAlgorithm matches; their order in the array does not
// matter.
constexpr std::array kDetectionAlgorithms = {
    DetectionAlgorithm{0, "Border Detection", borderDetection, DetectionKind::Border},
    DetectionAlgorithm{1, "Neighbor Detection", neighborDetection, DetectionKind::Neighbor},
    DetectionAlgorithm{2, "Neighbor Detection (individual channels)", neighborDetectionIndividualChannels,
                       DetectionKind::NeighborIndividualChannels},
    DetectionAlgorithm{3, "Isolated Pixel Detection", isolatedPixelDetection, DetectionKind::IsolatedPixel},
};

constexpr std::array kInterpolationAlgorithms = {
    InterpolationAlgorithm{kSobelEdge2PointInterpolation, "Sobel Edge 2 Point", sobelEdge2Point,
                           InterpolationKind::SobelEdge2Point},
    InterpolationAlgorithm{1, "Border 2 Point", border2Point, InterpolationKind::Border2Point},
    InterpolationAlgorithm{2, "Border Average", borderAverage, InterpolationKind::BorderAverage},
    InterpolationAlgorithm{3, "Neighbor Median", neighborMedian, InterpolationKind::NeighborMedian},
    InterpolationAlgorithm{4, "Border 4 Point", border4Point, InterpolationKind::Border4Point},
    // Dark-frame subtraction replaces the repair; the median stays bound as for any other number.
    InterpolationAlgorithm{5, "Dark Frame Subtraction", neighborMedian, InterpolationKind::NeighborMedian},
};

// Both defaults must have a row in their tables, since findAlgorithmOrDefault dereferences the
// default's lookup without a check.
constexpr int kDefaultDetection = 1;
constexpr int kDefaultInterpolation = 3;

template <typename Row>
const Row& findAlgorithmOrDefault(std::span<const Row> table, int code, int defaultCode)
{
    const Row* chosen = findAlgorithm(table, code);
    // For example, -a 7 has no row, so the row of code 3, Neighbor Median, is returned.
    return chosen != nullptr ? *chosen : *findAlgorithm(table, defaultCode);
}

const DetectionAlgorithm& primaryDetectionFor(const EngineOptions& options)
{
    return findAlgorithmOrDefault(detectionAlgorithms(), options.detectionAlgorithm1, kDefaultDetection);
}

// Consulted only when two distinct algorithms were asked for.
const DetectionAlgorithm* secondaryDetectionFor(const EngineOptions& options)
{
    // Unlike the primary, an unknown number here gives null rather than the default, so
    // state.secondaryDetection stays empty.
    return options.detectionCount > 1 ? findAlgorithm(detectionAlgorithms(), options.detectionAlgorithm2) : nullptr;
}

const InterpolationAlgorithm& interpolationFor(const EngineOptions& options)
{
    return findAlgorithmOrDefault(interpolationAlgorithms(), options.interpolationAlgorithm, kDefaultInterpolation);
}

}  // namespace

std::span<const IntensityAlgorithm> intensityAlgorithms()
{
    return kIntensityAlgorithms;
}

std::span<const DetectionAlgorithm> detectionAlgorithms()
{
    return kDetectionAlgorithms;
}

std::span<const InterpolationAlgorithm> interpolationAlgorithms()
{
    return kInterpolationAlgorithms;
}

void selectAlgorithms(const EngineOptions& options, SampleSpace space, RunState& state)
{
    const IntensityAlgorithm& intensity = *findAlgorithm(intensityAlgorithms(), space);
    state.pixelIntensity = intensity.function;
    state.intensityKind = intensity.kind;

    const DetectionAlgorithm& primary = primaryDetectionFor(options);
    state.primaryDetection = primary.function;
    state.primaryDetectionKind = primary.kind;

    const DetectionAlgorithm* secondary = secondaryDetectionFor(options);
    // A null secondary leaves no function and the kind Other.
    state.secondaryDetection = secondary != nullptr ? secondary->function : nullptr;
    state.secondaryDetectionKind = secondary != nullptr ? secondary->kind : DetectionKind::Other;

    const InterpolationAlgorithm& interpolation = interpolationFor(options);
    state.interpolation = interpolation.function;
    state.interpolationKind = interpolation.kind;

    state.detectionRadius = options.detectionRadius;
    state.fixRadius = options.fixRadius;
}

AlgorithmNames algorithmNamesFor(const EngineOptions& options)
{
    AlgorithmNames names;
    names.primaryDetection = primaryDetectionFor(options).reportName;
    // Unlike selectAlgorithms, this names a secondary even when detectionCount is 1 or less, and
    // an unknown number is named Neighbor Detection.
    names.secondaryDetection =
        findAlgorithmOrDefault(detectionAlgorithms(), options.detectionAlgorithm2, kDefaultDetection).reportName;
    names.interpolation = interpolationFor(options).reportName;
    return names;
}
