#include "repair/automatic_passes.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/engine_options.h"
#include "common/messages.h"
#include "common/parallel.h"
#include "common/pass_statistics.h"
#include "common/pixel_undo_log.h"
#include "common/row_arrival.h"
#include "repair_test_images.h"

using repairtest::copyOf;
using repairtest::describeDifferences;
using repairtest::makeRunState;
using repairtest::setSamples;
using testsupport::makeImage;

namespace {

using Position = std::pair<int, int>;

// hotFound, rejectedBySecondary, veryHotFound, replaced, haloReplaced.
using Counts = std::array<std::int64_t, 5>;

Counts countsOf(const PassCounters& counters)
{
    return {counters.hotFound, counters.rejectedBySecondary, counters.veryHotFound, counters.replaced,
            counters.haloReplaced};
}

struct RunResult {
    std::string changes;  // what the repair changed, pixel by pixel
    PassStatistics statistics;
    int currentPass = 0;
};

RunResult runPasses(const ImageRows& original, const EngineOptions& options)
{
    ImageRows input = copyOf(original);
    ImageRows work(original.width(), original.height());
    RunState state = makeRunState(original, options);
    RunResult result;
    EXPECT_EQ(runAutomaticPasses(options, state, result.statistics, input, work), 0);
    result.changes = describeDifferences(original, work);
    EXPECT_EQ(describeDifferences(work, input), "") << "input must hold the result too";
    result.currentPass = state.currentPass;
    return result;
}

class AutomaticPasses : public testing::Test {
protected:
    void SetUp() override { setMessageVerbosity(0); }
    void TearDown() override { setMessageVerbosity(3); }
};

// A flat 13 x 13 image (intensity 300) with a very hot pixel at (6, 6) (750) whose four adjacent
// pixels are raised: North 390, South 360, West 345, East 375.
ImageRows hotPixelWithRaisedNeighbors()
{
    ImageRows image = makeImage(13, 13, 100, 100, 100);
    setSamples(image, 6, 6, {250, 250, 250});
    setSamples(image, 6, 5, {130, 130, 130});
    setSamples(image, 6, 7, {120, 120, 120});
    setSamples(image, 5, 6, {115, 115, 115});
    setSamples(image, 7, 6, {125, 125, 125});
    return image;
}

TEST_F(AutomaticPasses, DefaultsReplaceHotPixelsAndRampTheHalo)
{
    // Neighbor Detection finds the centre very hot ((750 - 345) / 3) and its four neighbours hot;
    // Neighbor Median gives the centre its West neighbour (345) and the others the background.
    // The halo sweep ramps the centre (now 115) toward North and South over radius 3, after the
    // centre's North neighbour (halo score 30) has ramped two background pixels.
    const RunResult result = runPasses(hotPixelWithRaisedNeighbors(), EngineOptions{});
    EXPECT_EQ(result.changes, "(6,4) 100,100,100 -> 105,105,105\n"
                              "(6,5) 130,130,130 -> 110,110,110\n"
                              "(5,6) 115,115,115 -> 100,100,100\n"
                              "(6,6) 250,250,250 -> 115,115,115\n"
                              "(7,6) 125,125,125 -> 100,100,100\n"
                              "(6,7) 120,120,120 -> 110,110,110\n"
                              "(6,8) 100,100,100 -> 105,105,105\n");
    EXPECT_EQ(countsOf(result.statistics.pass(1)), (Counts{4, 0, 1, 5, 6}));
    EXPECT_EQ(result.currentPass, 1);
}

TEST_F(AutomaticPasses, CorrectionModeOneRepairsNoHalos)
{
    EngineOptions options;
    options.correctionMode = 1;
    const RunResult result = runPasses(hotPixelWithRaisedNeighbors(), options);
    EXPECT_EQ(result.changes, "(6,5) 130,130,130 -> 100,100,100\n"
                              "(5,6) 115,115,115 -> 100,100,100\n"
                              "(6,6) 250,250,250 -> 115,115,115\n"
                              "(7,6) 125,125,125 -> 100,100,100\n"
                              "(6,7) 120,120,120 -> 100,100,100\n");
    EXPECT_EQ(countsOf(result.statistics.pass(1)), (Counts{4, 0, 1, 5, 0}));
}

TEST_F(AutomaticPasses, EachPassWorksOnThePreviousResultAndCountsOnlyItsOwnFinds)
{
    // Pass 2 finds the ramp's middle (345 among 330, 330 and 300s) hot and gives it the background;
    // pass 3 finds nothing.
    EngineOptions options;
    options.numberOfPasses = 3;
    const RunResult result = runPasses(hotPixelWithRaisedNeighbors(), options);
    EXPECT_EQ(result.changes, "(6,4) 100,100,100 -> 105,105,105\n"
                              "(6,5) 130,130,130 -> 110,110,110\n"
                              "(5,6) 115,115,115 -> 100,100,100\n"
                              "(6,6) 250,250,250 -> 100,100,100\n"
                              "(7,6) 125,125,125 -> 100,100,100\n"
                              "(6,7) 120,120,120 -> 110,110,110\n"
                              "(6,8) 100,100,100 -> 105,105,105\n");
    EXPECT_EQ(countsOf(result.statistics.pass(1)), (Counts{4, 0, 1, 5, 6}));
    EXPECT_EQ(countsOf(result.statistics.pass(2)), (Counts{1, 0, 0, 1, 0}));
    EXPECT_EQ(countsOf(result.statistics.pass(3)), (Counts{0, 0, 0, 0, 0}));
    EXPECT_EQ(countsOf(result.statistics.pass(4)), (Counts{0, 0, 0, 0, 0}));
    EXPECT_EQ(result.currentPass, 3);
}

TEST_F(AutomaticPasses, BorderDetectionAsSecondaryRejectsAndCapsScores)
{
    // Border Detection (radius 2) confirms the centre (150, so the primary's 135 stays), caps North
    // at 29 and East at 25, and rejects South and West, whose rings hold North and East. The halo
    // ramp of the centre then goes North and East, since the unrepaired South and West are brighter.
    EngineOptions options;
    options.detectionAlgorithm1 = 1;
    options.detectionAlgorithm2 = 0;
    options.detectionCount = 2;
    const RunResult result = runPasses(hotPixelWithRaisedNeighbors(), options);
    EXPECT_EQ(result.changes, "(6,4) 100,100,100 -> 105,105,105\n"
                              "(6,5) 130,130,130 -> 110,110,110\n"
                              "(6,6) 250,250,250 -> 115,115,115\n"
                              "(7,6) 125,125,125 -> 110,110,110\n"
                              "(8,6) 100,100,100 -> 105,105,105\n");
    EXPECT_EQ(countsOf(result.statistics.pass(1)), (Counts{2, 2, 1, 3, 6}));
}

TEST_F(AutomaticPasses, IndividualChannelsAsSecondaryJudgeEachSample)
{
    // Background (80, 80, 80). P (6, 6) stands out by intensity only: its neighbours have the
    // background's intensity but their red and blue samples match P's, so the secondary scores 0.
    // A is confirmed (16); C (89, 90, 92) only through its blue sample (12 / 3 = 4); B is very hot
    // by intensity (65) but only hot by channels (175 / 3 = 58). The halo sweep ramps B's flat
    // surroundings without changing them.
    ImageRows image = makeImage(16, 16, 80, 80, 80);
    setSamples(image, 6, 6, {120, 70, 120});
    const Position reddish[] = {{5, 5}, {5, 6}, {5, 7}, {6, 5}};
    const Position bluish[] = {{6, 7}, {7, 5}, {7, 6}, {7, 7}};
    for (const auto& [x, y] : reddish)
        setSamples(image, x, y, {120, 60, 60});
    for (const auto& [x, y] : bluish)
        setSamples(image, x, y, {60, 60, 120});
    setSamples(image, 11, 11, {130, 80, 80});
    setSamples(image, 11, 4, {89, 90, 92});
    setSamples(image, 5, 11, {255, 90, 90});

    EngineOptions options;
    options.detectionAlgorithm1 = 1;
    options.detectionAlgorithm2 = 2;
    options.detectionCount = 2;
    const RunResult result = runPasses(image, options);
    EXPECT_EQ(result.changes, "(11,4) 89,90,92 -> 80,80,80\n"
                              "(5,11) 255,90,90 -> 80,80,80\n"
                              "(11,11) 130,80,80 -> 80,80,80\n");
    EXPECT_EQ(countsOf(result.statistics.pass(1)), (Counts{3, 1, 0, 3, 4}));
}

TEST_F(AutomaticPasses, UsesTheGivenRadiiThresholdsAndAlgorithms)
{
    // Background red rises by 1 per column, so Border Detection (radius 1, threshold 5) rejects every
    // background pixel at its first ring pixel. The hot pixels at (7, 7) and (3, 10) score 98 and 99,
    // very hot above 20, and get the Border Average at radius 2: the background's own value. (2, 6)
    // lies inside the margin of 3 and stays. Only (7, 7) lies inside the halo margin of 5; its ramp
    // of radius 4 goes North (flat) and not West (falling away), writing 3 unchanged pixels.
    ImageRows image(15, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            setSamples(image, x, y, {100 + x, 100, 100});
    const Position hotPixels[] = {{7, 7}, {3, 10}, {2, 6}};
    for (const auto& [x, y] : hotPixels)
        setSamples(image, x, y, {200, 200, 200});

    EngineOptions options;
    options.detectionAlgorithm1 = 0;
    options.detectionRadius = 1;
    options.hotThreshold = 5;
    options.veryHotThreshold = 20;
    options.haloThreshold = 15;
    options.interpolationAlgorithm = 2;
    options.fixRadius = 2;
    options.haloFixRadius = 3;
    const RunResult result = runPasses(image, options);
    EXPECT_EQ(result.changes, "(7,7) 200,200,200 -> 107,100,100\n"
                              "(3,10) 200,200,200 -> 103,100,100\n");
    EXPECT_EQ(countsOf(result.statistics.pass(1)), (Counts{0, 0, 2, 2, 3}));
}

TEST_F(AutomaticPasses, LeavesPixelsWithinTheMarginAlone)
{
    // With the defaults both sweeps cover columns and rows 4 to size - 5.
    ImageRows small = makeImage(8, 8, 100, 100, 100);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 3 == 0)
                setSamples(small, x, y, {250, 250, 250});
    const RunResult untouched = runPasses(small, EngineOptions{});
    EXPECT_EQ(untouched.changes, "");
    EXPECT_EQ(countsOf(untouched.statistics.pass(1)), (Counts{0, 0, 0, 0, 0}));

    ImageRows nine = makeImage(9, 9, 100, 100, 100);
    for (int n : {3, 4, 5})
        setSamples(nine, n, n, {250, 250, 250});
    const RunResult onlyCentre = runPasses(nine, EngineOptions{});
    EXPECT_EQ(onlyCentre.changes, "(4,4) 250,250,250 -> 100,100,100\n");
    EXPECT_EQ(countsOf(onlyCentre.statistics.pass(1)), (Counts{0, 0, 1, 1, 4}));
}

TEST_F(AutomaticPasses, PrintsStepsAndProgressByVerbosity)
{
    // 250 x 10: progress at columns 100 and 200, with the row loop stopping at max(m, 10 - m).
    const ImageRows image = makeImage(250, 10, 100, 100, 100);
    struct Case {
        const char* name;
        int verbosity;
        int passes;
        int correctionMode;
        int haloFixRadius;
        const char* expected;
    };
    const Case cases[] = {
        {"steps and progress", 6, 1, 0, 2,
         "\nProcessing hot pixels...Pass #1\n24 percent complete\n48 percent complete"
         "\nRemoving halos...Pass #1\n24 percent complete\n48 percent complete"},
        {"steps only, two passes", 2, 2, 0, 2,
         "\nProcessing hot pixels...Pass #1\nRemoving halos...Pass #1"
         "\nProcessing hot pixels...Pass #2\nRemoving halos...Pass #2"},
        {"no halo sweep in correction mode 1", 2, 2, 1, 2,
         "\nProcessing hot pixels...Pass #1\nProcessing hot pixels...Pass #2"},
        {"progress only, halo margin 7", 4, 1, 0, 5,
         "\n24 percent complete\n48 percent complete\n28 percent complete\n56 percent complete"},
        {"reports only: nothing", 1, 1, 0, 2, ""},
    };
    for (const Case& c : cases) {
        EngineOptions options;
        options.numberOfPasses = c.passes;
        options.correctionMode = c.correctionMode;
        options.haloFixRadius = c.haloFixRadius;
        setMessageVerbosity(c.verbosity);
        testing::internal::CaptureStdout();
        runPasses(image, options);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.name;
    }
}

TEST(ProgressPercent, Computes100TimesColumnTimesRowsOverPixelCountWithoutOverflow)
{
    EXPECT_EQ(progressPercent(500, 796, 1000 * 800), 49);
    // A 6000 x 4000 photograph: 100 x 5900 x 3996 does not fit 32 bits.
    EXPECT_EQ(progressPercent(5900, 3996, std::int64_t{6000} * 4000), 98);
}

}  // namespace

// A sweep started while the rows are still arriving (as the decoder delivers them) finds and writes
// exactly what a sweep of the whole image does, over several passes and any number of threads; a
// repair abandoned half way through the reading stops without waiting for the rest.
TEST_F(AutomaticPasses, StartedWhileReadingGivesTheSameRepairAndCanBeAbandoned)
{
    ImageRows original = makeImage(90, 400, 80, 90, 100);
    for (int y = 6; y < 394; y += 7)
        for (int x = 6; x < 84; x += 11)
            setSamples(original, x + y % 3, y, {250, 250, 250});
    EngineOptions options;
    options.numberOfPasses = 2;
    for (int threads : {1, 2, 3}) {
        setSweepThreadCount(threads);
        const RunResult whole = runPasses(original, options);
        ASSERT_NE(whole.changes, "");

        ImageRows input(original.width(), original.height());
        ImageRows work(original.width(), original.height());
        RunState state = makeRunState(original, options);
        PassStatistics statistics;
        PixelUndoLog notKept;
        RowArrival arrival;
        AutomaticRepair repair(options, state, statistics, input, work, notKept);
        repair.startWhileReading(arrival);
        for (int y = 0; y < original.height(); ++y) {
            std::copy_n(original.row(y), original.rowSize(), input.row(y));
            arrival.arrived(y + 1);
        }
        arrival.stop();
        repair.run();
        EXPECT_EQ(describeDifferences(original, work), whole.changes) << threads << " threads";
        for (int pass = 1; pass <= 2; ++pass)
            EXPECT_EQ(countsOf(statistics.pass(pass)), countsOf(whole.statistics.pass(pass))) << threads << " threads";

        RowArrival halfway;
        {
            AutomaticRepair abandoned(options, state, statistics, input, work, notKept);
            abandoned.startWhileReading(halfway);
            halfway.arrived(original.height() / 2);
        }
    }
    setSweepThreadCount(0);
}
