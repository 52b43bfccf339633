// Learning a pixel map: the per-photograph outlier test, echoes, the vote rule and the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "maps/map_learning.h"
#include "maps_test_helpers.h"
#include "support/test_support.h"

namespace {

using mapstest::makeBlock;
using testsupport::makeImage;
using testsupport::setPixel;

TEST(HidesDefects, OnlyPixelsNearWhiteInEveryChannel)
{
    const std::uint8_t nearWhite[3] = {245, 250, 255};
    const std::uint8_t brightRed[3] = {255, 250, 120};
    const std::uint8_t belowTheMargin[3] = {244, 250, 250};
    EXPECT_TRUE(hidesDefects(nearWhite, 10));
    EXPECT_FALSE(hidesDefects(brightRed, 10));
    EXPECT_FALSE(hidesDefects(belowTheMargin, 10));
}

TEST(IsLearnedPosition, VotesFromAThirdOfThePhotographsOrLiftsBeyondChanceInTheOthers)
{
    struct Case {
        int standsOut, showing, liftElsewhere;
        bool learned;
    };
    // 1.2 spreads times the square root of the other photographs: 42.9 for 2 of 7. After a single
    // vote 2.3 times that, from three other photographs up: 76.5 for 1 of 4. Two votes of five or
    // six, a third of them, 0.8 times that: 26.6 for 2 of 5, 30.7 for 2 of 6.
    for (const Case& test :
         {Case{1, 1, 0, false},    Case{1, 3, 0, false},  Case{2, 2, 0, true},    Case{2, 4, 0, true},
          Case{2, 7, 0, false},    Case{3, 9, -50, true}, Case{3, 10, 0, false},  Case{0, 0, 0, false},
          Case{2, 7, 42, false},   Case{2, 7, 43, true},  Case{2, 7, -43, false}, Case{1, 2, 1000, false},
          Case{1, 3, 1000, false}, Case{1, 4, 76, false}, Case{1, 4, 77, true},   Case{1, 4, -77, false},
          Case{0, 8, 1000, false}, Case{2, 5, 26, false}, Case{2, 5, 27, true},   Case{2, 6, 0, false},
          Case{2, 6, 30, false},   Case{2, 6, 31, true},  Case{3, 6, 0, true}})
        EXPECT_EQ(isLearnedPosition(test.standsOut, test.showing, test.liftElsewhere), test.learned)
            << test.standsOut << " of " << test.showing << ", lift " << test.liftElsewhere;
}

TEST(DropEchoes, AWeakStandoutNearAStrongOneIsItsEcho)
{
    std::vector<Standout> standouts = {
        {40, 40, 30},   // within reach of the strong one, with less than half its excess
        {33, 33, 100},  // the strong one
        {34, 33, 90},   // its 2 x 2 partner, nearly as strong
        {40, 33, 50},   // exactly half the strong one's excess, seven columns away
        {41, 33, 49},   // eight columns away from the strong one: out of its reach
        {30, 45, 10},   // far from every stronger one
    };
    dropEchoes(standouts, 60, 50);
    std::vector<std::pair<int, int>> kept;
    for (const Standout& standout : standouts)
        kept.emplace_back(standout.x, standout.y);
    EXPECT_EQ(kept, (std::vector<std::pair<int, int>>{{33, 33}, {34, 33}, {41, 33}, {30, 45}}));
}

// In 4:2:0 a hot pixel's colour rings across its whole 16 x 16 coding unit, further than the reach.
TEST(DropEchoes, AFarWeakerStandoutInTheCodingUnitOfAStrongOneIsItsEcho)
{
    std::vector<Standout> standouts = {
        {17, 17, 100},  // the strong one, in the unit from (16, 16) to (31, 31)
        {30, 31, 25},   // a quarter of its excess, thirteen columns and fourteen rows away
        {31, 17, 26},   // in the unit too, with more than a quarter
        {32, 17, 14},   // the next unit's
        {2, 17, 10},    // the unit before
    };
    dropEchoes(standouts, 60, 50, CodingUnit{16, 16});
    std::vector<std::pair<int, int>> kept;
    for (const Standout& standout : standouts)
        kept.emplace_back(standout.x, standout.y);
    EXPECT_EQ(kept, (std::vector<std::pair<int, int>>{{17, 17}, {31, 17}, {32, 17}, {2, 17}}));
}

// Rows shorter than a whole window, just as long, one longer and much longer, of the most
// extreme lifts and of random ones: every pixel ends as its lift less the truncated mean of the
// others within reach.
TEST(CentreLifts, EachLiftLessTheMeanOfTheOthersWithinReachInRowsOfAnyLength)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyLift(kLeastLift, kMostLift);
    std::vector<std::int16_t> scratch;
    for (const int count : {1, 2, 32, 33, 34, 65, 300}) {
        for (const int pattern : {0, 1, 2}) {
            std::vector<std::int8_t> lifts(static_cast<std::size_t>(count));
            for (std::int8_t& lift : lifts)
                lift = static_cast<std::int8_t>(pattern == 0 ? kMostLift : pattern == 1 ? kLeastLift : anyLift(random));
            std::vector<std::int16_t> centred(static_cast<std::size_t>(count));
            centreLifts(lifts.data(), count, scratch, centred.data());
            for (int i = 0; i < count; ++i) {
                int others = 0;
                int sum = 0;
                for (int j = std::max(0, i - kLiftCentringReach); j <= std::min(count - 1, i + kLiftCentringReach); ++j)
                    if (j != i) {
                        ++others;
                        sum += lifts[static_cast<std::size_t>(j)];
                    }
                const int expected = lifts[static_cast<std::size_t>(i)] - (others > 0 ? sum / others : 0);
                ASSERT_EQ(centred[static_cast<std::size_t>(i)], expected)
                    << "pixel " << i << " of " << count << ", pattern " << pattern;
            }
        }
    }
}

// Three photographs of 40 x 30 that share a hot pixel at (10, 10) and a 2 x 2 block at (20, 15),
// each with a bright pixel of its own elsewhere; the third is white around (10, 10).
std::vector<ImageRows> makeSeries()
{
    std::vector<ImageRows> photos;
    const std::uint8_t backgrounds[3] = {50, 90, 130};
    const std::pair<int, int> ownSpots[3] = {{30, 5}, {5, 22}, {33, 24}};
    for (int k = 0; k < 3; ++k) {
        ImageRows photo = makeImage(40, 30, backgrounds[k], backgrounds[k], backgrounds[k]);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                setPixel(photo, x, y, static_cast<std::uint8_t>(backgrounds[k] + x / 4), backgrounds[k],
                         static_cast<std::uint8_t>(backgrounds[k] + y / 4));
        if (k == 2)
            for (int y = 6; y <= 14; ++y)
                for (int x = 6; x <= 14; ++x)
                    setPixel(photo, x, y, 255, 255, 255);
        setPixel(photo, 10, 10, 255, 255, 255);
        for (const auto& [x, y] : {std::pair{20, 15}, {21, 15}, {20, 16}, {21, 16}})
            setPixel(photo, x, y, 250, 40, 40);
        setPixel(photo, ownSpots[k].first, ownSpots[k].second, 250, 250, 250);
        photos.push_back(std::move(photo));
    }
    return photos;
}

TEST(LearnPositions, SharedDefectsBecomeBlocksAndMovingSpotsDoNot)
{
    PositionVotes votes(40, 30);
    for (const ImageRows& photo : makeSeries())
        votes.addPhotograph(photo, 10);

    EXPECT_EQ(votes.standsOut(10, 10), 2);
    EXPECT_EQ(votes.showing(10, 10), 2) << "hidden in the white photograph";
    EXPECT_EQ(votes.standsOut(21, 16), 3);
    EXPECT_EQ(votes.standsOut(30, 5), 1);
    EXPECT_EQ(votes.standsOut(25, 25), 0);

    PixelMapTable table;
    EXPECT_EQ(groupLearnedPositions(votes, table), 5);
    // Grown by a pixel on every side; the fix radius reaches from every learned pixel past the block.
    EXPECT_EQ(table.entries,
              (std::vector<PixelMapEntry>{makeBlock(9, 9, 11, 11, 2, 2), makeBlock(19, 14, 22, 17, 3, 3)}));
}

// Four scenes of 48 x 40 in 4:2:0 JPEG with gentle gradients of their own, sharing a red and a
// green one-channel defect, which chroma subsampling smears over the pixels around them.
TEST(LearnPositions, OneChannelDefectsSmearedByChromaSubsamplingAreLearned)
{
    testsupport::TemporaryFolder folder;
    PositionVotes votes(48, 40);
    for (int k = 0; k < 4; ++k) {
        ImageRows scene = makeImage(48, 40, 0, 0, 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                setPixel(scene, x, y, static_cast<std::uint8_t>(70 + 15 * k + x / 3),
                         static_cast<std::uint8_t>(90 + y / 2), static_cast<std::uint8_t>(40 + 5 * k + (x + y) / 4));
        setPixel(scene, 17, 21, scene.pixel(17, 21)[0], 200, scene.pixel(17, 21)[2]);
        setPixel(scene, 30, 12, 200, scene.pixel(30, 12)[1], scene.pixel(30, 12)[2]);
        const auto path = folder / ("scene-" + std::to_string(k) + ".jpg");
        testsupport::writeTestJpeg(path, scene, {.quality = 92, .subsampledChroma = true});
        votes.addPhotograph(testsupport::decodeTestJpeg(path), learningRise(10));
    }

    // A block may take in a smeared pixel next to the defect, which then stands out on its own, and
    // grows by a pixel on every side.
    PixelMapTable table;
    groupLearnedPositions(votes, table);
    ASSERT_EQ(table.entries.size(), 2u);
    for (const auto& [x, y] : {std::pair{17, 21}, {30, 12}}) {
        const bool covered = std::any_of(table.entries.begin(), table.entries.end(), [&](const PixelMapEntry& block) {
            return block.x1 <= x && x <= block.x2 && block.y1 <= y && y <= block.y2 && x - block.x1 <= 2 &&
                   block.x2 - x <= 2 && y - block.y1 <= 2 && block.y2 - y <= 2;
        });
        EXPECT_TRUE(covered) << "the defect at " << x << ", " << y;
    }
}

// A photograph of 40 x 30 of grey noise, 80 +-6 levels.
ImageRows noisyGreyPhoto(std::mt19937& random)
{
    std::uniform_int_distribution<int> noise(74, 86);
    ImageRows photo = makeImage(40, 30, 80, 80, 80);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const auto grey = static_cast<std::uint8_t>(noise(random));
            setPixel(photo, x, y, grey, grey, grey);
        }
    return photo;
}

// Makes a grey pixel `levels` brighter than the fourth-largest of its eight neighbours.
void raiseAboveNeighbors(ImageRows& photo, int x, int y, int levels)
{
    std::vector<int> around;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            if (i != 0 || j != 0)
                around.push_back(photo.pixel(x + i, y + j)[0]);
    std::sort(around.begin(), around.end());
    const auto raised = static_cast<std::uint8_t>(around[4] + levels);
    setPixel(photo, x, y, raised, raised, raised);
}

// The votes over eight photographs of 40 x 30, judged with a least rise of 10 levels: the first
// `calm` ones flat, where (12, 12) and (28, 18) both stand out 40 levels, the others grey noise of
// +-6 levels (from `seed`), where they rise `faintRiseAt12` and `faintRiseAt28` levels above the
// fourth-largest of their neighbours (0: not raised).
PositionVotes votesOverCalmAndNoisyPhotographs(int calm, unsigned seed, int faintRiseAt12, int faintRiseAt28)
{
    PositionVotes votes(40, 30);
    std::mt19937 random(seed);
    for (int k = 0; k < 8; ++k) {
        ImageRows photo = k < calm ? makeImage(40, 30, 80, 80, 80) : noisyGreyPhoto(random);
        if (k < calm) {
            setPixel(photo, 12, 12, 120, 120, 120);
            setPixel(photo, 28, 18, 120, 120, 120);
        } else {
            if (faintRiseAt12 > 0)
                raiseAboveNeighbors(photo, 12, 12, faintRiseAt12);
            if (faintRiseAt28 > 0)
                raiseAboveNeighbors(photo, 28, 18, faintRiseAt28);
        }
        votes.addPhotograph(photo, 10);
    }
    return votes;
}

// Two calm photographs, where a defect at (12, 12) and a spot at (28, 18) both stand out, and six
// noisy ones. There the defect still rises 7 levels above the fourth-largest of its neighbours, too
// little to stand out, while the spot was the calm scenes' own and is gone.
TEST(LearnPositions, AFaintDefectRaisedInTheOtherPhotographsIsLearnedAndAChanceCoincidenceIsNot)
{
    const PositionVotes votes = votesOverCalmAndNoisyPhotographs(2, 5, 7, 0);

    for (const auto& [x, y] : {std::pair{12, 12}, {28, 18}}) {
        EXPECT_EQ(votes.standsOut(x, y), 2) << x << ", " << y;
        EXPECT_EQ(votes.showing(x, y), 8) << x << ", " << y;
    }
    EXPECT_TRUE(votes.isLearned(12, 12)) << "lift elsewhere " << votes.liftElsewhere(12, 12);
    EXPECT_FALSE(votes.isLearned(28, 18)) << "lift elsewhere " << votes.liftElsewhere(28, 18);
}

// One calm photograph, where defects at (12, 12) and (28, 18) both stand out, and seven noisy
// ones, where neither stands out: the first still rises 9 levels above the fourth-largest of its
// neighbours, the second 4, which is beyond chance for a position that stood out twice but not for
// one that stood out once.
TEST(LearnPositions, APositionStandingOutOnceIsLearnedOnlyFromAFarLargerLiftInTheOthers)
{
    const PositionVotes votes = votesOverCalmAndNoisyPhotographs(1, 7, 9, 4);

    for (const auto& [x, y] : {std::pair{12, 12}, {28, 18}}) {
        EXPECT_EQ(votes.standsOut(x, y), 1) << x << ", " << y;
        EXPECT_EQ(votes.showing(x, y), 8) << x << ", " << y;
    }
    EXPECT_TRUE(votes.isLearned(12, 12)) << "lift elsewhere " << votes.liftElsewhere(12, 12);
    EXPECT_FALSE(votes.isLearned(28, 18)) << "lift elsewhere " << votes.liftElsewhere(28, 18);
    EXPECT_TRUE(isLearnedPosition(2, 8, votes.liftElsewhere(28, 18)))
        << "lift elsewhere " << votes.liftElsewhere(28, 18);
}

// Eight photographs of grey noise (+-6 levels) where a defect at (20, 15) rises only 8 levels above
// the fourth-largest of its neighbours, too little to stand out in any: its steady rise keeps it,
// and nothing else of the noise is kept.
TEST(LearnPositions, ADefectThatNeverStandsOutIsLearnedFromItsSteadyRise)
{
    PositionVotes votes(40, 30);
    std::mt19937 random(11);
    for (int k = 0; k < 8; ++k) {
        ImageRows photo = noisyGreyPhoto(random);
        raiseAboveNeighbors(photo, 20, 15, 8);
        votes.addPhotograph(photo, 10);
    }

    EXPECT_EQ(votes.standsOut(20, 15), 0);
    EXPECT_GE(votes.steadyRise(20, 15), steadyRiseSumNeeded(8));
    EXPECT_TRUE(votes.risesSteadily(20, 15));
    PixelMapTable table;
    EXPECT_EQ(groupLearnedPositions(votes, table), 1);
    EXPECT_EQ(table.entries, (std::vector<PixelMapEntry>{makeBlock(19, 14, 21, 16, 2, 0)}));
}

// Beyond eight photographs the sum of chance grows as the square root of their number.
TEST(LearnPositions, TheSteadyRiseNeededGrowsBeyondEightPhotographsOnly)
{
    EXPECT_EQ(steadyRiseSumNeeded(2), kSteadyRiseSum);
    EXPECT_EQ(steadyRiseSumNeeded(8), kSteadyRiseSum);
    EXPECT_EQ(steadyRiseSumNeeded(32), 2 * kSteadyRiseSum);
}

// The photographs are counted in bands of rows, one per thread: every count and sum comes out the
// same on one thread and on several.
TEST(LearnPositions, VotesAreTheSameOnOneThreadAndOnSeveral)
{
    auto votesOnThreads = [](int threads) {
        setSweepThreadCount(threads);
        PositionVotes votes(40, 30);
        std::mt19937 random(4);
        for (int k = 0; k < 4; ++k) {
            ImageRows photo = noisyGreyPhoto(random);
            setPixel(photo, 12, 12, 200, 200, 200);
            raiseAboveNeighbors(photo, 25, 20, 8);
            votes.addPhotograph(photo, 10);
        }
        setSweepThreadCount(0);
        return votes;
    };
    const PositionVotes one = votesOnThreads(1);
    const PositionVotes several = votesOnThreads(3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            EXPECT_EQ(one.standsOut(x, y), several.standsOut(x, y)) << x << ", " << y;
            EXPECT_EQ(one.showing(x, y), several.showing(x, y)) << x << ", " << y;
            EXPECT_EQ(one.liftElsewhere(x, y), several.liftElsewhere(x, y)) << x << ", " << y;
            EXPECT_EQ(one.steadyRise(x, y), several.steadyRise(x, y)) << x << ", " << y;
        }
}

// Eight flat photographs of 40 x 30 with a hot pixel at (12, 12) in all of them. Its neighbour at
// (13, 12) is hot in two of them, the one at (11, 12) in one; a pixel at (28, 18), far from it, is
// hot in the same two as (13, 12). None of them is raised where it is not hot.
TEST(LearnPositions, APixelStandingOutTwiceBesideALearnedOneJoinsItsBlock)
{
    PositionVotes votes(40, 30);
    for (int k = 0; k < 8; ++k) {
        ImageRows photo = makeImage(40, 30, 80, 80, 80);
        setPixel(photo, 12, 12, 200, 200, 200);
        if (k < 2) {
            setPixel(photo, 13, 12, 200, 200, 200);
            setPixel(photo, 28, 18, 200, 200, 200);
        }
        if (k == 2)
            setPixel(photo, 11, 12, 200, 200, 200);
        votes.addPhotograph(photo, 10);
    }

    EXPECT_EQ(votes.standsOut(12, 12), 8);
    EXPECT_EQ(votes.standsOut(13, 12), 2);
    EXPECT_EQ(votes.standsOut(11, 12), 1);
    EXPECT_EQ(votes.standsOut(28, 18), 2);
    EXPECT_TRUE(votes.isLearned(13, 12));
    EXPECT_FALSE(votes.isLearned(11, 12)) << "one photograph is not enough, even beside a defect";
    EXPECT_FALSE(votes.isLearned(28, 18)) << "lift elsewhere " << votes.liftElsewhere(28, 18);

    PixelMapTable table;
    EXPECT_EQ(groupLearnedPositions(votes, table), 2);
    EXPECT_EQ(table.entries, (std::vector<PixelMapEntry>{makeBlock(11, 11, 14, 13, 3, 8)}));
}

TEST(LearnPositions, PixelsNearerThanTheDetectionReachToAnEdgeAreNeverJudged)
{
    // The detection reads 4 pixels around a pixel: the rings 2 and 3 out, and one beyond for the shape.
    PositionVotes votes(16, 14);
    ImageRows photo = makeImage(16, 14, 40, 40, 40);
    for (const auto& [x, y] : {std::pair{3, 7}, {12, 7}, {8, 3}, {8, 10}, {4, 4}})
        setPixel(photo, x, y, 200, 200, 200);
    votes.addPhotograph(photo, 10);
    votes.addPhotograph(photo, 10);

    PixelMapTable table;
    EXPECT_EQ(groupLearnedPositions(votes, table), 1);
    // Not grown: the grown block would come too near the edge for a repair to take it.
    EXPECT_EQ(table.entries, (std::vector<PixelMapEntry>{makeBlock(4, 4, 4, 4, 1, 2)}));
}

}  // namespace
