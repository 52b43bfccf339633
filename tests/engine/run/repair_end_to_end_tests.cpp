// Whole engine runs on small synthetic photographs, written as BMP so nothing lossy hides a pixel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// Width and height of every synthetic picture, in pixels.
constexpr int kSize = 40;
// Background level for all three channels.
constexpr int kGrey = 128;

// One pixel set to `value` in all three channels.
struct Spike {
    int x;
    int y;
    std::uint8_t value;
};

// A flat grey picture with two single hot pixels and one 2 x 2 hot block, all very hot at the
// default thresholds: their scores are (3v - 384) / 3 > 60.
const std::vector<Spike> kSpikes = {{10, 10, 250}, {20, 25, 200}, {30, 30, 230},
                                    {31, 30, 230}, {30, 31, 230}, {31, 31, 230}};

// Builds a grey kSize x kSize picture and overwrites each spike position with its value.
ImageRows spikyPicture()
{
    ImageRows picture = makeImage(kSize, kSize, kGrey, kGrey, kGrey);
    for (const Spike& spike : kSpikes)
        setPixel(picture, spike.x, spike.y, spike.value, spike.value, spike.value);
    return picture;
}

// The BMP's pixel (x, y), samples in R, G, B order.
std::array<int, 3> bmpPixel(const std::string& bmp, int width, int height, int x, int y)
{
    // BMP rows are padded to a multiple of 4 bytes. For width 40 this is 120 bytes with no
    // padding; for width 41 it is (123 + 3) / 4 * 4 = 124.
    const std::size_t rowSize = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // Pixel data starts after 54 header bytes, and rows are stored bottom-up, so y is flipped.
    const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * rowSize + static_cast<std::size_t>(x) * 3;
    // Each pixel is stored as B, G, R, so the bytes are read in reverse to return R, G, B.
    return {static_cast<unsigned char>(bmp.at(at + 2)), static_cast<unsigned char>(bmp.at(at + 1)),
            static_cast<unsigned char>(bmp.at(at))};
}

// Returns the largest absolute difference between `value` and any sample of any pixel in the kSize
// x kSize BMP.
int largestDeviationFrom(const std::string& bmp, int value)
{
    int largest = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int sample : bmpPixel(bmp, kSize, kSize, x, y))
                largest = std::max(largest, std::abs(sample - value));
    return largest;
}

// The count of the statistics line that ends with `label` in pass `pass`.
int statistic(const std::string& output, int pass, const std::string& label)
{
    // The search starts at this pass's header, so the first matching line after it is taken.
    const std::size_t passAt = output.find("\nPass #" + std::to_string(pass) + ":");
    EXPECT_NE(passAt, std::string::npos);
    // The tab and count come directly before the label, so "hot pixels found" cannot match a "very
    // hot pixels found" line.
    const std::regex line("\t(\\d+) \\([0-9.]+%\\) " + label);
    std::smatch match;
    const std::string rest = output.substr(passAt);
    if (!std::regex_search(rest, match, line))
        return -1;
    return std::stoi(match[1]);
}

// One run's switches and its expected counts.
struct Repair {
    std::vector<std::string> switches;
    int found;             // hot and very hot pixels
    int largestDeviation;  // from the grey background, anywhere in the output
    const char* what;
};

TEST(RepairEndToEnd, EachAlgorithmRepairsTheHotPixelsOfAFlatPicture)
{
    TemporaryFolder folder;
    writeRgbTestJpeg(folder / "in.jpg", spikyPicture());
    // The JPEG holds the background within 1 of grey; a repaired pixel comes back within that too.
    const std::vector<Repair> repairs = {
        {{}, 6, 1, "defaults: Neighbor Detection, Neighbor Median"},
        {{"-a0"}, 6, 1, "Sobel Edge 2 Point"},
        {{"-a1"}, 6, 1, "Border 2 Point"},
        {{"-a2"}, 6, 1, "Border Average at radius 3 reaches past the block"},
        {{"-a2", "-f1"}, 6, 38, "Border Average at radius 1 mixes the block's own pixels in"},
        {{"-g0", "-d1"}, 2, 102, "Border Detection at radius 1: the block's pixels reject each other"},
        {{"-g0", "-d2"}, 6, 1, "Border Detection at radius 2 sees past the block"},
        {{"-g0", "-d3", "-a1"}, 6, 1, "Border Detection at radius 3"},
        {{"-g1", "-g0", "-d3"}, 6, 1, "Neighbor then Border Detection"},
        {{"-g1", "-g2"}, 6, 1, "Neighbor then individual-channel detection"},
        {{"-p3"}, 6, 1, "three passes"},
        {{"-m1"}, 6, 1, "hot pixels only"},
        {{"-t40", "-x100", "-s50", "-h3"}, 6, 1, "other thresholds and halo radius"},
    };
    for (const Repair& repair : repairs) {
        std::vector<std::string> arguments = repair.switches;
        // Every run adds -o1, -v1 and the same input and output names, so each run overwrites the
        // previous out.bmp.
        arguments.insert(arguments.end(), {"-o1", "-v1", (folder / "in.jpg").string(), (folder / "out.bmp").string()});
        const ProcessResult result = runFleckfix(arguments);
        // ASSERT stops the test at the first run that fails, because the later checks would read a
        // missing or stale file.
        ASSERT_EQ(result.exitCode, 0) << repair.what << result.standardError;
        EXPECT_EQ(largestDeviationFrom(readFileBytes(folder / "out.bmp"), kGrey), repair.largestDeviation)
            << repair.what;
        const std::string& out = result.standardOutput;
        // Hot and very hot pixels are reported on separate lines, so their sum is compared with
        // the total.
        EXPECT_EQ(statistic(out, 1, "very hot pixels found") + statistic(out, 1, "hot pixels found"), repair.found)
            << repair.what;
        EXPECT_EQ(statistic(out, 1, "hot/very hot pixels replaced"), repair.found) << repair.what;
    }
}

// With -x100, the 200 pixel (score 72) is above the default hot threshold of 10 but not above 100,
// so it counts as hot. The 250 pixel (122) and the four block pixels (102 each) count as very hot,
// giving 1 and 5.
TEST(RepairEndToEnd, ThresholdsDecideBetweenHotAndVeryHot)
{
    TemporaryFolder folder;
    writeRgbTestJpeg(folder / "in.jpg", spikyPicture());
    // Scores: 122 for the 250 pixel, 72 for the 200 pixel, 102 for each pixel of the block.
    const ProcessResult result =
        runFleckfix({"-x100", "-o1", "-v1", (folder / "in.jpg").string(), (folder / "out.bmp").string()});
    EXPECT_EQ(statistic(result.standardOutput, 1, "hot pixels found"), 1);
    EXPECT_EQ(statistic(result.standardOutput, 1, "very hot pixels found"), 5);
}

// A black pixel is 128 below the grey background, so without -i nothing is replaced and the
// deviation exceeds 100. With -i both dark pixels are replaced.
TEST(RepairEndToEnd, InversionRepairsDeadPixels)
{
    TemporaryFolder folder;
    ImageRows picture = makeImage(kSize, kSize, kGrey, kGrey, kGrey);
    setPixel(picture, 15, 15, 0, 0, 0);
    setPixel(picture, 25, 12, 10, 5, 0);
    writeRgbTestJpeg(folder / "in.jpg", picture);

    const ProcessResult plain =
        runFleckfix({"-o1", "-v1", (folder / "in.jpg").string(), (folder / "plain.bmp").string()});
    EXPECT_EQ(statistic(plain.standardOutput, 1, "hot/very hot pixels replaced"), 0);
    EXPECT_GT(largestDeviationFrom(readFileBytes(folder / "plain.bmp"), kGrey), 100);

    const ProcessResult inverted =
        runFleckfix({"-i", "-o1", "-v1", (folder / "in.jpg").string(), (folder / "fixed.bmp").string()});
    EXPECT_EQ(statistic(inverted.standardOutput, 1, "hot/very hot pixels replaced"), 2);
    EXPECT_LE(largestDeviationFrom(readFileBytes(folder / "fixed.bmp"), kGrey), 3);
}

// The first pass repairs all six spikes, so the second pass finds nothing to replace and no halo
// pixels.
TEST(RepairEndToEnd, LaterPassesCountOnlyWhatTheyFind)
{
    TemporaryFolder folder;
    writeRgbTestJpeg(folder / "in.jpg", spikyPicture());
    const ProcessResult result =
        runFleckfix({"-p2", "-o1", "-v1", (folder / "in.jpg").string(), (folder / "out.bmp").string()});
    EXPECT_EQ(statistic(result.standardOutput, 1, "hot/very hot pixels replaced"), 6);
    EXPECT_EQ(statistic(result.standardOutput, 2, "hot/very hot pixels replaced"), 0);
    EXPECT_EQ(statistic(result.standardOutput, 2, "halo pixels replaced"), 0);
}

TEST(RepairEndToEnd, HotPixelsOnlyModeSkipsTheHaloSweep)
{
    TemporaryFolder folder;
    writeRgbTestJpeg(folder / "in.jpg", spikyPicture());
    // -v3 makes the run print its progress steps, so the absence of "Removing halos" shows that
    // the halo sweep did not run.
    const ProcessResult result =
        runFleckfix({"-m1", "-o1", "-v3", (folder / "in.jpg").string(), (folder / "out.bmp").string()});
    EXPECT_THAT(result.standardOutput, testing::Not(testing::HasSubstr("Removing halos")));
    EXPECT_EQ(statistic(result.standardOutput, 1, "halo pixels replaced"), 0);
}

TEST(RepairEndToEnd, SamplePhotographHasHotPixelsThatTheDefaultsRepair)
{
    TemporaryFolder folder;
    // The sample photograph is found relative to the fixtures folder.
    const std::string sample = std::string(FLECKFIX_FIXTURES_DIR) + "/../../samples/sample.jpg";
    const ProcessResult result = runFleckfix({"-v1", sample, (folder / "out.jpg").string()});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_GT(statistic(result.standardOutput, 1, "very hot pixels found"), 80);
}

}  // namespace
