/*
 * Checks the hot-pixel detection routines with gtest on small synthetic images built by the repair
 * test helpers. fourthLargestIndex and the two intensity measures come first; then each detection
 * is called directly at a chosen centre, and its integer score is compared with hand-derived
 * numbers. Run states come from makeRunState, with EngineOptions selecting the detection algorithm
 * and radius. The scoreHotPixel tests instead plug plain functions into primaryDetection and
 * secondaryDetection to control each score. Table-driven cases stream their name into every
 * expectation, so a failure names its case.
 */
#include "repair/detection.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "repair_test_images.h"

using repairtest::makeRunState;
using repairtest::setIntensity;
using repairtest::setSamples;
using testsupport::makeImage;

namespace {

// One table row: eight inputs, the index fourthLargestIndex must return, and the value then left
// at that index.
struct FourthLargestCase {
    const char* name;
    std::array<int, 8> values;
    int expectedIndex;
    int expectedValue;
};

TEST(FourthLargestIndex, FindsTheFourthLargestWithTheLastOfEqualMaximaWinning)
{
    // Equal maxima are taken from the last index first, so in {9,9,9,9,0,0,0,0} indices 3, 2 and 1
    // are cleared and index 0 still holds 9. With fewer than four positive values, the cleared
    // zeros tie with the rest and index 7 wins.
    const FourthLargestCase cases[] = {
        {"ascending", {1, 2, 3, 4, 5, 6, 7, 8}, 4, 5},
        {"descending", {8, 7, 6, 5, 4, 3, 2, 1}, 3, 5},
        {"all equal: 7, 6 and 5 are cleared", {5, 5, 5, 5, 5, 5, 5, 5}, 4, 5},
        {"ties among the three largest", {9, 9, 9, 9, 0, 0, 0, 0}, 0, 9},
        {"only zeros left: the last index", {0, 0, 0, 0, 0, 9, 9, 9}, 7, 0},
        {"one positive value: the last index", {0, 0, 0, 0, 0, 0, 9, 0}, 7, 0},
    };
    for (const FourthLargestCase& c : cases) {
        // Copied because fourthLargestIndex writes zeros into the array it is given, and the
        // second check reads the entry after that write.
        std::array<int, 8> values = c.values;
        const int index = fourthLargestIndex(values.data());
        EXPECT_EQ(index, c.expectedIndex) << c.name;
        EXPECT_EQ(values[static_cast<std::size_t>(index)], c.expectedValue) << c.name;
    }
}

TEST(FourthLargestIndex, ClearsTheThreeLargestEntries)
{
    // Only the three largest, 80, 90 and 70, become 0; the fourth-largest, 7, and the smaller
    // entries keep their values.
    int values[8] = {3, 80, 7, 90, 1, 70, 2, 4};
    fourthLargestIndex(values);
    const int expected[8] = {3, 0, 7, 0, 1, 0, 2, 4};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(values[n], expected[n]) << "index " << n;
}

TEST(PixelIntensity, SumsRgbSamplesAndTriplesLuminance)
{
    // Samples 200, 40 and 7: the RGB intensity is their sum, 247, while the YCbCr intensity is
    // three times sample 0, 600.
    ImageRows image = makeImage(1, 1, 200, 40, 7);
    EXPECT_EQ(pixelIntensityRgb(image, 0, 0), 247);
    EXPECT_EQ(pixelIntensityYCbCr(image, 0, 0), 600);
}

EngineOptions optionsWith(int detectionAlgorithm, int detectionRadius = 2)
{
    // Only the primary detection algorithm and its radius are set; every other field keeps its
    // EngineOptions default.
    EngineOptions options;
    options.detectionAlgorithm1 = detectionAlgorithm;
    options.detectionRadius = detectionRadius;
    return options;
}

TEST(Detection, APixelEqualToItsSurroundingsIsNotDetected)
{
    // For each of algorithms 0, 1 and 2, the primary detection chosen by makeRunState must score a
    // pixel in a uniform image 0 at low, middle and maximal thresholds.
    ImageRows image = makeImage(9, 9, 90, 120, 30);
    for (int algorithm : {0, 1, 2}) {
        const RunState state = makeRunState(image, optionsWith(algorithm));
        for (int threshold : {1, 10, 255})
            EXPECT_EQ(state.primaryDetection(state, image, threshold, 4, 4), 0)
                << "algorithm " << algorithm << ", threshold " << threshold;
    }
}

// A 9 x 9 image of intensity `ring` with the centre (4, 4) at intensity `centre`.
ImageRows centreAmongRing(int centre, int ring)
{
    // The black fill only sizes the image; setIntensity overwrites every pixel below.
    ImageRows image = makeImage(9, 9, 0, 0, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            setIntensity(image, x, y, ring);
    setIntensity(image, 4, 4, centre);
    return image;
}

TEST(BorderDetection, ScoresTheCentreAgainstTheRingMean)
{
    struct Case {
        const char* name;
        int centre;
        int ring;
        int threshold;
        int radius;
        std::vector<std::pair<std::pair<int, int>, int>> changedRingPixels;
        int expected;
    };
    // The score is centre/3 minus the ring sum over 3 × ring size. Radius 2 has 16 ring pixels,
    // hence the divisor 48, and 300 against a uniform 240 gives 100 - 80 = 20. Any ring pixel
    // brighter than centre - 3t (270 here) forces 0, while 270 itself is averaged in. The 300s
    // inside the radius-2 ring are skipped, leaving 100 - 30 = 70.
    const Case cases[] = {
        {"uniform ring", 300, 240, 10, 2, {}, 20},
        {"one ring pixel above c - 3t rejects", 300, 240, 10, 2, {{{6, 5}, 271}}, 0},
        {"a ring pixel at c - 3t does not reject", 300, 240, 10, 2, {{{6, 5}, 270}}, 100 - (15 * 240 + 270) / 48},
        {"a black ring never rejects", 6, 0, 10, 2, {}, 2},
        {"only the ring at the detection radius counts",
         300,
         90,
         10,
         2,
         {{{3, 3}, 300},
          {{3, 4}, 300},
          {{3, 5}, 300},
          {{4, 3}, 300},
          {{4, 5}, 300},
          {{5, 3}, 300},
          {{5, 4}, 300},
          {{5, 5}, 300}},
         70},
        {"radius 1 sees the adjacent ring", 300, 90, 10, 1, {{{5, 5}, 300}}, 0},
        {"a negative threshold can score below 0", 300, 303, -1, 2, {}, -1},
    };
    for (const Case& c : cases) {
        ImageRows image = centreAmongRing(c.centre, c.ring);
        // Changes go on after the uniform fill, so a case can alter single pixels, including ones
        // inside the ring.
        for (const auto& [position, value] : c.changedRingPixels)
            setIntensity(image, position.first, position.second, value);
        const RunState state = makeRunState(image, optionsWith(0, c.radius));
        EXPECT_EQ(borderDetection(state, image, c.threshold, 4, 4), c.expected) << c.name;
    }
}

// A 5 x 5 image of intensity 300 whose eight neighbours of (2, 2), in neighbour order, are `neighbors`.
ImageRows centreAmongNeighbors(int centre, const std::array<int, 8>& neighbors)
{
    // Offsets are {dx, dy} in neighbour order, so entry n of `neighbors` lands at (2 + dx, 2 +
    // dy).
    static const int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    ImageRows image = makeImage(5, 5, 100, 100, 100);
    setIntensity(image, 2, 2, centre);
    for (int n = 0; n < 8; ++n)
        setIntensity(image, 2 + offsets[n][0], 2 + offsets[n][1], neighbors[static_cast<std::size_t>(n)]);
    return image;
}

TEST(NeighborDetection, IgnoresTheThreeBrightestNeighbors)
{
    struct Case {
        const char* name;
        int centre;
        std::array<int, 8> neighbors;
        int threshold;
        int expected;
    };
    // The score is the gap between the centre and the fourth-brightest neighbour over 3,
    // truncated, and only when that gap exceeds 3t. So 300 against 90 gives 70, 331 against 300
    // gives 10, and 302 passes t = 0 but truncates to 0.
    const Case cases[] = {
        {"three bright neighbours ignored", 300, {90, 90, 90, 90, 90, 255, 255, 255}, 10, 70},
        {"four bright neighbours", 300, {280, 90, 280, 90, 280, 90, 280, 90}, 10, 0},
        {"exactly 3t above is not detected", 330, {300, 300, 300, 300, 300, 300, 300, 300}, 10, 0},
        {"one above 3t, score truncated", 331, {300, 300, 300, 300, 300, 300, 300, 300}, 10, 10},
        {"threshold 0, two steps brighter truncates to 0", 302, {300, 300, 300, 300, 300, 300, 300, 300}, 0, 0},
        {"threshold 0, three steps brighter", 303, {300, 300, 300, 300, 300, 300, 300, 300}, 0, 1},
    };
    for (const Case& c : cases) {
        ImageRows image = centreAmongNeighbors(c.centre, c.neighbors);
        const RunState state = makeRunState(image, optionsWith(1));
        EXPECT_EQ(neighborDetection(state, image, c.threshold, 2, 2), c.expected) << c.name;
    }
}

TEST(NeighborDetectionIndividualChannels, ComparesEachSampleWithTheThresholdItself)
{
    struct Case {
        const char* name;
        repairtest::Samples centre;
        repairtest::Samples neighbors;
        int expected;
    };
    // Each sample is compared on its own with the neighbours' sample against t, not 3t. The
    // excesses that pass are added and divided by 3: 160 / 3 = 53, and (160 + 60) / 3 = 73.
    const Case cases[] = {
        {"one raised channel", {200, 40, 40}, {40, 40, 40}, 53},
        {"raised channel within t of the neighbours", {200, 40, 40}, {195, 40, 40}, 0},
        {"two raised channels add up", {200, 100, 40}, {40, 40, 40}, 73},
        {"t, not 3t: 11 above counts", {51, 40, 40}, {40, 40, 40}, 3},
        {"exactly t above does not count", {50, 40, 40}, {40, 40, 40}, 0},
    };
    for (const Case& c : cases) {
        ImageRows image = makeImage(5, 5, 0, 0, 0);
        // Only the 3 × 3 block around (2, 2) gets the neighbour samples; the outer border stays
        // black.
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 3; ++x)
                setSamples(image, x, y, c.neighbors);
        setSamples(image, 2, 2, c.centre);
        const RunState state = makeRunState(image, optionsWith(2));
        EXPECT_EQ(neighborDetectionIndividualChannels(state, image, 10, 2, 2), c.expected) << c.name;
    }
}

TEST(NeighborDetection, FindsSmallClustersButOnlyTheCornersOfA3x3Block)
{
    struct Case {
        const char* name;
        std::set<std::pair<int, int>> hotPixels;
        std::set<std::pair<int, int>> expectedDetected;
    };
    // Hot pixels have intensity 600 on a background of 150. A hot pixel is found while at most
    // three of its neighbours are hot, since the three brightest are ignored. In a 3 × 3 block
    // only the corners qualify: edge pixels have five hot neighbours and the centre has eight.
    const Case cases[] = {
        {"2 x 2 block", {{5, 5}, {6, 5}, {5, 6}, {6, 6}}, {{5, 5}, {6, 5}, {5, 6}, {6, 6}}},
        {"3 x 1 line", {{4, 5}, {5, 5}, {6, 5}}, {{4, 5}, {5, 5}, {6, 5}}},
        {"3 x 3 block",
         {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}},
         {{4, 4}, {6, 4}, {4, 6}, {6, 6}}},
    };
    for (const Case& c : cases) {
        ImageRows image = makeImage(11, 11, 50, 50, 50);
        for (const auto& [x, y] : c.hotPixels)
            testsupport::setPixel(image, x, y, 200, 200, 200);
        const RunState state = makeRunState(image, optionsWith(1));
        std::set<std::pair<int, int>> detected;
        // Scanning stops one pixel short of each border, so every tested pixel has all eight
        // neighbours inside the image.
        for (int y = 1; y < 10; ++y)
            for (int x = 1; x < 10; ++x)
                if (neighborDetection(state, image, 10, x, y) > 0)
                    detected.insert({x, y});
        EXPECT_EQ(detected, c.expectedDetected) << c.name;
    }
}

// Stand-in detections that read their score from the pixel: the primary from sample 0, the
// secondary from sample 1 minus 10 (so that it can be negative).
int primaryFromSample0(const RunState&, const ImageRows& image, int, int x, int y)
{
    return image.pixel(x, y)[0];
}

int secondaryFromSample1(const RunState&, const ImageRows& image, int, int x, int y)
{
    return image.pixel(x, y)[1] - 10;
}

// Counts calls so a test can show the secondary was never reached; being global, it is reset
// before each use.
int countingSecondaryCalls = 0;
int countingSecondary(const RunState&, const ImageRows&, int, int, int)
{
    ++countingSecondaryCalls;
    return 99;
}

TEST(ScoreHotPixel, TheSmallerScoreDecidesAndAZeroSecondaryRejects)
{
    struct Case {
        const char* name;
        int primary;
        int secondary;
        int expectedScore;
        bool expectedRejected;
    };
    // The result is the smaller of the two scores. A secondary of exactly 0 marks the pixel
    // rejected, while a negative one only lowers the score.
    const Case cases[] = {
        {"secondary lower: its score", 40, 25, 25, false},
        {"secondary higher: the primary score", 40, 90, 40, false},
        {"secondary 0: rejected", 40, 0, 0, true},
        {"secondary negative: not repaired, not counted as rejected", 40, -3, -3, false},
    };
    for (const Case& c : cases) {
        ImageRows image = makeImage(1, 1, 0, 0, 0);
        // Sample 1 holds secondary + 10 so that secondaryFromSample1 returns the case's value
        // exactly; -3 is stored as 7.
        setSamples(image, 0, 0, {c.primary, c.secondary + 10, 0});
        RunState state;
        state.primaryDetection = primaryFromSample0;
        state.secondaryDetection = secondaryFromSample1;
        const HotPixelScore score = scoreHotPixel(state, image, 10, 0, 0);
        EXPECT_EQ(score.score, c.expectedScore) << c.name;
        EXPECT_EQ(score.rejectedBySecondary, c.expectedRejected) << c.name;
    }
}

TEST(ScoreHotPixel, ConsultsTheSecondaryOnlyForPixelsThePrimaryDetects)
{
    ImageRows image = makeImage(1, 1, 0, 0, 0);
    RunState state;
    state.primaryDetection = primaryFromSample0;
    state.secondaryDetection = countingSecondary;
    // The black pixel's sample 0 makes the primary score 0, so scoreHotPixel must return 0 without
    // calling the secondary.
    countingSecondaryCalls = 0;
    const HotPixelScore score = scoreHotPixel(state, image, 10, 0, 0);
    EXPECT_EQ(score.score, 0);
    EXPECT_FALSE(score.rejectedBySecondary);
    EXPECT_EQ(countingSecondaryCalls, 0);

    // With no secondary detection set, the primary score of 40 is returned as it is.
    state.secondaryDetection = nullptr;
    setSamples(image, 0, 0, {40, 0, 0});
    EXPECT_EQ(scoreHotPixel(state, image, 10, 0, 0).score, 40);
}

TEST(ScoreHotPixel, CombinesRealDetectionsWithTheSameThreshold)
{
    // Neighbor Detection ignores the three bright neighbours and scores (300 - 90) / 3 = 70;
    // Border Detection with radius 1 sees them and is rejected once 255 > 300 - 3t, that is t >= 16.
    ImageRows image = centreAmongNeighbors(300, {90, 90, 90, 90, 90, 255, 255, 255});
    // Algorithm 1 at radius 1 gives the primary; detectionAlgorithm2 0 with detectionCount 2 adds
    // the radius-1 Border Detection as the secondary.
    EngineOptions options = optionsWith(1, 1);
    options.detectionAlgorithm2 = 0;
    options.detectionCount = 2;
    const RunState state = makeRunState(image, options);

    const HotPixelScore capped = scoreHotPixel(state, image, 10, 2, 2);
    // Border Detection gives 100 - 1215 / 24 = 100 - 50 = 50, below the neighbour score of 70, so
    // 50 is returned.
    EXPECT_EQ(capped.score, 100 - (5 * 90 + 3 * 255) / 24);
    EXPECT_FALSE(capped.rejectedBySecondary);

    // At t = 16, 300 - 48 = 252 lies below the 255 neighbours, so the secondary returns 0 and
    // rejects the pixel.
    const HotPixelScore rejected = scoreHotPixel(state, image, 16, 2, 2);
    EXPECT_EQ(rejected.score, 0);
    EXPECT_TRUE(rejected.rejectedBySecondary);
}

}  // namespace
