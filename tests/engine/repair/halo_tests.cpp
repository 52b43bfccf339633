#include "repair/halo.h"

#include <gtest/gtest.h>

#include "repair_test_images.h"

using repairtest::copyOf;
using repairtest::describeDifferences;
using repairtest::makeRunState;
using repairtest::Samples;
using repairtest::samplesAt;
using repairtest::setSamples;
using testsupport::makeImage;

namespace {

// Centre (5, 5) of intensity 600 with adjacent pixels N 180, S 270, W 210, E 240, so that North is
// the darkest direction and West the second; the pixels two away are N 303 and W 297, the rest 360.
ImageRows haloAroundCentre()
{
    ImageRows image = makeImage(11, 11, 120, 120, 120);
    setSamples(image, 5, 5, {200, 200, 200});
    setSamples(image, 5, 4, {60, 60, 60});
    setSamples(image, 5, 6, {90, 90, 90});
    setSamples(image, 4, 5, {70, 70, 70});
    setSamples(image, 6, 5, {80, 80, 80});
    setSamples(image, 5, 3, {101, 101, 101});
    setSamples(image, 3, 5, {99, 99, 99});
    return image;
}

TEST(RepairHalo, RampsTowardTheTwoDarkestDirectionsByMode)
{
    struct Case {
        const char* name;
        int mode;
        int expectedCount;
        const char* expectedChanges;
    };
    const Case cases[] = {
        {"mode 0 does nothing", 0, 0, ""},
        {"mode 1: the darkest direction", 1, 1, "(5,4) 60,60,60 -> 150,150,150\n"},
        {"mode 2: the two darkest directions", 2, 2, "(5,4) 60,60,60 -> 150,150,150\n(4,5) 70,70,70 -> 149,149,149\n"},
        {"any other mode counts as 2", 7, 2, "(5,4) 60,60,60 -> 150,150,150\n(4,5) 70,70,70 -> 149,149,149\n"},
    };
    for (const Case& c : cases) {
        const ImageRows before = haloAroundCentre();
        ImageRows image = haloAroundCentre();
        const RunState state = makeRunState(image);
        EXPECT_EQ(repairHalo(state, image, 5, 5, 2, c.mode), c.expectedCount) << c.name;
        EXPECT_EQ(describeDifferences(before, image), c.expectedChanges) << c.name;
    }
}

TEST(RepairHalo, RadiusOneWritesNothing)
{
    const ImageRows before = haloAroundCentre();
    ImageRows image = haloAroundCentre();
    EXPECT_EQ(repairHalo(makeRunState(image), image, 5, 5, 1, 2), 0);
    EXPECT_EQ(describeDifferences(before, image), "");
}

TEST(RepairHalo, LeavesACentreDarkerThanTheAdjacentPixelItWouldUse)
{
    // Centre 195: brighter than North (180) but darker than West (210), the second-darkest.
    ImageRows image = haloAroundCentre();
    setSamples(image, 5, 5, {65, 65, 65});
    const RunState state = makeRunState(image);
    EXPECT_EQ(repairHalo(state, image, 5, 5, 2, 2), 0);
    EXPECT_EQ(samplesAt(image, 5, 4), (Samples{60, 60, 60}));

    // In mode 1 only the darkest direction must be darker than the centre.
    EXPECT_EQ(repairHalo(state, image, 5, 5, 2, 1), 1);
    EXPECT_EQ(samplesAt(image, 5, 4), (Samples{83, 83, 83}));
}

TEST(RepairHalo, SkipsADirectionWhoseAdjacentPixelIsBrighterThanTheFarOne)
{
    ImageRows image = haloAroundCentre();
    setSamples(image, 5, 3, {50, 50, 50});  // far North 150 < near North 180
    const ImageRows before = copyOf(image);
    EXPECT_EQ(repairHalo(makeRunState(image), image, 5, 5, 2, 2), 1);
    EXPECT_EQ(describeDifferences(before, image), "(4,5) 70,70,70 -> 149,149,149\n");
}

TEST(RepairHalo, EqualAdjacentPixelsChooseNorthThenSouth)
{
    ImageRows image = makeImage(11, 11, 100, 100, 100);
    setSamples(image, 5, 5, {200, 200, 200});
    setSamples(image, 5, 3, {150, 160, 170});
    setSamples(image, 5, 7, {140, 150, 160});
    setSamples(image, 3, 5, {150, 150, 150});
    setSamples(image, 7, 5, {150, 150, 150});
    const ImageRows before = copyOf(image);
    EXPECT_EQ(repairHalo(makeRunState(image), image, 5, 5, 2, 2), 2);
    EXPECT_EQ(describeDifferences(before, image),
              "(5,4) 100,100,100 -> 175,180,185\n(5,6) 100,100,100 -> 170,175,180\n");
}

TEST(RepairHalo, DrawsAStraightRampWithSinglePrecisionWeights)
{
    // Radius 3 toward North (far pixel 50) and West (far pixel 60) from a centre of 200.
    ImageRows image = makeImage(11, 11, 120, 120, 120);
    setSamples(image, 5, 5, {200, 200, 200});
    setSamples(image, 5, 4, {40, 40, 40});
    setSamples(image, 5, 2, {50, 50, 50});
    setSamples(image, 4, 5, {45, 45, 45});
    setSamples(image, 2, 5, {60, 60, 60});
    const ImageRows before = copyOf(image);
    EXPECT_EQ(repairHalo(makeRunState(image), image, 5, 5, 3, 2), 4);
    EXPECT_EQ(describeDifferences(before, image), "(5,3) 120,120,120 -> 100,100,100\n"
                                                  "(5,4) 40,40,40 -> 150,150,150\n"
                                                  "(3,5) 120,120,120 -> 106,106,106\n"
                                                  "(4,5) 45,45,45 -> 153,153,153\n");

    // At radius 6 the single-precision weights 5/6 and 1/6 add up to just below 1, so a flat ramp
    // loses one step next to both ends.
    ImageRows flat = makeImage(15, 15, 3, 3, 3);
    const ImageRows flatBefore = copyOf(flat);
    EXPECT_EQ(repairHalo(makeRunState(flat), flat, 7, 7, 6, 2), 10);
    EXPECT_EQ(describeDifferences(flatBefore, flat),
              "(7,2) 3,3,3 -> 2,2,2\n(7,6) 3,3,3 -> 2,2,2\n(7,8) 3,3,3 -> 2,2,2\n(7,12) 3,3,3 -> 2,2,2\n");
}

}  // namespace
