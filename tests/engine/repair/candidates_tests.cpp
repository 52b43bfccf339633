#include "repair/candidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "repair/detection.h"
#include "repair/isolated_detection.h"
#include "repair/neighborhood.h"
#include "repair_test_images.h"

using repairtest::makeRunState;
using repairtest::makeTestPhotograph;
using repairtest::setSamples;

namespace {

TEST(FourthLargestValue, EqualsTheValueAtFourthLargestIndexForEveryCombinationOfSmallValues)
{
    // Every array of eight values from -1 to 4: ties, zeros and negatives in every position.
    int checked = 0;
    for (int code = 0; code < 6 * 6 * 6 * 6 * 6 * 6 * 6 * 6; ++code) {
        int values[8];
        int rest = code;
        for (int& value : values) {
            value = rest % 6 - 1;
            rest /= 6;
        }
        int scratch[8];
        std::copy(values, values + 8, scratch);
        const int expected = scratch[fourthLargestIndex(scratch)];
        ASSERT_EQ(fourthLargestValue(values), expected) << "code " << code;
        ++checked;
    }
    EXPECT_EQ(checked, 1679616);
}

// Every array of eight of four levels, the 16-bit extremes among them: ties in every position.
TEST(RanksOfEight, AreTheSmallestTheLargestAndTheFourthLargestForEveryCombinationOfFourLevels)
{
    constexpr std::int16_t kLevels[4] = {std::numeric_limits<std::int16_t>::min(), -1, 0,
                                         std::numeric_limits<std::int16_t>::max()};
    for (int code = 0; code < 4 * 4 * 4 * 4 * 4 * 4 * 4 * 4; ++code) {
        std::int16_t values[8];
        for (int n = 0, rest = code; n < 8; ++n, rest /= 4)
            values[n] = kLevels[rest % 4];
        std::array<std::int16_t, 8> sorted;
        std::copy(values, values + 8, sorted.begin());
        std::sort(sorted.begin(), sorted.end());
        const RanksOfEight<std::int16_t> ranks(values);
        ASSERT_EQ(ranks.smallest, sorted[0]) << "code " << code;
        ASSERT_EQ(ranks.largest, sorted[7]) << "code " << code;
        ASSERT_EQ(ranks.fourthLargest, sorted[4]) << "code " << code;
    }
}

struct ScreenCase {
    const char* name;
    int detection;  // 0 Border, 1 Neighbor
    int radius;
    SampleSpace space;
};

// For every pixel that the screens cover: a pixel the detection scores above 0 is marked, with
// either threshold slot; Neighbor Detection's screen marks nothing else; and the score from the
// window's intensities equals the detection function's.
TEST(CandidateScreens, MarkEveryPixelTheDetectionFindsAndScoreItAsTheDetectionDoes)
{
    const ScreenCase cases[] = {
        {"Neighbor, RGB", 1, 2, SampleSpace::Rgb}, {"Neighbor, YCbCr", 1, 2, SampleSpace::YCbCr},
        {"Border 1, RGB", 0, 1, SampleSpace::Rgb}, {"Border 2, YCbCr", 0, 2, SampleSpace::YCbCr},
        {"Border 3, RGB", 0, 3, SampleSpace::Rgb}, {"Border 5, YCbCr", 0, 5, SampleSpace::YCbCr},
    };
    const int thresholds[] = {-1, 0, 1, 5, 10, 25, 255};
    const ImageRows image = makeTestPhotograph(71, 53, 5);
    for (const ScreenCase& c : cases) {
        EngineOptions options;
        options.detectionAlgorithm1 = c.detection;
        options.detectionRadius = c.radius;
        const RunState state = makeRunState(image, options, c.space);
        const IntensityKind measure = state.intensityKind;
        const CandidateScreen screen = candidateScreenFor(state.primaryDetectionKind, measure);
        ASSERT_EQ(screen, c.detection == 0 ? CandidateScreen::Border : CandidateScreen::Neighbor) << c.name;
        const int reach = candidateScreenReach(screen, c.radius);
        const int margin = c.radius + 1;
        IntensityWindow window(image, measure, reach);
        int detected = 0;
        for (int y = margin; y < image.height() - margin; ++y) {
            window.centreOn(y);
            for (int t = 0; t + 1 < static_cast<int>(std::size(thresholds)); ++t) {
                const int first = thresholds[t];
                const int second = thresholds[t + 1];
                std::vector<std::uint8_t> flags(static_cast<std::size_t>(image.width()), 0);
                markCandidates(screen, window, y, c.radius, first, second, margin, image.width() - margin - 1,
                               flags.data());
                for (int x = margin; x < image.width() - margin; ++x) {
                    const std::uint8_t flag = flags[static_cast<std::size_t>(x)];
                    const std::pair<int, std::uint8_t> slots[] = {{first, kFirstCandidate}, {second, kSecondCandidate}};
                    for (const auto& [threshold, bit] : slots) {
                        const int score = state.primaryDetection(state, image, threshold, x, y);
                        const std::string where = std::string(c.name) + " at " + std::to_string(x) + "," +
                                                  std::to_string(y) + ", threshold " + std::to_string(threshold);
                        const Neighborhood neighborhood = neighborhoodFromWindow(window, x, y);
                        ASSERT_EQ(scoreFromWindow(screen, window, neighborhood, c.radius, threshold, x, y), score)
                            << where;
                        if (score > 0) {
                            ++detected;
                            ASSERT_TRUE(flag & bit) << where << ": detected but not marked";
                        } else if (screen == CandidateScreen::Neighbor) {
                            ASSERT_FALSE(flag & bit) << where << ": marked but not detected";
                        }
                    }
                }
            }
        }
        EXPECT_GT(detected, 100) << c.name << ": the image must hold detections for the test to mean something";
    }
}

// The Isolated screen marks every pixel the detection finds, and the detection of a pixel finds
// the same spot from the rows the screen left converted as from the image itself. The rows are
// long enough for the screen to pass over runs where nothing can rise (the black and white
// patches, the high thresholds) and to give that up where most runs may (the fine texture).
TEST(CandidateScreens, IsolatedScreenMarksEveryFoundSpotAndItsRowsGiveTheSameSpots)
{
    struct IsolatedCase {
        const char* name;
        int radius;
        SampleSpace space;
        ChromaCell cell;  // the chroma cells' screen marks too where they are larger than a pixel
    };
    const IsolatedCase cases[] = {
        {"radius 1, RGB", 1, SampleSpace::Rgb, {}},
        {"radius 2, YCbCr", 2, SampleSpace::YCbCr, {}},
        {"radius 2, YCbCr 4:2:0", 2, SampleSpace::YCbCr, {2, 2}},
        {"radius 4, RGB", 4, SampleSpace::Rgb, {}},
    };
    const int thresholds[] = {0, 4, 10, 40};
    const ImageRows image = makeTestPhotograph(211, 47, 9);
    for (const IsolatedCase& c : cases) {
        EngineOptions options;
        options.detectionAlgorithm1 = 3;
        options.detectionRadius = c.radius;
        RunState state = makeRunState(image, options, c.space);
        state.chromaCell = c.cell;
        const CandidateScreen screen = candidateScreenFor(state.primaryDetectionKind, state.intensityKind);
        ASSERT_EQ(screen, CandidateScreen::Isolated) << c.name;
        const int margin = isolatedDetectionReach(c.radius);
        IntensityWindow window(image, state.intensityKind, candidateScreenReach(screen, c.radius));
        int found = 0;
        for (int y = margin; y < image.height() - margin; ++y) {
            window.centreOn(y);
            for (int t = 0; t + 1 < static_cast<int>(std::size(thresholds)); ++t) {
                std::vector<std::uint8_t> flags(static_cast<std::size_t>(image.width()), 0);
                markCandidates(screen, window, y, c.radius, thresholds[t], thresholds[t + 1], margin,
                               image.width() - margin - 1, flags.data());
                markColourCellCandidates(image, state.intensityKind == IntensityKind::ThreeTimesY, c.cell, y, margin,
                                         image.width() - margin - 1, flags.data(), window.colourPlanes());
                ASSERT_TRUE(window.colourPlanes().holds(y - margin) && window.colourPlanes().holds(y + margin))
                    << c.name << ": the rows around row " << y << " are not kept";
                for (int x = margin; x < image.width() - margin; ++x) {
                    const std::pair<int, std::uint8_t> slots[] = {{thresholds[t], kFirstCandidate},
                                                                  {thresholds[t + 1], kSecondCandidate}};
                    for (const auto& [threshold, bit] : slots) {
                        const std::string where = std::string(c.name) + " at " + std::to_string(x) + "," +
                                                  std::to_string(y) + ", threshold " + std::to_string(threshold);
                        const IsolatedSpot converted = findIsolatedSpot(state, image, threshold, x, y);
                        const IsolatedSpot kept =
                            findIsolatedSpot(state, image, threshold, x, y, &window.colourPlanes());
                        ASSERT_EQ(kept.score, converted.score) << where;
                        if (converted.score == 0)
                            continue;
                        ++found;
                        ASSERT_TRUE(flags[static_cast<std::size_t>(x)] & bit) << where << ": found but not marked";
                        ASSERT_TRUE(kept.box == converted.box) << where;
                    }
                }
            }
        }
        EXPECT_GT(found, 20) << c.name << ": the image must hold spots for the test to mean something";
    }
}

// Across photographs (learning) the screen asks less of the neighbours and more two steps out;
// it still marks every pixel that the detection, judging the same way, finds, and the detection told
// that a pixel was marked scores it as it would any other. Spots ringed two
// steps out by pixels within the threshold of them (but risen less than nine tenths as far, so not
// their peers) rise above their surroundings' median, and across photographs both drop them.
TEST(CandidateScreens, IsolatedScreenAcrossPhotographsMarksEveryFoundSpot)
{
    ImageRows image = makeTestPhotograph(61, 47, 5);
    for (const auto& [x, y] : {std::pair{12, 12}, std::pair{40, 30}}) {
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i)
                setSamples(image, x + i, y + j, {60, 60, 60});
        setSamples(image, x, y, {90, 90, 90});
        for (const PixelOffset offset : kNeighborOffsets)
            setSamples(image, x + 2 * offset.dx, y + 2 * offset.dy, {84, 84, 84});
    }
    EngineOptions options;
    options.detectionAlgorithm1 = 3;
    options.detectionRadius = 2;
    const RunState state = makeRunState(image, options, SampleSpace::Rgb);
    const int margin = isolatedDetectionReach(options.detectionRadius);
    ColourRowPlanes planes;
    int found = 0;
    int marked = 0;
    for (const int threshold : {2, 4, 10}) {
        for (int y = margin; y < image.height() - margin; ++y) {
            std::vector<std::uint8_t> flags(static_cast<std::size_t>(image.width()), 0);
            markIsolatedCandidates(image, false, y, threshold, threshold, margin, image.width() - margin - 1,
                                   flags.data(), planes, margin, SpotJudging::AcrossPhotographs);
            for (int x = margin; x < image.width() - margin; ++x) {
                const bool isMarked = flags[static_cast<std::size_t>(x)] != 0;
                marked += isMarked;
                const int score =
                    findIsolatedSpot(state, image, threshold, x, y, &planes, SpotJudging::AcrossPhotographs).score;
                if (isMarked) {
                    ASSERT_EQ(findIsolatedSpot(state, image, threshold, x, y, &planes, SpotJudging::AcrossPhotographs,
                                               /*marked=*/true)
                                  .score,
                              score)
                        << "a marked pixel scores as any at " << x << "," << y << ", threshold " << threshold;
                }
                if (score == 0)
                    continue;
                ++found;
                ASSERT_TRUE(flags[static_cast<std::size_t>(x)] & kFirstCandidate)
                    << "found but not marked at " << x << "," << y << ", threshold " << threshold;
            }
        }
    }
    EXPECT_GT(found, 20) << "the image must hold spots for the test to mean something";
    EXPECT_GT(marked, found) << "the screen must leave the detection something to weigh";
    // A single photograph weighs the ringed spot against the median of its surroundings alone.
    EXPECT_GT(findIsolatedSpot(state, image, 10, 12, 12).score, 0);
    EXPECT_EQ(findIsolatedSpot(state, image, 10, 12, 12, nullptr, SpotJudging::AcrossPhotographs).score, 0);
}

// A pixel's lift, from its eight neighbours in each colour channel: the rise over the fourth-largest
// of them per their spread, in the channel where that is steepest. Luma takes no part: on the test
// photograph its averaged noise makes it the steepest at some pixels.
int liftFromNeighbours(const ImageRows& image, int x, int y)
{
    double steepest = -std::numeric_limits<double>::infinity();
    for (int channel = 0; channel < 3; ++channel) {
        std::array<int, 8> around{};
        for (std::size_t n = 0; n < around.size(); ++n)
            around[n] = image.pixel(x + kNeighborOffsets[n].dx, y + kNeighborOffsets[n].dy)[channel];
        std::sort(around.begin(), around.end());
        const int rise = image.pixel(x, y)[channel] - around[4];
        const int spread = std::max(around[4] - around[0], kLiftLeastSpread);
        steepest = std::max(steepest, static_cast<double>(rise) / spread);
    }
    return static_cast<int>(std::trunc(std::clamp(kLiftPerSpread * steepest, double{kLeastLift}, double{kMostLift})));
}

TEST(CandidateScreens, IsolatedScreenMeasuresEveryLiftInTheSteepestColourChannel)
{
    ImageRows image = makeTestPhotograph(61, 47, 7);
    // A blue pixel, which lifts luma a ninth as far, and a grey one, which lifts every channel.
    setSamples(image, 20, 20, {90, 80, 230});
    setSamples(image, 40, 25, {200, 200, 200});
    constexpr int margin = 4;
    ColourRowPlanes planes;
    int lifted = 0;
    for (int y = margin; y < image.height() - margin; ++y) {
        std::vector<std::uint8_t> flags(static_cast<std::size_t>(image.width()), 0);
        std::vector<std::int8_t> lifts(static_cast<std::size_t>(image.width()), 0);
        markIsolatedCandidates(image, false, y, 4, 4, margin, image.width() - margin - 1, flags.data(), planes, margin,
                               SpotJudging::AcrossPhotographs, lifts.data());
        for (int x = margin; x < image.width() - margin; ++x) {
            const int lift = lifts[static_cast<std::size_t>(x)];
            ASSERT_EQ(lift, liftFromNeighbours(image, x, y)) << "at " << x << "," << y;
            lifted += lift == kMostLift;
        }
    }
    EXPECT_GT(lifted, 2) << "the painted pixels and the photograph's own spots reach the largest lift";
}

TEST(CandidateScreens, AreUsedOnlyForTheEnginesOwnDetectionsAndMeasures)
{
    EXPECT_EQ(candidateScreenFor(DetectionKind::Neighbor, IntensityKind::RgbSum), CandidateScreen::Neighbor);
    EXPECT_EQ(candidateScreenFor(DetectionKind::Border, IntensityKind::ThreeTimesY), CandidateScreen::Border);
    EXPECT_EQ(candidateScreenFor(DetectionKind::NeighborIndividualChannels, IntensityKind::RgbSum),
              CandidateScreen::None);
    EXPECT_EQ(candidateScreenFor(DetectionKind::Other, IntensityKind::RgbSum), CandidateScreen::None);
    EXPECT_EQ(candidateScreenFor(DetectionKind::Neighbor, IntensityKind::Other), CandidateScreen::None);
}

}  // namespace
