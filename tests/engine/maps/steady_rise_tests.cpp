// A pixel's steady rise: its brightness over the fourth-largest of its neighbours, in units of the
// local noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/image_rows.h"
#include "maps/steady_rise.h"
#include "support/test_support.h"

namespace {

using testsupport::makeImage;
using testsupport::setPixel;

std::vector<std::int16_t> risesOfRow(SteadyRiseRows& rows, int y, int width)
{
    std::vector<std::int16_t> rises(static_cast<std::size_t>(width), 0);
    rows.rowRises(y, kSteadyRiseReach, width - kSteadyRiseReach, rises.data());
    return rises;
}

// On flat grey the noise is its least, one level: a pixel 3 levels brighter rises 3 units, and
// one far brighter or darker rises no further than the clamp. Grey noise of +-12 levels around
// the same rise of 3 makes it a fraction of a unit.
TEST(SteadyRise, IsTheRiseInUnitsOfTheLocalNoiseClampedAtBothEnds)
{
    ImageRows photo = makeImage(60, 20, 100, 100, 100);
    setPixel(photo, 8, 10, 103, 103, 103);
    setPixel(photo, 18, 10, 200, 200, 200);
    setPixel(photo, 28, 10, 10, 10, 10);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(88, 112);
    for (int y = 0; y < 20; ++y)
        for (int x = 36; x < 60; ++x) {
            const auto grey = static_cast<std::uint8_t>(noise(random));
            setPixel(photo, x, y, grey, grey, grey);
        }
    std::vector<int> around;
    for (const auto& [i, j] : {std::pair{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}})
        around.push_back(photo.pixel(48 + i, 10 + j)[0]);
    std::nth_element(around.begin(), around.begin() + 4, around.end());
    const auto raised = static_cast<std::uint8_t>(around[4] + 3);
    setPixel(photo, 48, 10, raised, raised, raised);

    SteadyRiseRows rows(photo);
    const std::vector<std::int16_t> rises = risesOfRow(rows, 10, 60);
    EXPECT_EQ(rises[8], 3 * kSteadyRiseUnit);
    EXPECT_EQ(rises[18], kMostSteadyRise);
    EXPECT_EQ(rises[28], kLeastSteadyRise);
    EXPECT_EQ(rises[13], 0) << "flat grey";
    EXPECT_GT(rises[48], 0);
    EXPECT_LT(rises[48], kSteadyRiseUnit) << "the same rise in noise";
}

// Each row worked out from the rows kept from the one before is the row worked out afresh.
TEST(SteadyRise, RowsInOrderAreTheRowsWorkedOutAlone)
{
    std::mt19937 random(9);
    std::uniform_int_distribution<int> level(0, 255);
    ImageRows photo = makeImage(37, 30, 0, 0, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 37; ++x)
            setPixel(photo, x, y, static_cast<std::uint8_t>(level(random)), static_cast<std::uint8_t>(level(random)),
                     static_cast<std::uint8_t>(level(random)));

    SteadyRiseRows inOrder(photo);
    for (int y = kSteadyRiseReach; y < 30 - kSteadyRiseReach; ++y) {
        SteadyRiseRows alone(photo);
        EXPECT_EQ(risesOfRow(inOrder, y, 37), risesOfRow(alone, y, 37)) << "row " << y;
    }
}

}  // namespace
