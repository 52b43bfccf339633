/*
 * Tests the dark-frame steps: the table that scales a dark-frame sample by an opacity, the
 * per-sample subtraction that clamps at zero, `subtractDarkFrame` reading a JPEG dark frame and
 * refusing one of another size, and `repairFromDarkFrame` scanning a dark frame for hot pixels and
 * repairing them in the photograph. The `DarkFrameRepair` fixture must run `selectAlgorithms` and
 * set the image size in `RunState` before the repair call. Console output is captured so the tests
 * can check the messages as well as the pixels.
 */
#include "maps/dark_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/pass_statistics.h"
#include "maps_test_helpers.h"
#include "repair/algorithm_selection.h"
#include "repair/detection.h"
#include "support/test_support.h"

using mapstest::captureMessages;
using mapstest::samplesOf;
using testing::HasSubstr;

namespace {

// ---- subtraction ----

// The opacity as the command line stores it: percent x 0.01 in single precision.
float opacityOfPercent(int percent)
{
    // Multiplying in double and then narrowing gives the float the engine uses, so 70 becomes
    // 0.7f, which is a little below 0.7.
    return static_cast<float>(percent * 0.01);
}

struct SubtractionCase {
    int percent;
    int darkSample;
    // The expected table entry at index `darkSample`, which is the amount taken from an input
    // sample.
    int subtracted;
};

void PrintTo(const SubtractionCase& c, std::ostream* out)
{
    *out << c.percent << " % of " << c.darkSample;
}

class SubtractionTableTest : public testing::TestWithParam<SubtractionCase> {};

TEST_P(SubtractionTableTest, TruncatesTheScaledSample)
{
    const SubtractionCase& c = GetParam();
    // Each entry is the dark sample times the opacity, truncated: 101 at 0.5f gives 50.5, which
    // becomes 50, and 100 at 0.7f gives 69.99..., which becomes 69.
    EXPECT_EQ(makeSubtractionTable(opacityOfPercent(c.percent))[static_cast<std::size_t>(c.darkSample)], c.subtracted);
}

// 0.7, 0.29 and 0.35 lie just below their decimal values in single precision.
INSTANTIATE_TEST_SUITE_P(Opacities, SubtractionTableTest,
                         testing::Values(SubtractionCase{70, 100, 69}, SubtractionCase{29, 100, 28},
                                         SubtractionCase{50, 101, 50}, SubtractionCase{0, 255, 0},
                                         SubtractionCase{100, 255, 255}, SubtractionCase{100, 0, 0},
                                         SubtractionCase{35, 200, 69}));

TEST(SubtractImages, SubtractsEachSampleAndClampsAtZero)
{
    // At 50% the dark samples 101, 100 and 255 scale to 50, 50 and 127. So 40 - 50 clamps to 0,
    // 200 - 50 gives 150, and 0 - 127 clamps to 0.
    ImageRows input = testsupport::makeImage(2, 2, 40, 200, 0);
    ImageRows dark = testsupport::makeImage(2, 2, 101, 100, 255);
    testsupport::setPixel(input, 1, 1, 255, 255, 255);
    // A black dark pixel takes nothing away, so this pixel stays at 255 and is the last three
    // samples of the row-major result.
    testsupport::setPixel(dark, 1, 1, 0, 0, 0);
    ImageRows work(2, 2);

    subtractImages(input, dark, makeSubtractionTable(opacityOfPercent(50)), work);

    EXPECT_EQ(samplesOf(work), (std::vector<std::uint8_t>{0, 150, 0, 0, 150, 0, 0, 150, 0, 255, 255, 255}));
}

TEST(SubtractImages, ZeroOpacityAndBlackFrameLeaveTheInput)
{
    ImageRows input = testsupport::makeImage(3, 2, 10, 20, 30);
    testsupport::setPixel(input, 2, 1, 250, 0, 128);
    const ImageRows grey = testsupport::makeImage(3, 2, 90, 90, 90);
    const ImageRows black = testsupport::makeImage(3, 2, 0, 0, 0);
    ImageRows work(3, 2);

    // Zero opacity scales every dark sample to 0, and a black frame gives 0 at any opacity, so
    // both calls must copy the input.
    subtractImages(input, grey, makeSubtractionTable(0.0f), work);
    EXPECT_EQ(samplesOf(work), samplesOf(input));
    subtractImages(input, black, makeSubtractionTable(1.0f), work);
    EXPECT_EQ(samplesOf(work), samplesOf(input));
}

TEST(SubtractDarkFrame, SubtractsTheDecodedDarkFrameFile)
{
    testsupport::TemporaryFolder folder;
    EngineOptions options;
    options.darkFrameImage = (folder / "dark.jpg").string();
    options.darkFrameOpacity = opacityOfPercent(70);
    ImageRows dark = testsupport::makeImage(16, 8, 100, 30, 0);
    testsupport::setPixel(dark, 3, 4, 255, 255, 255);
    testsupport::writeRgbTestJpeg(options.darkFrameImage, dark);
    // The expected values come from the decoded file, because JPEG coding can change the samples
    // that were written.
    const ImageRows decodedDark = testsupport::decodeTestJpeg(options.darkFrameImage);
    ImageRows input = testsupport::makeImage(16, 8, 120, 120, 120);
    ImageRows work(16, 8);
    RunState state;

    const std::string output = captureMessages([&] { subtractDarkFrame(options, state, input, work); });

    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int subtracted =
                    static_cast<int>(decodedDark.pixel(x, y)[c] * static_cast<double>(options.darkFrameOpacity));
                // Mirrors the engine's rule: the decoded sample times the opacity is truncated to
                // an int, and the result is clamped at zero.
                ASSERT_EQ(work.pixel(x, y)[c], std::max(0, 120 - subtracted)) << x << ", " << y << ", " << c;
            }
        }
    }
    // This pins the decoded red at the corner to 100, since 100 times 0.7f truncates to 69.
    EXPECT_EQ(work.pixel(0, 0)[0], 120 - 69);
    EXPECT_EQ(output, "\nLoading dark frame...\nDoing dark frame subtraction...");
}

TEST(SubtractDarkFrame, DarkFrameOfAnotherSizeEndsTheRun)
{
    testsupport::TemporaryFolder folder;
    EngineOptions options;
    options.darkFrameImage = (folder / "dark.jpg").string();
    testsupport::writeRgbTestJpeg(options.darkFrameImage, testsupport::makeImage(17, 8, 0, 0, 0));
    ImageRows input = testsupport::makeImage(16, 8, 120, 120, 120);
    ImageRows work(16, 8);
    RunState state;

    // The message gives the dark frame's size first and the input's size second.
    EXPECT_EQ(testsupport::fatalErrorOf([&] { subtractDarkFrame(options, state, input, work); }),
              "Cannot perform dark frame correction because the dark frame has different \n"
              "dimensions (17 x 8) than the input file (16 x 8)");
}

// ---- dark-frame-driven repair ----

struct DarkFrameRepair {
    // The fixture's members live across `writeDarkFrame` and `repair`, so options and state set
    // between the two calls take effect in the repair.
    testsupport::TemporaryFolder folder;
    EngineOptions options;
    RunState state;
    PassStatistics statistics;

    // A black dark frame with hot pixels at `hot`, written as a JPEG file.
    void writeDarkFrame(int width, int height, const std::vector<std::pair<int, int>>& hot)
    {
        options.useDarkFrameImage = true;
        options.darkFrameImage = (folder / "dark.jpg").string();
        ImageRows dark = testsupport::makeImage(width, height, 0, 0, 0);
        for (const auto& [x, y] : hot)
            testsupport::setPixel(dark, x, y, 200, 200, 200);
        testsupport::writeRgbTestJpeg(options.darkFrameImage, dark);
    }

    std::string repair(SampleSpace space, ImageRows& input, ImageRows& work)
    {
        // `selectAlgorithms` fills the state for the sample space, including the intensity
        // function. The image size is set from the photograph, not from the dark frame, which may
        // be larger.
        selectAlgorithms(options, space, state);
        state.imageWidth = input.width();
        state.imageHeight = input.height();
        return captureMessages([&] { repairFromDarkFrame(options, state, statistics, input, work); });
    }
};

TEST(RepairFromDarkFrame, RepairsTheScannedBlocksWithFixRadiusOne)
{
    // The dark frame is one column wider; its hot pixel in that column is outside the photograph.
    DarkFrameRepair run;
    run.writeDarkFrame(41, 30, {{10, 10}, {20, 12}, {21, 12}, {40, 5}});
    run.options.interpolationAlgorithm = 2;  // Border Average: the radius shows in the result
    run.options.fixRadius = 5;
    run.options.haloThreshold = 255;
    run.options.veryHotThreshold = 255;
    ImageRows input = testsupport::makeImage(40, 30, 60, 60, 60);
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{20, 12}, std::pair{21, 12}})
        testsupport::setPixel(input, x, y, 220, 220, 220);
    ImageRows work(40, 30);

    const std::string output = run.repair(SampleSpace::Rgb, input, work);

    // With radius 1 each pixel of the pair reads its hot partner: (7 * 60 + 220) / 8 = 80.
    ImageRows expected = testsupport::makeImage(40, 30, 60, 60, 60);
    testsupport::setPixel(expected, 20, 12, 80, 80, 80);
    testsupport::setPixel(expected, 21, 12, 80, 80, 80);
    EXPECT_EQ(samplesOf(work), samplesOf(expected));
    // Only the three hot pixels inside the 40 columns are counted and replaced. (10,10) returns to
    // 60 because all its neighbours are 60.
    EXPECT_EQ(run.statistics.pass(1).replaced, 3);
    EXPECT_EQ(run.statistics.pass(1).hotFound, 3);
    // The options' radius of 5 stays in the state, while the blocks scanned from the dark frame
    // are repaired with radius 1.
    EXPECT_EQ(run.state.fixRadius, 5);
    EXPECT_THAT(output, HasSubstr("\nLoading dark frame: " + run.options.darkFrameImage + "\n"));
    // The count of 4 includes the pixel at column 40. It makes 3 clusters because (20,12) and
    // (21,12) merge into one block.
    EXPECT_THAT(output, HasSubstr("\n4 hot pixels found in 3 clusters in dark frame: " + run.options.darkFrameImage));
    EXPECT_THAT(output, HasSubstr("\nRemoving hot pixels and halos"));
    // Unlike `createPixelMap`, this path prints no dimensions of the dark frame.
    EXPECT_THAT(output, testing::Not(HasSubstr("Width x Height")));
}

TEST(RepairFromDarkFrame, PhotographInYCbCrKeepsItsOwnIntensity)
{
    // A luminance step of 20 over Y = 40 scores 20 by 3 x Y, but only 6 by the sum of Y, Cb, Cr.
    DarkFrameRepair run;
    run.writeDarkFrame(20, 20, {{8, 8}});
    ImageRows input = testsupport::makeImage(20, 20, 40, 128, 128);
    testsupport::setPixel(input, 8, 8, 60, 128, 128);
    ImageRows work(20, 20);

    run.repair(SampleSpace::YCbCr, input, work);

    // For YCbCr, `selectAlgorithms` chooses `pixelIntensityYCbCr`, and the detection below depends
    // on that choice.
    EXPECT_EQ(run.state.pixelIntensity, &pixelIntensityYCbCr);
    EXPECT_EQ(run.statistics.pass(1).hotFound, 1);
    EXPECT_EQ(run.statistics.pass(1).replaced, 1);
    // The repair brings Y back to the surrounding 40.
    EXPECT_EQ(work.pixel(8, 8)[0], 40);
}

}  // namespace
