#include "repair/interpolation.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>

#include "common/pixel_map_entry.h"
#include "repair_test_images.h"

using repairtest::makeRunState;
using repairtest::Samples;
using repairtest::samplesAt;
using repairtest::setSamples;
using testsupport::makeImage;

namespace {

// An image whose intensity at (x, y) is intensity(x, y) (kept within 250..400) but whose samples
// differ from pixel to pixel, so that a result shows which source pixels it came from.
ImageRows makeTexturedImage(int width, int height, const std::function<int(int, int)>& intensity)
{
    ImageRows image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sample0 = 60 + (x * 7 + y * 13) % 41;
            const int sample1 = 100 + (x * 3 + y * 5) % 17;
            setSamples(image, x, y, {sample0, sample1, intensity(x, y) - sample0 - sample1});
        }
    }
    return image;
}

Samples meanOfPair(const ImageRows& image, int x1, int y1, int x2, int y2)
{
    const Samples a = samplesAt(image, x1, y1);
    const Samples b = samplesAt(image, x2, y2);
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

RunState stateWithFixRadius(const ImageRows& image, int algorithm, int fixRadius)
{
    EngineOptions options;
    options.interpolationAlgorithm = algorithm;
    options.fixRadius = fixRadius;
    return makeRunState(image, options);
}

TEST(SobelEdge2Point, AveragesThePairAlongTheEdge)
{
    struct Case {
        const char* name;
        int radius;
        std::function<int(int, int)> intensity;
        int dx;  // the pair is (x + dx, y + dy) and (x - dx, y - dy)
        int dy;
    };
    const Case cases[] = {
        {"flat: horizontal pair", 3, [](int, int) { return 330; }, 3, 0},
        {"vertical edge: the pixels above and below", 2, [](int x, int) { return x < 10 ? 270 : 390; }, 0, 2},
        {"gx = gy: diagonal", 1, [](int x, int y) { return 330 + 3 * (x - y); }, 1, 1},
        {"gx = -gy: snap(-0.5) = 0, horizontal", 1, [](int x, int y) { return 330 + 3 * (x + y - 20); }, 1, 0},
        {"R gy / gx = 1.5 snaps to 2", 3, [](int x, int y) { return 330 + 2 * (x - 10) - (y - 10); }, 2, 3},
        {"R gy / gx = -1.5 snaps to -1", 3, [](int x, int y) { return 330 + 2 * (x - 10) + (y - 10); }, -1, 3},
        {"R gy / gx = -2.5 snaps to -2", 5, [](int x, int y) { return 330 + 2 * (x - 10) + (y - 10); }, -2, 5},
        {"steeper in y: dy = snap(R gx / gy) = snap(-1.5)", 3,
         [](int x, int y) { return 330 + (x - 10) + 2 * (y - 10); }, 3, -1},
        {"steeper in y: dy = snap(1.5)", 3, [](int x, int y) { return 330 - (x - 10) + 2 * (y - 10); }, 3, 2},
    };
    for (const Case& c : cases) {
        const ImageRows source = makeTexturedImage(21, 21, c.intensity);
        ImageRows target = makeImage(21, 21, 0, 0, 0);
        const RunState state = stateWithFixRadius(source, 0, c.radius);
        EXPECT_EQ(sobelEdge2Point(state, source, target, 10, 10, nullptr), 1) << c.name;
        EXPECT_EQ(samplesAt(target, 10, 10), meanOfPair(source, 10 + c.dx, 10 + c.dy, 10 - c.dx, 10 - c.dy)) << c.name;
    }
}

TEST(Border2Point, AveragesThePairWithTheSmallestDifferenceEarlierPairsWinningTies)
{
    // Intensities of the first and second pixel of the vertical, horizontal, diagonal and
    // anti-diagonal pairs at radius 2 around (10, 10); everything else is 330.
    struct Case {
        const char* name;
        std::array<int, 8> pairs;
        int dx;  // the chosen pair is (x + dx, y + dy) and (x - dx, y - dy)
        int dy;
    };
    const Case cases[] = {
        {"all equal: vertical", {330, 330, 330, 330, 330, 330, 330, 330}, 0, 2},
        {"horizontal smallest", {330, 360, 330, 330, 330, 390, 330, 345}, 2, 0},
        {"diagonal and anti-diagonal tie: diagonal", {330, 360, 330, 345, 330, 330, 330, 330}, 2, 2},
        {"anti-diagonal smallest", {330, 360, 330, 345, 330, 339, 330, 330}, 2, -2},
        {"intensities divided by 3 before subtracting", {299, 300, 300, 302, 300, 303, 297, 300}, 2, 0},
    };
    for (const Case& c : cases) {
        const std::array<std::array<int, 2>, 8> positions = {
            {{10, 8}, {10, 12}, {8, 10}, {12, 10}, {8, 8}, {12, 12}, {8, 12}, {12, 8}}};
        const ImageRows source = makeTexturedImage(21, 21, [&](int x, int y) {
            for (std::size_t n = 0; n < positions.size(); ++n)
                if (positions[n][0] == x && positions[n][1] == y)
                    return c.pairs[n];
            return 330;
        });
        ImageRows target = makeImage(21, 21, 0, 0, 0);
        const RunState state = stateWithFixRadius(source, 1, 2);
        EXPECT_EQ(border2Point(state, source, target, 10, 10, nullptr), 1) << c.name;
        EXPECT_EQ(samplesAt(target, 10, 10), meanOfPair(source, 10 + c.dx, 10 + c.dy, 10 - c.dx, 10 - c.dy)) << c.name;
    }
}

TEST(Border2Point, TruncatesTheMeanOfEachSample)
{
    ImageRows source = makeImage(9, 9, 100, 100, 101);
    setSamples(source, 4, 3, {100, 101, 100});
    setSamples(source, 4, 5, {201, 50, 50});
    ImageRows target = makeImage(9, 9, 0, 0, 0);
    const RunState state = stateWithFixRadius(source, 1, 1);
    border2Point(state, source, target, 4, 4, nullptr);
    EXPECT_EQ(samplesAt(target, 4, 4), (Samples{150, 75, 75}));
}

TEST(BorderAverage, AveragesEachSampleOverTheRingAtTheFixRadius)
{
    // Radius 1: the eight adjacent pixels, means truncated.
    ImageRows source = makeImage(9, 9, 10, 200, 0);
    const int neighbors[8][2] = {{3, 3}, {3, 4}, {3, 5}, {4, 3}, {4, 5}, {5, 3}, {5, 4}, {5, 5}};
    for (int n = 0; n < 8; ++n)
        setSamples(source, neighbors[n][0], neighbors[n][1], {n == 2 ? 17 : 10, n == 6 ? 207 : 200, n});
    ImageRows target = makeImage(9, 9, 0, 0, 0);
    EXPECT_EQ(borderAverage(stateWithFixRadius(source, 2, 1), source, target, 4, 4, nullptr), 1);
    EXPECT_EQ(samplesAt(target, 4, 4), (Samples{87 / 8, 1607 / 8, 28 / 8}));

    // Radius 2: the 16 ring pixels only, not the bright adjacent ones.
    ImageRows wide = makeImage(9, 9, 40, 50, 60);
    for (int n = 0; n < 8; ++n)
        setSamples(wide, neighbors[n][0], neighbors[n][1], {255, 255, 255});
    setSamples(wide, 6, 5, {55, 50, 60});
    EXPECT_EQ(borderAverage(stateWithFixRadius(wide, 2, 2), wide, target, 4, 4, nullptr), 1);
    EXPECT_EQ(samplesAt(target, 4, 4), (Samples{(15 * 40 + 55) / 16, 50, 60}));
}

TEST(NeighborMedian, CopiesTheLastNeighborWithTheMedianIntensity)
{
    struct Case {
        const char* name;
        std::array<Samples, 8> neighbors;  // in neighbour order
        int expectedNeighbor;
    };
    const Samples a{50, 0, 0}, b{0, 50, 0}, c{0, 0, 50}, d{20, 20, 10}, e{10, 10, 30};
    const Samples black{0, 0, 0}, bright{250, 250, 250};
    const Case cases[] = {
        {"equal intensities: (x+1, y+1)", {a, b, c, d, e, a, b, c}, 7},
        {"distinct intensities: the fourth-largest",
         {{{90, 0, 0}, a, {10, 0, 0}, {80, 0, 0}, {20, 0, 0}, {70, 0, 0}, b, {30, 0, 0}}},
         6},
        {"median shared with cleared maxima: the last of them", {a, b, c, d, e, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}}, 4},
        {"five black neighbours: the last black one, not (x+1, y+1)",
         {black, black, bright, black, black, black, bright, bright},
         5},
    };
    const int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (const Case& test : cases) {
        ImageRows source = makeImage(5, 5, 0, 0, 0);
        setSamples(source, 2, 2, {255, 255, 255});
        for (int n = 0; n < 8; ++n)
            setSamples(source, 2 + offsets[n][0], 2 + offsets[n][1], test.neighbors[static_cast<std::size_t>(n)]);
        ImageRows target = makeImage(5, 5, 1, 2, 3);
        const RunState state = stateWithFixRadius(source, 3, 3);
        EXPECT_EQ(neighborMedian(state, source, target, 2, 2, nullptr), 1) << test.name;
        EXPECT_EQ(samplesAt(target, 2, 2), test.neighbors[static_cast<std::size_t>(test.expectedNeighbor)])
            << test.name;
    }
}

PixelMapEntry blockOf(int x1, int y1, int x2, int y2, int fixRadius)
{
    PixelMapEntry block;
    block.x1 = x1;
    block.y1 = y1;
    block.x2 = x2;
    block.y2 = y2;
    block.fixRadius = fixRadius;
    return block;
}

TEST(Border4Point, SinglePixelBlockTakesTheMeanOfBothMeans)
{
    ImageRows source = makeImage(21, 21, 0, 0, 60);
    setSamples(source, 9, 10, {100, 0, 60});
    setSamples(source, 11, 10, {201, 1, 60});
    setSamples(source, 10, 9, {10, 0, 60});
    setSamples(source, 10, 11, {20, 1, 60});
    ImageRows target = makeImage(21, 21, 0, 0, 0);
    const PixelMapEntry block = blockOf(10, 10, 10, 10, 1);
    EXPECT_EQ(border4Point(stateWithFixRadius(source, 4, 1), source, target, 10, 10, &block), 1);
    // (150.5 + 15) / 2 = 82.75 and (0.5 + 0.5) / 2 = 0.5, truncated.
    EXPECT_EQ(samplesAt(target, 10, 10), (Samples{82, 0, 60}));
}

TEST(Border4Point, WeighsTheRowMoreNearTheBlocksSides)
{
    ImageRows source = makeImage(25, 25, 0, 0, 0);
    setSamples(source, 9, 20, {100, 255, 0});
    setSamples(source, 13, 20, {200, 0, 0});
    setSamples(source, 11, 19, {30, 0, 0});
    setSamples(source, 11, 21, {50, 0, 0});
    ImageRows target = makeImage(25, 25, 0, 0, 0);
    const PixelMapEntry block = blockOf(10, 20, 12, 20, 1);
    const RunState state = stateWithFixRadius(source, 4, 1);
    for (int x = 10; x <= 12; ++x)
        EXPECT_EQ(border4Point(state, source, target, x, 20, &block), 1);
    EXPECT_EQ(samplesAt(target, 10, 20), (Samples{125, 191, 0}));  // 0.75 left + 0.25 right
    EXPECT_EQ(samplesAt(target, 11, 20), (Samples{95, 63, 0}));    // (150 + 40) / 2, (127.5 + 0) / 2
    EXPECT_EQ(samplesAt(target, 12, 20), (Samples{175, 63, 0}));   // 0.25 left + 0.75 right

    // A two-pixel block has an odd reference width, 3: its middle lies half a pixel from either
    // block pixel, so the row alone decides (2/3 x 90 + 1/3 x 180), not the mean with the column.
    ImageRows even = makeImage(25, 25, 0, 0, 0);
    setSamples(even, 9, 20, {90, 0, 0});
    setSamples(even, 12, 20, {180, 0, 0});
    setSamples(even, 10, 19, {10, 0, 0});
    setSamples(even, 10, 21, {20, 0, 0});
    const PixelMapEntry pair = blockOf(10, 20, 11, 20, 1);
    EXPECT_EQ(border4Point(state, even, target, 10, 20, &pair), 1);
    EXPECT_EQ(samplesAt(target, 10, 20), (Samples{120, 0, 0}));
}

TEST(Border4Point, HoldsTheRowWeightsInSinglePrecision)
{
    // For a reference width of 6 the weights 5/6 and 1/6 add up to just below 1 in single precision,
    // so a flat row of 255 comes out 254 next to the block's sides.
    ImageRows source = makeImage(25, 25, 255, 0, 0);
    ImageRows target = makeImage(25, 25, 0, 0, 0);
    const PixelMapEntry block = blockOf(10, 20, 14, 20, 1);
    const RunState state = stateWithFixRadius(source, 4, 1);
    const int expected[5] = {254, 255, 255, 255, 254};
    for (int x = 10; x <= 14; ++x) {
        border4Point(state, source, target, x, 20, &block);
        EXPECT_EQ(samplesAt(target, x, 20)[0], expected[x - 10]) << "x = " << x;
    }

    // In a column the top pixel's weight B/H is single precision but the bottom pixel's T/H is
    // double: 5/6 + 1/6 stays below 1 at the block's top and not at its bottom.
    const PixelMapEntry column = blockOf(10, 10, 10, 14, 1);
    const int expectedColumn[5] = {254, 255, 255, 255, 255};
    for (int y = 10; y <= 14; ++y) {
        border4Point(state, source, target, 10, y, &column);
        EXPECT_EQ(samplesAt(target, 10, y)[0], expectedColumn[y - 10]) << "y = " << y;
    }
}

TEST(Border4Point, WritesNothingWithoutAReferenceRectangle)
{
    const ImageRows source = makeImage(25, 25, 100, 100, 100);
    ImageRows target = makeImage(25, 25, 7, 8, 9);
    const RunState state = stateWithFixRadius(source, 4, 1);
    const PixelMapEntry reversed = blockOf(12, 20, 10, 20, 1);  // width 0 at x = 11
    EXPECT_EQ(border4Point(state, source, target, 11, 20, &reversed), 0);
    EXPECT_EQ(border4Point(state, source, target, 11, 20, nullptr), 0);
    EXPECT_EQ(samplesAt(target, 11, 20), (Samples{7, 8, 9}));
}

TEST(Border4Point, ReadsNoPixelOutsideTheImageForABlockOnTheEdge)
{
    // The right reference column would be column 5 of a 5-pixel row; it is held at column 4, the
    // pixel itself, instead of running into the next row.
    ImageRows source = makeImage(5, 5, 0, 0, 0);
    setSamples(source, 4, 2, {200, 0, 0});
    setSamples(source, 3, 2, {100, 0, 0});
    setSamples(source, 4, 1, {40, 0, 0});
    setSamples(source, 4, 3, {60, 0, 0});
    setSamples(source, 0, 3, {250, 250, 250});
    ImageRows target = makeImage(5, 5, 0, 0, 0);
    const PixelMapEntry block = blockOf(4, 2, 4, 2, 1);
    EXPECT_EQ(border4Point(stateWithFixRadius(source, 4, 1), source, target, 4, 2, &block), 1);
    // h = 0 x left + 1/2 x pixel = 100, v = 50; both offsets 0, so (100 + 50) / 2.
    EXPECT_EQ(samplesAt(target, 4, 2), (Samples{75, 0, 0}));
}

}  // namespace
