#include "repair/algorithm_selection.h"

#include <gtest/gtest.h>

#include "repair/detection.h"
#include "repair/interpolation.h"
#include "repair/isolated_detection.h"
#include "run/engine_options.h"

namespace {

TEST(SelectAlgorithms, ChoosesThePrimaryDetection)
{
    const struct {
        int number;
        DetectionFunction expected;
    } cases[] = {{0, borderDetection}, {1, neighborDetection}, {2, neighborDetectionIndividualChannels},
                 {3, isolatedPixelDetection}, {4, neighborDetection}, {-1, neighborDetection}};
    for (const auto& c : cases) {
        EngineOptions options;
        options.detectionAlgorithm1 = c.number;
        RunState state;
        selectAlgorithms(options, SampleSpace::Rgb, state);
        EXPECT_EQ(state.primaryDetection, c.expected) << "detection " << c.number;
    }
}

TEST(SelectAlgorithms, BindsASecondaryDetectionOnlyForTwoDistinctAlgorithms)
{
    const struct {
        int number;
        int count;
        DetectionFunction expected;
    } cases[] = {{0, 2, borderDetection}, {1, 2, neighborDetection}, {2, 2, neighborDetectionIndividualChannels},
                 {3, 2, isolatedPixelDetection}, {4, 2, nullptr},  {-1, 2, nullptr}, {0, 1, nullptr},
                 {2, 0, nullptr}};
    for (const auto& c : cases) {
        EngineOptions options;
        options.detectionAlgorithm2 = c.number;
        options.detectionCount = c.count;
        RunState state;
        selectAlgorithms(options, SampleSpace::Rgb, state);
        EXPECT_EQ(state.secondaryDetection, c.expected) << "detection " << c.number << ", count " << c.count;
    }
}

TEST(SelectAlgorithms, ChoosesTheInterpolationWithNeighborMedianForAnyOtherNumber)
{
    const struct {
        int number;
        InterpolationFunction expected;
    } cases[] = {{0, sobelEdge2Point}, {1, border2Point},   {2, borderAverage},  {3, neighborMedian},
                 {4, border4Point},    {5, neighborMedian}, {6, neighborMedian}, {-1, neighborMedian}};
    for (const auto& c : cases) {
        EngineOptions options;
        options.interpolationAlgorithm = c.number;
        RunState state;
        selectAlgorithms(options, SampleSpace::Rgb, state);
        EXPECT_EQ(state.interpolation, c.expected) << "interpolation " << c.number;
    }
}

TEST(SelectAlgorithms, MeasuresIntensityBySampleSpaceAndSetsTheRadii)
{
    EngineOptions options;
    options.detectionRadius = 7;
    options.fixRadius = 9;
    RunState state;
    selectAlgorithms(options, SampleSpace::Rgb, state);
    EXPECT_EQ(state.pixelIntensity, pixelIntensityRgb);
    EXPECT_EQ(state.detectionRadius, 7);
    EXPECT_EQ(state.fixRadius, 9);
    selectAlgorithms(options, SampleSpace::YCbCr, state);
    EXPECT_EQ(state.pixelIntensity, pixelIntensityYCbCr);
}

}  // namespace
