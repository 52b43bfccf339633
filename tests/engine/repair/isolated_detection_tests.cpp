// Isolated Pixel Detection (-g3) through the built engine, on JPEGs made the way cameras make them:
// it repairs painted hot pixels and leaves stars, texture and the rest of the photograph alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "quality_scenes.h"
#include "support/test_support.h"

namespace {

using namespace quality;
using testsupport::TemporaryFolder;

// Runs the engine on `input` encoded with `jpeg`, with `switches`, and decodes the input and the
// output, and the output of a run that repairs nothing: what re-encoding alone changes.
struct EngineRun {
    RgbImage painted;
    RgbImage repaired;
    RgbImage reencoded;
};

EngineRun runEngine(const RgbImage& input, const JpegSettings& jpeg, const std::vector<std::string>& switches)
{
    TemporaryFolder folder;
    const std::vector<std::uint8_t> bytes = encodeJpeg(input, jpeg);
    writeFile((folder / "in.jpg").string(), bytes);
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"-v0", (folder / "in.jpg").string(), (folder / "out.jpg").string()});
        const testsupport::ProcessResult result = testsupport::runFleckfix(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
        return decodeJpeg(readFile((folder / "out.jpg").string()));
    };
    return {decodeJpeg(bytes), run(switches), run({"-t255", "-m1"})};
}

// The pixels of `a` and `b` that differ by more than `levels` in a channel.
std::int64_t pixelsDifferingBy(const RgbImage& a, const RgbImage& b, int levels)
{
    std::int64_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(a.pixel(x, y)[channel] - b.pixel(x, y)[channel]) > levels) {
                    ++count;
                    break;
                }
    return count;
}

// The pixels that differ by more than 10 levels between `reencoded` and `repaired` outside the JPEG
// blocks (16 x 16, the largest MCU) within 2 pixels of a defect: a repaired block is encoded anew
// as a whole, so the codec alone may move any of its pixels.
std::int64_t changedOutsideDefectBlocks(const RgbImage& reencoded, const RgbImage& repaired,
                                        const std::vector<Defect>& defects)
{
    const int blocksWide = (reencoded.width + 15) / 16;
    std::vector<bool> holdsDefect(static_cast<std::size_t>(blocksWide) * ((reencoded.height + 15) / 16), false);
    for (const Defect& defect : defects)
        for (int y = std::max(0, defect.y - 2); y < std::min(reencoded.height, defect.y + defect.height + 2); ++y)
            for (int x = std::max(0, defect.x - 2); x < std::min(reencoded.width, defect.x + defect.width + 2); ++x)
                holdsDefect[static_cast<std::size_t>(y / 16) * blocksWide + x / 16] = true;
    std::int64_t count = 0;
    for (int y = 0; y < reencoded.height; ++y)
        for (int x = 0; x < reencoded.width; ++x) {
            if (holdsDefect[static_cast<std::size_t>(y / 16) * blocksWide + x / 16])
                continue;
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(reencoded.pixel(x, y)[channel] - repaired.pixel(x, y)[channel]) > 10) {
                    ++count;
                    break;
                }
        }
    return count;
}

// The defects whose largest channel error in `painted` against `ceiling` reaches `levels`.
std::vector<Defect> defectsShowingBy(const std::vector<Defect>& defects, const RgbImage& painted,
                                     const RgbImage& ceiling, int levels)
{
    std::vector<Defect> showing;
    for (const Defect& defect : defects) {
        int largest = 0;
        for (int y = defect.y; y < defect.y + defect.height; ++y)
            for (int x = defect.x; x < defect.x + defect.width; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    largest = std::max(largest, std::abs(painted.pixel(x, y)[channel] - ceiling.pixel(x, y)[channel]));
        if (largest >= levels)
            showing.push_back(defect);
    }
    return showing;
}

// Paints `defects` into `clean` at `level`, repairs it encoded with `jpeg` by -g3, and scores the
// repair against the clean picture through the same encoder.
struct PaintedRun {
    RgbImage ceiling;
    EngineRun run;
    RepairScore score;
};

PaintedRun repairPainted(const RgbImage& clean, const std::vector<Defect>& defects, int level, const JpegSettings& jpeg)
{
    RgbImage painted = clean;
    for (const Defect& defect : defects)
        paintDefect(painted, defect, level);
    PaintedRun result{decodeJpeg(encodeJpeg(clean, jpeg)), runEngine(painted, jpeg, {"-g3"}), {}};
    result.score = scoreRepair(result.ceiling, result.run.painted, result.run.repaired, defects);
    return result;
}

RgbImage cropOf(const RgbImage& image, int left, int top, int width, int height)
{
    RgbImage crop(width, height);
    for (int y = 0; y < height; ++y)
        std::copy_n(image.pixel(left, top + y), 3 * width, crop.pixel(0, y));
    return crop;
}

TEST(IsolatedPixelDetection, RepairsThePaintedDefectsOfAPhotographAndChangesNothingElse)
{
    const RgbImage photograph =
        cropOf(decodeJpeg(readFile(testsupport::fixturePath("mobile_jolla.jpg").string())), 800, 600, 1200, 900);
    struct Case {
        JpegSettings jpeg;
        double leastShareFixed;     // of the defect pixels that show after encoding
        int mostChangedPerMillion;  // outside the JPEG blocks of the defects
    };
    // At q92 4:2:0 the few defects missed sit on edges and in busy texture, where the detection
    // gives way to keep real detail.
    for (const Case c : {Case{{92, Sampling::S420}, 0.94, 0}, Case{{85, Sampling::S444}, 0.90, 10}}) {
        const JpegSettings& jpeg = c.jpeg;
        RgbImage painted = photograph;
        std::mt19937 random(3);
        PaintSettings paint;
        paint.lowestLevel = 230;
        const std::vector<Defect> defects = paintDefects(painted, paint, random);
        ASSERT_GT(defects.size(), 200u);
        const RgbImage ceiling = decodeJpeg(encodeJpeg(photograph, jpeg));
        const EngineRun run = runEngine(painted, jpeg, {"-g3"});
        // Every defect that shows by 30 levels or more after encoding.
        const std::vector<Defect> showing = defectsShowingBy(defects, run.painted, ceiling, 30);
        ASSERT_GT(showing.size(), defects.size() / 2);
        const RepairScore score = scoreRepair(ceiling, run.painted, run.repaired, showing);
        EXPECT_GE(score.defectPixelsFixed, c.leastShareFixed * score.defectPixels) << "q" << jpeg.quality;
        EXPECT_LE(changedOutsideDefectBlocks(run.reencoded, run.repaired, defects) * 1000000,
                  std::int64_t{c.mostChangedPerMillion} * photograph.width * photograph.height)
            << "q" << jpeg.quality;
    }
}

TEST(IsolatedPixelDetection, LeavesLensBlurredStarsAtFullHeightAndRepairsTheHotPixelsBesideThem)
{
    StarField sky = makeStarField(240, 160, 0, 5);
    // Stars of the smallest and the largest blur, centred on a pixel, on an edge and on a corner.
    const double sigmas[] = {0.6, 0.8, 1.2};
    const double offsets[][2] = {{0, 0}, {0.5, 0}, {0.5, 0.5}};
    const double white[3] = {1, 1, 1};
    std::vector<PointOfInterest> stars;
    for (int s = 0; s < 3; ++s)
        for (int o = 0; o < 3; ++o) {
            const int x = 30 + 70 * o;
            const int y = 30 + 50 * s;
            addGaussianSpot(sky.image, x + offsets[o][0], y + offsets[o][1], sigmas[s], 180, white);
            stars.push_back({x, y});
        }
    std::vector<Defect> defects;
    for (const PointOfInterest& star : stars)
        defects.push_back({star.x + 12, star.y + 7, 1, 1, -1});
    const PaintedRun painted = repairPainted(sky.image, defects, 220, {95, Sampling::S420});
    EXPECT_EQ(painted.score.defectPixelsFixed, painted.score.defectPixels);
    for (std::size_t star = 0; star < stars.size(); ++star) {
        RepairScore starScore;
        scoreStars(painted.ceiling, painted.run.repaired, sky.background, {stars[star]}, starScore);
        EXPECT_GE(starScore.starPeakKept, 95.0)
            << "sigma " << sigmas[star / 3] << ", offset " << offsets[star % 3][0] << ", " << offsets[star % 3][1];
    }
}

TEST(IsolatedPixelDetection, LeavesFineTextureAlone)
{
    // Foliage, text, brick, fabric and hair hold many pixels brighter than all their neighbours;
    // Neighbor Detection changes thousands of them.
    struct Case {
        const char* name;
        RgbImage texture;
        int mostChangedPerMillion;
    };
    const Case cases[] = {{"foliage", makeFoliageScene(320, 240, 8), 2500},
                          {"detail", makeDetailScene(320, 240, 9), 100}};
    for (const Case& c : cases) {
        const JpegSettings jpeg{92, Sampling::S420};
        const EngineRun isolated = runEngine(c.texture, jpeg, {"-g3"});
        const EngineRun neighbor = runEngine(c.texture, jpeg, {"-g1"});
        const std::int64_t changedByIsolated = pixelsDifferingBy(isolated.reencoded, isolated.repaired, 10);
        const std::int64_t changedByNeighbor = pixelsDifferingBy(neighbor.reencoded, neighbor.repaired, 10);
        EXPECT_LE(changedByIsolated * 1000000,
                  std::int64_t{c.mostChangedPerMillion} * c.texture.width * c.texture.height)
            << c.name;
        EXPECT_LE(changedByIsolated * 20, changedByNeighbor) << c.name;
    }
}

TEST(IsolatedPixelDetection, LeavesGlitterAloneWhereEverySparkHasPeers)
{
    // Sunlit water, snow or sequins: sharp sparks three pixels apart, each standing above all its
    // neighbours as a hot pixel does, but with sparks nearly as high among the pixels around it.
    // Beside the glitter, on the plain sky, lone hot pixels and blocks are still found.
    StarField sky = makeStarField(192, 96, 0, 17);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sparkLevel(210, 230);
    for (int y = 8; y < 88; y += 3)
        for (int x = 8; x < 92; x += 3) {
            std::uint8_t* pixel = sky.image.pixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(sparkLevel(random));
        }
    std::vector<Defect> defects;
    for (int k = 0; k < 6; ++k)
        defects.push_back({110 + 13 * k, 15 + 12 * k, 1 + k % 2, 1 + k % 2, k % 3 == 0 ? -1 : k % 3});
    const PaintedRun painted = repairPainted(sky.image, defects, 230, {92, Sampling::S420});
    EXPECT_EQ(painted.score.defectPixelsFixed, painted.score.defectPixels);
    EXPECT_EQ(changedOutsideDefectBlocks(painted.run.reencoded, painted.run.repaired, defects), 0);
}

TEST(IsolatedPixelDetection, RepairsFaintBlueDefectsInCalmSurroundings)
{
    // 4:2:0 coding spreads a blue defect's colour over its chroma cell and leaves a faint rise in
    // brightness, near the spread of the noisy night sky around it.
    const StarField sky = makeStarField(256, 192, 0, 13);
    std::vector<Defect> defects;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 7; ++column)
            defects.push_back({20 + 32 * column + row % 2, 20 + 36 * row + column % 2, 1, 1, 2});
    const PaintedRun painted = repairPainted(sky.image, defects, 220, {95, Sampling::S420});
    EXPECT_GE(painted.score.defectPixelsFixed, painted.score.defectPixels - 2);
    EXPECT_EQ(changedOutsideDefectBlocks(painted.run.reencoded, painted.run.repaired, defects), 0);
}

TEST(IsolatedPixelDetection, RepairsHotPixelsBesideEdgesAndLinesAndLeavesThemAlone)
{
    // A noisy scene split by a horizontal edge, with a bright line of one pixel across its dark
    // half: the neighbours of a hot pixel or a 2 x 2 block right beside them spread too far for the
    // neighbour test.
    RgbImage scene(192, 96);
    std::mt19937 random(21);
    std::normal_distribution<double> noise(0, 2.5);
    constexpr int kEdgeRow = 32;  // the first row of the light half
    constexpr int kLineRow = 64;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) {
            const double level = y == kLineRow ? 160 : y < kEdgeRow ? 105 : 45;
            std::uint8_t* pixel = scene.pixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(std::clamp(level + noise(random), 0.0, 255.0));
        }
    std::vector<Defect> defects;
    for (int k = 0; k < 5; ++k) {
        const int x = 13 + 36 * k + k % 2;
        defects.push_back({x, kEdgeRow - 1 + 2 * (k % 2), 1, 1, -1});      // on either side of the edge
        defects.push_back({x + 9, kLineRow - 1 + 2 * (k % 2), 1, 1, -1});  // above and below the line
        // 2 x 2 blocks across the edge, and above and below the line
        defects.push_back({x + 18, k % 2 == 0 ? kEdgeRow - 1 : kLineRow - 2 + 3 * (k % 4 / 2), 2, 2, -1});
    }
    const PaintedRun painted = repairPainted(scene, defects, 235, {92, Sampling::S420});
    EXPECT_EQ(painted.score.defectPixelsFixed, painted.score.defectPixels);
    EXPECT_EQ(changedOutsideDefectBlocks(painted.run.reencoded, painted.run.repaired, defects), 0);
}

TEST(IsolatedPixelDetection, RepairsFaintBlue2x2BlocksThatJpegRingingSurrounds)
{
    // A blue block lifts the brightness by a ninth of its rise: on the dark sky that is twice the
    // threshold at most, and the JPEG ringing beside it carries over half of that.
    const StarField sky = makeStarField(128, 128, 0, 11);
    std::vector<Defect> defects;
    for (int k = 0; k < 9; ++k)
        defects.push_back({16 + 12 * k + k % 2, 20 + 10 * k + (k / 2) % 2, 2, 2, 2});
    const PaintedRun painted = repairPainted(sky.image, defects, 160, {92, Sampling::S420});
    EXPECT_EQ(painted.score.defectPixelsFixed, painted.score.defectPixels);
    EXPECT_EQ(changedOutsideDefectBlocks(painted.run.reencoded, painted.run.repaired, defects), 0);
}

TEST(IsolatedPixelDetection, RepairsA2x2ColouredBlockThatChromaSubsamplingSmears)
{
    struct Case {
        int channel;
        int x, y;  // odd positions straddle the 2 x 2 chroma cells
    };
    for (const Case c : {Case{0, 40, 40}, Case{1, 41, 40}, Case{2, 41, 41}, Case{-1, 40, 41}}) {
        const StarField plain = makeStarField(96, 96, 0, 11);  // a noisy, slightly graded background
        const Defect block{c.x, c.y, 2, 2, c.channel};
        const PaintedRun painted = repairPainted(plain.image, {block}, 250, {92, Sampling::S420});
        EXPECT_EQ(painted.score.defectPixelsFixed, 4) << "channel " << c.channel;
        EXPECT_EQ(changedOutsideDefectBlocks(painted.run.reencoded, painted.run.repaired, {block}), 0)
            << "channel " << c.channel;
    }
}

TEST(IsolatedPixelDetection, FindsColouredBlocksOnLightTextureByTheirChromaCells)
{
    // Coloured 2 x 2 blocks where three cameras' photographs are lightly textured: 4:2:0 coding spreads
    // the colour over the block's chroma cells and leaves a small rise in brightness, which the texture
    // around hides from the tests in R, G, B and luma. The cells' colour stands out.
    struct Case {
        const char* photograph;
        int x, y, channel, level;  // odd positions straddle the chroma cells
    };
    for (const Case c :
         {Case{"mobile_jolla.jpg", 1717, 2402, 2, 172}, Case{"hdr_canon_hdr_NO.jpg", 343, 1489, 2, 237},
          Case{"exif-org_fujifilm-dx10.jpg", 548, 201, 0, 171}, Case{"tests_36-memory_error.jpg", 1156, 135, 0, 216}}) {
        // A crop of 64 x 64 from a corner on the 16 x 16 grid, so that the JPEG blocks and the
        // chroma cells stay where they were.
        const int left = (c.x - 32) & ~15, top = (c.y - 32) & ~15;
        const RgbImage crop =
            cropOf(decodeJpeg(readFile(testsupport::fixturePath(c.photograph).string())), left, top, 64, 64);
        const Defect block{c.x - left, c.y - top, 2, 2, c.channel};
        const PaintedRun painted = repairPainted(crop, {block}, c.level, {92, Sampling::S420});
        EXPECT_EQ(painted.score.defectPixelsFixed, 4) << c.photograph;
        EXPECT_EQ(changedOutsideDefectBlocks(painted.run.reencoded, painted.run.repaired, {block}), 0) << c.photograph;
    }
}

}  // namespace
