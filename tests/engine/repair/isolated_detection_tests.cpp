// Isolated Pixel Detection (-g3) through the built engine, on JPEGs made the way cameras make them:
// it repairs painted hot pixels and leaves stars, texture and the rest of the photograph alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

RgbImage cropOf(const RgbImage& image, int left, int top, int width, int height)
{
    RgbImage crop(width, height);
    for (int y = 0; y < height; ++y)
        std::copy_n(image.pixel(left, top + y), 3 * width, crop.pixel(0, y));
    return crop;
}

TEST(IsolatedPixelDetection, RepairsEveryPaintedDefectOfAPhotographAndChangesNothingElse)
{
    const RgbImage photograph = cropOf(decodeJpeg(readFile(testsupport::fixturePath("mobile_jolla.jpg").string())),
                                       800, 600, 1200, 900);
    for (const JpegSettings jpeg : {JpegSettings{92, Sampling::S420}, JpegSettings{85, Sampling::S444}}) {
        RgbImage painted = photograph;
        std::mt19937 random(3);
        PaintSettings paint;
        paint.lowestLevel = 230;
        const std::vector<Defect> defects = paintDefects(painted, paint, random);
        ASSERT_GT(defects.size(), 200u);
        const RgbImage ceiling = decodeJpeg(encodeJpeg(photograph, jpeg));
        const EngineRun run = runEngine(painted, jpeg, {"-g3"});
        EXPECT_EQ(scoreRepair(ceiling, run.painted, run.repaired, defects).defectPixelsFixed,
                  scoreRepair(ceiling, run.painted, run.repaired, defects).defectPixels)
            << "q" << jpeg.quality;
        // Away from the defects, nothing differs from the same file re-encoded without repairs.
        EXPECT_EQ(scoreRepair(ceiling, run.reencoded, run.repaired, defects).changedElsewhere, 0) << "q" << jpeg.quality;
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
    RgbImage painted = sky.image;
    std::vector<Defect> defects;
    for (const PointOfInterest& star : stars) {
        const Defect defect{star.x + 12, star.y + 7, 1, 1, -1};
        paintDefect(painted, defect, 220);
        defects.push_back(defect);
    }
    const JpegSettings jpeg{95, Sampling::S420};
    const RgbImage ceiling = decodeJpeg(encodeJpeg(sky.image, jpeg));
    const EngineRun run = runEngine(painted, jpeg, {"-g3"});
    const RepairScore score = scoreRepair(ceiling, run.painted, run.repaired, defects);
    EXPECT_EQ(score.defectPixelsFixed, score.defectPixels);
    for (std::size_t star = 0; star < stars.size(); ++star) {
        RepairScore starScore;
        scoreStars(ceiling, run.repaired, sky.background, {stars[star]}, starScore);
        EXPECT_GE(starScore.starPeakKept, 95.0) << "sigma " << sigmas[star / 3] << ", offset " << offsets[star % 3][0]
                                                << ", " << offsets[star % 3][1];
    }
}

TEST(IsolatedPixelDetection, LeavesFineTextureAlone)
{
    // Foliage, text, brick, fabric and hair hold many pixels brighter than all their neighbours.
    for (const RgbImage& texture : {makeFoliageScene(320, 240, 8), makeDetailScene(320, 240, 9)}) {
        const JpegSettings jpeg{92, Sampling::S420};
        const EngineRun isolated = runEngine(texture, jpeg, {"-g3"});
        const EngineRun neighbor = runEngine(texture, jpeg, {"-g1"});
        const std::int64_t changedByIsolated = pixelsDifferingBy(isolated.reencoded, isolated.repaired, 10);
        const std::int64_t changedByNeighbor = pixelsDifferingBy(neighbor.reencoded, neighbor.repaired, 10);
        EXPECT_LE(changedByIsolated * 1000, static_cast<std::int64_t>(texture.width) * texture.height);
        EXPECT_LE(changedByIsolated * 20, changedByNeighbor);
    }
}

TEST(IsolatedPixelDetection, RepairsA2x2ColouredBlockThatChromaSubsamplingSmears)
{
    struct Case {
        int channel;
        int x, y;  // odd positions straddle the 2 x 2 chroma cells
    };
    for (const Case c : {Case{0, 40, 40}, Case{1, 41, 40}, Case{2, 41, 41}, Case{-1, 40, 41}}) {
        StarField plain = makeStarField(96, 96, 0, 11);  // a noisy, slightly graded background
        RgbImage painted = plain.image;
        const Defect block{c.x, c.y, 2, 2, c.channel};
        paintDefect(painted, block, 250);
        const JpegSettings jpeg{92, Sampling::S420};
        const RgbImage ceiling = decodeJpeg(encodeJpeg(plain.image, jpeg));
        const EngineRun run = runEngine(painted, jpeg, {"-g3"});
        EXPECT_EQ(scoreRepair(ceiling, run.painted, run.repaired, {block}).defectPixelsFixed, 4)
            << "channel " << c.channel;
        EXPECT_EQ(scoreRepair(ceiling, run.reencoded, run.repaired, {block}).changedElsewhere, 0)
            << "channel " << c.channel;
    }
}

}  // namespace
