/*
 * Checks how option numbers become the functions and kinds that selectAlgorithms writes into
 * RunState, and the names that algorithmNamesFor gives for the same options. Each case builds
 * fresh EngineOptions with one field changed, so every other field keeps its default. Numbers
 * outside the known range are shown to fall back to Neighbor Detection or Neighbor Median. The
 * algorithm tables are checked for unique codes and names and a function in every row. The last
 * test shows that withIntensityOf takes a fixed path for the RGB-sum measure instead of the bound
 * function.
 */
#include "repair/algorithm_selection.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/engine_options.h"
#include "repair/detection.h"
#include "repair/intensity.h"
#include "repair/interpolation.h"
#include "repair/isolated_detection.h"
#include "support/test_support.h"

namespace {

TEST(SelectAlgorithms, ChoosesThePrimaryDetectionWithItsKind)
{
    // Each row pairs a number with the function pointer and kind expected for it; 4 and -1 test
    // the fallback to Neighbor Detection.
    const struct {
        int number;
        DetectionFunction expected;
        DetectionKind kind;
    } cases[] = {{0, borderDetection, DetectionKind::Border},
                 {1, neighborDetection, DetectionKind::Neighbor},
                 {2, neighborDetectionIndividualChannels, DetectionKind::NeighborIndividualChannels},
                 {3, isolatedPixelDetection, DetectionKind::IsolatedPixel},
                 {4, neighborDetection, DetectionKind::Neighbor},
                 {-1, neighborDetection, DetectionKind::Neighbor}};
    // A fresh RunState per case keeps one case's binding from leaking into the next.
    for (const auto& c : cases) {
        EngineOptions options;
        options.detectionAlgorithm1 = c.number;
        RunState state;
        selectAlgorithms(options, SampleSpace::Rgb, state);
        EXPECT_EQ(state.primaryDetection, c.expected) << "detection " << c.number;
        EXPECT_EQ(state.primaryDetectionKind, c.kind) << "detection " << c.number;
    }
}

TEST(SelectAlgorithms, BindsASecondaryDetectionOnlyForTwoDistinctAlgorithms)
{
    // Count 2 with a known number binds that detection; an unknown number or a count other than 2
    // leaves nullptr and DetectionKind::Other.
    const struct {
        int number;
        int count;
        DetectionFunction expected;
        DetectionKind kind;
    } cases[] = {{0, 2, borderDetection, DetectionKind::Border},
                 {1, 2, neighborDetection, DetectionKind::Neighbor},
                 {2, 2, neighborDetectionIndividualChannels, DetectionKind::NeighborIndividualChannels},
                 {3, 2, isolatedPixelDetection, DetectionKind::IsolatedPixel},
                 {4, 2, nullptr, DetectionKind::Other},
                 {-1, 2, nullptr, DetectionKind::Other},
                 {0, 1, nullptr, DetectionKind::Other},
                 {2, 0, nullptr, DetectionKind::Other}};
    for (const auto& c : cases) {
        EngineOptions options;
        options.detectionAlgorithm2 = c.number;
        options.detectionCount = c.count;
        RunState state;
        selectAlgorithms(options, SampleSpace::Rgb, state);
        EXPECT_EQ(state.secondaryDetection, c.expected) << "detection " << c.number << ", count " << c.count;
        EXPECT_EQ(state.secondaryDetectionKind, c.kind) << "detection " << c.number << ", count " << c.count;
    }
}

// Only 0 to 4 pick their own interpolation; 5, 6 and -1 all give Neighbor Median.
TEST(SelectAlgorithms, ChoosesTheInterpolationWithNeighborMedianForAnyOtherNumber)
{
    const struct {
        int number;
        InterpolationFunction expected;
        InterpolationKind kind;
    } cases[] = {{0, sobelEdge2Point, InterpolationKind::SobelEdge2Point},
                 {1, border2Point, InterpolationKind::Border2Point},
                 {2, borderAverage, InterpolationKind::BorderAverage},
                 {3, neighborMedian, InterpolationKind::NeighborMedian},
                 {4, border4Point, InterpolationKind::Border4Point},
                 {5, neighborMedian, InterpolationKind::NeighborMedian},
                 {6, neighborMedian, InterpolationKind::NeighborMedian},
                 {-1, neighborMedian, InterpolationKind::NeighborMedian}};
    for (const auto& c : cases) {
        EngineOptions options;
        options.interpolationAlgorithm = c.number;
        RunState state;
        selectAlgorithms(options, SampleSpace::Rgb, state);
        EXPECT_EQ(state.interpolation, c.expected) << "interpolation " << c.number;
        EXPECT_EQ(state.interpolationKind, c.kind) << "interpolation " << c.number;
    }
}

// The same options and state are used for both sample spaces, so the second call must overwrite
// the intensity function and kind left by the first.
TEST(SelectAlgorithms, MeasuresIntensityBySampleSpaceAndSetsTheRadii)
{
    EngineOptions options;
    options.detectionRadius = 7;
    options.fixRadius = 9;
    RunState state;
    selectAlgorithms(options, SampleSpace::Rgb, state);
    EXPECT_EQ(state.pixelIntensity, pixelIntensityRgb);
    EXPECT_EQ(state.intensityKind, IntensityKind::RgbSum);
    EXPECT_EQ(state.detectionRadius, 7);
    EXPECT_EQ(state.fixRadius, 9);
    // YCbCr switches the measure to pixelIntensityYCbCr with kind ThreeTimesY, while the radii set
    // earlier stay.
    selectAlgorithms(options, SampleSpace::YCbCr, state);
    EXPECT_EQ(state.pixelIntensity, pixelIntensityYCbCr);
    EXPECT_EQ(state.intensityKind, IntensityKind::ThreeTimesY);
}

// Names differ from selection in places: secondary -1 is still named Neighbor Detection although
// selection binds nullptr for it, and interpolation 5 is named Dark Frame Subtraction although
// selection gives Neighbor Median.
TEST(AlgorithmNames, NameWhatTheOptionsAskForWithTheSameDefaults)
{
    const struct {
        int primary;
        int secondary;
        int interpolation;
        const char* primaryName;
        const char* secondaryName;
        const char* interpolationName;
    } cases[] = {
        {0, 2, 0, "Border Detection", "Neighbor Detection (individual channels)", "Sobel Edge 2 Point"},
        {1, 0, 1, "Neighbor Detection", "Border Detection", "Border 2 Point"},
        {2, 1, 2, "Neighbor Detection (individual channels)", "Neighbor Detection", "Border Average"},
        {3, 1, 3, "Isolated Pixel Detection", "Neighbor Detection", "Neighbor Median"},
        {7, -1, 3, "Neighbor Detection", "Neighbor Detection", "Neighbor Median"},
        {1, 0, 4, "Neighbor Detection", "Border Detection", "Border 4 Point"},
        {1, 0, 5, "Neighbor Detection", "Border Detection", "Dark Frame Subtraction"},
        {1, 0, 9, "Neighbor Detection", "Border Detection", "Neighbor Median"},
    };
    for (const auto& c : cases) {
        EngineOptions options;
        options.detectionAlgorithm1 = c.primary;
        options.detectionAlgorithm2 = c.secondary;
        options.interpolationAlgorithm = c.interpolation;
        const AlgorithmNames names = algorithmNamesFor(options);
        EXPECT_STREQ(names.primaryDetection, c.primaryName);
        EXPECT_STREQ(names.secondaryDetection, c.secondaryName);
        EXPECT_STREQ(names.interpolation, c.interpolationName);
    }
}

// Works for any table whose rows have code, reportName and function members; decltype keeps the
// set's element type equal to the code's own type.
template <typename Row>
void expectDistinctCodesAndNames(std::span<const Row> table)
{
    std::set<decltype(Row::code)> codes;
    std::set<std::string> names;
    for (const Row& row : table) {
        // std::set::insert returns false in .second when the value is already present, which is
        // how a repeated code or name is caught.
        EXPECT_TRUE(codes.insert(row.code).second) << row.reportName << ": a code used twice";
        EXPECT_TRUE(names.insert(row.reportName).second) << row.reportName << ": a name used twice";
        EXPECT_NE(row.function, nullptr) << row.reportName;
    }
}

// Checks the intensity, detection and interpolation tables with the same template.
TEST(AlgorithmTables, HoldEachCodeAndNameOnceAndAFunctionInEveryRow)
{
    expectDistinctCodesAndNames(intensityAlgorithms());
    expectDistinctCodesAndNames(detectionAlgorithms());
    expectDistinctCodesAndNames(interpolationAlgorithms());
}

TEST(WithIntensityOf, CallsTheBoundFunctionForAMeasureOfAnotherKind)
{
    const ImageRows image = testsupport::makeImage(2, 2, 10, 20, 30);
    RunState state;
    // The bound lambda returns 100 * x + y, so pixel (1, 1) gives 101, a value that no real
    // measure of this flat image would give.
    state.pixelIntensity = [](const ImageRows&, int x, int y) { return 100 * x + y; };
    EXPECT_EQ(withIntensityOf(state, image, [](const auto& intensity) { return intensity(1, 1); }), 101);
    // With kind RgbSum the bound lambda is passed over: the result is the sample sum 10 + 20 + 30
    // = 60, not 101.
    state.intensityKind = IntensityKind::RgbSum;
    EXPECT_EQ(withIntensityOf(state, image, [](const auto& intensity) { return intensity(1, 1); }), 60);
}

}  // namespace
