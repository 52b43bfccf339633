// Repairing a spot that Isolated Pixel Detection found: from beyond the pixels JPEG smeared it into,
// in the manner of each interpolation, and finding the spot's box in the first place.

#include "repair/spot_repair.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "repair/isolated_detection.h"
#include "repair_test_images.h"

using repairtest::makeRunState;
using repairtest::Samples;
using repairtest::samplesAt;
using repairtest::setSamples;

namespace {

// A plane in every channel, so that every interpolation from a ring around a box meets its value.
Samples gradientAt(int x, int y)
{
    return {40 + 5 * x + 3 * y, 90 + 2 * x - 4 * y + 40, 30 + x + 6 * y};
}

ImageRows makeGradient(int side)
{
    ImageRows image(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            setSamples(image, x, y, gradientAt(x, y));
    return image;
}

RunState stateFor(const ImageRows& image, int interpolation)
{
    EngineOptions options;
    options.detectionAlgorithm1 = kIsolatedPixelDetection;
    options.interpolationAlgorithm = interpolation;
    return makeRunState(image, options);
}

TEST(SpotRepair, EveryInterpolationIgnoresTheSmearAndMeetsTheSurroundings)
{
    struct Case {
        int interpolation;
        int tolerance;  // from the plane, in levels; -1: the colour of one pixel of the ring, whole
    };
    // Border Average fills the spot with the ring's mean, off the plane by half the spot's slope.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 4}, {3, -1}, {4, 1}};
    for (const PixelBox spot : {PixelBox{8, 8, 8, 8}, PixelBox{8, 8, 9, 9}, PixelBox{8, 8, 9, 8}}) {
        for (const Case c : cases) {
            ImageRows image = makeGradient(20);
            for (int y = spot.top - 1; y <= spot.bottom + 1; ++y)
                for (int x = spot.left - 1; x <= spot.right + 1; ++x)
                    setSamples(image, x, y, {250, 250, 250});
            const ImageRows untouched = repairtest::copyOf(image);
            const SpotRepair repair = interpolateSpot(stateFor(image, c.interpolation), image, spot, 1);
            EXPECT_EQ(writeSpotRepair(repair, image), spot.width() * spot.height());
            for (int y = spot.top - 1; y <= spot.bottom + 1; ++y)
                for (int x = spot.left - 1; x <= spot.right + 1; ++x) {
                    const bool inSpot = x >= spot.left && x <= spot.right && y >= spot.top && y <= spot.bottom;
                    const Samples written = samplesAt(image, x, y);
                    if (inSpot && c.tolerance < 0) {
                        bool fromRing = false;
                        for (int j = spot.top - 2; j <= spot.bottom + 2; ++j)
                            for (int i = spot.left - 2; i <= spot.right + 2; ++i) {
                                const bool onRing =
                                    i < spot.left - 1 || i > spot.right + 1 || j < spot.top - 1 || j > spot.bottom + 1;
                                fromRing = fromRing || (onRing && written == gradientAt(i, j));
                            }
                        EXPECT_TRUE(fromRing) << "-a" << c.interpolation << " at " << x << "," << y;
                        continue;
                    }
                    for (int channel = 0; channel < 3; ++channel) {
                        if (inSpot)
                            EXPECT_NEAR(written[channel], gradientAt(x, y)[channel], c.tolerance)
                                << "-a" << c.interpolation << " spot " << spot.width() << "x" << spot.height() << " at "
                                << x << "," << y;
                        else
                            EXPECT_EQ(written[channel], samplesAt(untouched, x, y)[channel]) << "smear written";
                    }
                }
        }
    }
}

TEST(IsolatedSpot, FindsTheBoxOfABlockButNotOneThatALineRunsOnFrom)
{
    struct Case {
        const char* name;
        int lineLevel;  // of the pixels running diagonally on from the block's corner; 0 for none
        int lineLength;
        bool found;
    };
    // The line's first pixel lies on the ring right around the block, beyond the eight neighbours of
    // the pixel weighed: at 60 % of the block's rise it is no JPEG smear but a line that carries on.
    const Case cases[] = {{"alone", 0, 0, true}, {"one dim pixel on", 144, 1, false}, {"a line on", 200, 4, false}};
    for (const Case c : cases) {
        ImageRows image = testsupport::makeImage(24, 24, 60, 60, 60);
        for (int y = 10; y <= 11; ++y)
            for (int x = 10; x <= 11; ++x)
                setSamples(image, x, y, {200, 200, 200});
        for (int step = 0; step < c.lineLength; ++step)
            setSamples(image, 12 + step, 12 + step, {c.lineLevel, c.lineLevel, c.lineLevel});
        const IsolatedSpot spot = findIsolatedSpot(stateFor(image, 3), image, 10, 10, 10);
        EXPECT_EQ(spot.score > 0, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(spot.box, (PixelBox{10, 10, 11, 11})) << c.name;
            EXPECT_EQ(spot.score, 140) << c.name;
        }
        // Learning over many photographs lets a single dim pixel on (a smear) pass; a line still
        // lifts the block's surroundings too far.
        const IsolatedSpot allowed =
            findIsolatedSpot(stateFor(image, 3), image, 10, 10, 10, nullptr, SpotJudging::AcrossPhotographs);
        EXPECT_EQ(allowed.score > 0, c.lineLength <= 1) << c.name << ", lines allowed";
    }
}

}  // namespace
