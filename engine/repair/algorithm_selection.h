#pragma once

#include <span>

#include "common/reports.h"
#include "common/run_state.h"

struct EngineOptions;

// The colour space of the samples held in an ImageRows.
enum class SampleSpace { Rgb, YCbCr };

// One row of an algorithm table: the number that selects it (a switch's value, or the sample
// space), the name the reports print, the function a run binds and its kind. Adding an algorithm
// is a row here and its function.
template <typename Code, typename Function, typename Kind>
struct AlgorithmRow {
    Code code;
    const char* reportName;
    Function function;
    Kind kind;
};
using IntensityAlgorithm = AlgorithmRow<SampleSpace, IntensityFunction, IntensityKind>;
using DetectionAlgorithm = AlgorithmRow<int, DetectionFunction, DetectionKind>;
using InterpolationAlgorithm = AlgorithmRow<int, InterpolationFunction, InterpolationKind>;

std::span<const IntensityAlgorithm> intensityAlgorithms();
std::span<const DetectionAlgorithm> detectionAlgorithms();          // by -g number
std::span<const InterpolationAlgorithm> interpolationAlgorithms();  // by -a number

// The -a number of Sobel Edge 2 Point, a learned map's correction unless -a names another.
inline constexpr int kSobelEdge2PointInterpolation = 0;

// The row of `code`, or null when the table has none.
template <typename Row, typename Code>
const Row* findAlgorithm(std::span<const Row> table, Code code)
{
    for (const Row& row : table)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Binds the intensity, detection and interpolation functions of `state` with their kinds for the
// options and the colour space of the decoded samples, and sets the radii in force from the options.
// An unknown number selects Neighbor Detection as the primary, no secondary, and Neighbor Median.
void selectAlgorithms(const EngineOptions& options, SampleSpace space, RunState& state);

// The report names of the algorithms that the options ask for, with the same defaults.
AlgorithmNames algorithmNamesFor(const EngineOptions& options);
