// Pixel maps and dark frames through the built fleckfix binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/image_rows.h"
#include "maps_test_helpers.h"
#include "support/test_support.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using namespace testsupport;
using mapstest::readBmpPixels;

// A process that exits with status -1 is seen by its parent as 255, because only the low eight
// bits of an exit status reach it; runs that end on such an error are compared with this value.
constexpr int kStatusMinusOne = 255;

// Hot pixels of the test dark frame: a single pixel, a vertical pair, an L-shaped cluster, a 3 x 2
// block, and two pixels too near the edge for any repair.
const std::vector<std::pair<int, int>> kDarkFrameHotPixels = {
    {20, 20}, {30, 15}, {30, 16}, {45, 30}, {45, 31}, {46, 31}, {60, 40},
    {61, 40}, {62, 40}, {60, 41}, {61, 41}, {62, 41}, {2, 10},  {97, 60},
};

// A dark frame of the size of the Canon_40D fixture (100 x 68).
void writeDarkFrame(const std::filesystem::path& path, int width = 100, int height = 68)
{
    // The frame stays black except at the listed pixels, whose sum of 230 + 220 + 210 = 660 stands
    // far above the thresholds of 10 and 200 that the tests use.
    ImageRows dark = makeImage(width, height, 0, 0, 0);
    for (const auto& [x, y] : kDarkFrameHotPixels)
        setPixel(dark, x, y, 230, 220, 210);
    writeRgbTestJpeg(path, dark);
}

// A YCbCr photograph with bright spots where the dark frame is hot, so that grading and halo repair
// have something to do.
void writeSpottedPhotograph(const std::filesystem::path& path)
{
    // The gradient gives each pixel its own colour, red 40 to 139 and green 60 to 127, so the
    // spots of 250, 240, 235 stand well clear of every neighbour.
    ImageRows photograph = makeImage(100, 68, 70, 90, 60);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 68; ++y)
            setPixel(photograph, x, y, static_cast<std::uint8_t>(40 + x), static_cast<std::uint8_t>(60 + y), 90);
    for (const auto& [x, y] : kDarkFrameHotPixels)
        setPixel(photograph, x, y, 250, 240, 235);
    // Written through the YCbCr encoder, unlike the dark frame; the parameterised cases below
    // depend on this photograph being graded as YCbCr.
    writeTestJpeg(path, photograph, {.quality = 95});
}

// The text from the step that saves the output on: the statistics.
std::string statisticsOf(const std::string& standardOutput)
{
    // Everything from the saving step on is compared; a run that never prints that line yields an
    // empty string, so two such runs compare equal.
    const std::size_t at = standardOutput.find("Saving output file...");
    return at == std::string::npos ? std::string() : standardOutput.substr(at);
}

// With -f7 and -n, the dark frame is only turned into a map file; the header names the dark frame
// and the detection threshold, and the block lines follow the first blank line.
TEST(CreateMapCommand, WritesTheBlocksOfTheDarkFrame)
{
    TemporaryFolder folder;
    const std::string dark = (folder / "dark.jpg").string();
    const std::string map = (folder / "hot.map").string();
    writeDarkFrame(dark);

    const ProcessResult result = runFleckfix({dark, "-f7", "-n" + map});

    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    const std::string contents = readFileBytes(map);
    EXPECT_THAT(contents, testing::StartsWith("# Pixel Map File\n#\n# Dark-Frame image: " + dark +
                                              "\n# Detection threshold: 10\n#\n"));
    std::vector<std::string> blocks;
    // Each block line starts with the corner columns and rows, so the L-shaped cluster at (45,
    // 30), (45, 31), (46, 31) is expected as its bounding box 45|30|46|31.
    for (std::size_t at = contents.find("\n\n") + 2; at < contents.size();) {
        const std::size_t end = contents.find('\n', at);
        const std::string line = contents.substr(at, end - at);
        blocks.push_back(line.substr(0, line.rfind('|')));  // the peak intensity may be off by a few
        at = end + 1;
    }
    // The two pixels too near the edge, (2, 10) and (97, 60), are still written as blocks; the
    // expected order rises with the left column.
    EXPECT_THAT(blocks, testing::ElementsAre("2|10|2|10|1", "20|20|20|20|1", "30|15|30|16|1", "45|30|46|31|1",
                                             "60|40|62|41|1", "97|60|97|60|1"));
    EXPECT_THAT(result.standardOutput, HasSubstr("\nUsing dark frame image to detect hot pixels: " + dark));
    EXPECT_THAT(result.standardOutput, HasSubstr("\n15 hot pixels found in 6 clusters in dark frame: " + dark));
    EXPECT_THAT(result.standardOutput, HasSubstr("\nMap file (" + map + ") created."));
    // At the default level of detail no cluster expansion is printed; the next test shows it at
    // -v4.
    EXPECT_THAT(result.standardOutput, Not(HasSubstr("Expanding")));
}

TEST(CreateMapCommand, ProgressLevelShowsClusterExpansionAndThresholdIsComparedWithTheSum)
{
    TemporaryFolder folder;
    const std::string dark = (folder / "dark.jpg").string();
    const std::string map = (folder / "hot.map").string();
    writeDarkFrame(dark);

    // At -v4 the expansion of each cluster is printed, and the summary line with the count of hot
    // pixels is not.
    const ProcessResult verbose = runFleckfix({dark, "-v4", "-n" + map});
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_THAT(verbose.standardOutput, HasSubstr("\nExpanding hot pixel cluster to [45,30] - [46,31]"));
    EXPECT_THAT(verbose.standardOutput, Not(HasSubstr("hot pixels found")));

    // The threshold is compared with R + G + B: 250 hides pixels of 70, 70, 70.
    ImageRows dim = makeImage(100, 68, 0, 0, 0);
    for (const auto& [x, y] : kDarkFrameHotPixels)
        setPixel(dim, x, y, 70, 70, 70);
    writeRgbTestJpeg(dark, dim);
    // Pixels of 70, 70, 70 sum to about 210, above 200, so the 3 x 2 block at (60, 40) still
    // appears in the map.
    ASSERT_EQ(runFleckfix({dark, "-t200", "-n" + map}).exitCode, 0);
    EXPECT_THAT(readFileBytes(map), HasSubstr("\n60|40|62|41|1|"));
    const ProcessResult insensitive = runFleckfix({dark, "-t250", "-n" + map});
    EXPECT_EQ(insensitive.exitCode, 0);
    // At 250 the sum of about 210 falls short everywhere, so nothing is found and the map ends
    // right after its header and a blank line.
    EXPECT_THAT(insensitive.standardOutput, HasSubstr("\n0 hot pixels found in 0 clusters in dark frame: " + dark));
    EXPECT_THAT(readFileBytes(map), testing::EndsWith("#   6: Intensity of hottest pixel within block\n#\n\n"));
}

// Two runs writing the same map file at once must leave one run's complete output and never a mix
// of both.
TEST(CreateMapCommand, RunsWritingOneMapAtOnceLeaveOneOfTheirMapsWhole)
{
    // A dark frame of many hot pixels, half of them too faint for the second run's threshold, so
    // that the two maps differ and take a while to write.
    TemporaryFolder folder;
    const std::string dark = (folder / "dark.jpg").string();
    ImageRows frame = makeImage(600, 400, 0, 0, 0);
    // Every third pixel is hot, with a red of 250 (sum 370) or 60 (sum 180), so -t200 keeps only
    // half of them while -t10 keeps all.
    for (int y = 1; y < 400; y += 3)
        for (int x = 1; x < 600; x += 3)
            setPixel(frame, x, y, (x + y) % 2 == 0 ? 250 : 60, 60, 60);
    writeRgbTestJpeg(dark, frame);
    std::vector<std::string> maps;
    for (const char* threshold : {"-t10", "-t200"}) {
        // Each threshold is first run alone to record the complete map it writes, as a reference
        // for the shared runs.
        ASSERT_EQ(runFleckfix({"-v0", threshold, dark, "-n" + (folder / "alone.map").string()}).exitCode, 0);
        maps.push_back(readFileBytes(folder / "alone.map"));
    }
    // Unless the two maps differ, the check below could not tell a whole map from an interleaved
    // one.
    ASSERT_TRUE(maps[0] != maps[1]);

    const std::string shared = "-n" + (folder / "shared.map").string();
    // Three rounds give the two writers several chances to overlap.
    for (int round = 0; round < 3; ++round) {
        std::future<ProcessResult> first = std::async(std::launch::async, [&] {
            return runFleckfix({"-v0", "-t10", dark, shared});
        });
        std::future<ProcessResult> second = std::async(std::launch::async, [&] {
            return runFleckfix({"-v0", "-t200", dark, shared});
        });
        EXPECT_EQ(first.get().exitCode, 0);
        EXPECT_EQ(second.get().exitCode, 0);
        const std::string written = readFileBytes(folder / "shared.map");
        // The shared file must equal one of the two reference maps byte for byte.
        EXPECT_TRUE(written == maps[0] || written == maps[1]) << "round " << round;
    }
}

TEST(MapRepairCommand, RepairsTheListedBlocksInOnePass)
{
    TemporaryFolder folder;
    const std::string photograph = (folder / "photo.jpg").string();
    const std::string map = (folder / "hot.map").string();
    const std::string output = (folder / "out.jpg").string();
    writeSpottedPhotograph(photograph);
    // Only the single pixel at (20, 20) and the 2 x 2 block at (45, 30) count; the comment line
    // and the line starting with -1 are not counted, and the Windows line ending and the sixth
    // field are accepted.
    writeFileBytes(map, "# two blocks and a line that is not one\n20|20|20|20|3\r\n-1|2|3|4|5\n45|30|46|31|2|600\n");

    const ProcessResult result = runFleckfix({photograph, output, "-p5", "-r" + map});

    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_THAT(result.standardOutput, HasSubstr("\nFound 2 valid lines in map file: " + map + "\n"));
    EXPECT_THAT(result.standardOutput, HasSubstr("\nRemoving hot pixels and halos"));
    // The pixel at (20, 20) and the four of the block give 5 pixels, which is 5 of 6800, or 0.07%.
    EXPECT_THAT(result.standardOutput, HasSubstr("\t5 (0.07%) hot/very hot pixels replaced"));
    EXPECT_THAT(result.standardOutput, Not(HasSubstr("Pass #2")));
    const ImageRows repaired = decodeTestJpeg(output);
    EXPECT_LT(repaired.pixel(20, 20)[0], 150) << "the spot at (20, 20) is gone";
    EXPECT_LT(repaired.pixel(46, 31)[0], 150) << "the spot at (46, 31) is gone";
    // (30, 15) is hot in the photograph but missing from this map, so the run must leave it
    // bright.
    EXPECT_GT(repaired.pixel(30, 15)[0], 200) << "the spot at (30, 15) is not in the map";
}

TEST(MapRepairCommand, MissingMapFileEndsTheRun)
{
    TemporaryFolder folder;
    const std::string output = (folder / "out.jpg").string();
    const ProcessResult result =
        runFleckfix({fixturePath("Canon_40D.jpg").string(), output, "-r" + (folder / "missing.map").string()});
    // A map file that cannot be opened ends the run with status -1, not 1.
    EXPECT_EQ(result.exitCode, kStatusMinusOne);
    EXPECT_THAT(result.standardError, HasSubstr("\n\nError: Map file could not be opened\n\n"));
}

// One parameterised case: the photograph to repair and the switches appended to both the map run
// and the dark-frame run.
struct EquivalenceCase {
    const char* name;
    const char* photograph;  // "spotted" for the synthetic YCbCr photograph, else a fixture
    std::vector<std::string> switches;
};

// gtest prints the case's name in failure messages instead of dumping its bytes.
void PrintTo(const EquivalenceCase& c, std::ostream* out)
{
    *out << c.name;
}

// A map written by -n from a dark frame and read back by -r repairs exactly what -k repairs with that
// dark frame: same output file, same statistics.
class MapEqualsDarkFrameTest : public testing::TestWithParam<EquivalenceCase> {};

TEST_P(MapEqualsDarkFrameTest, MapFromDarkFrameRepairsLikeTheDarkFrame)
{
    const EquivalenceCase& c = GetParam();
    TemporaryFolder folder;
    const std::string dark = (folder / "dark.jpg").string();
    const std::string map = (folder / "hot.map").string();
    std::string photograph = (folder / "photo.jpg").string();
    if (std::string(c.photograph) == "spotted")
        writeSpottedPhotograph(photograph);
    else
        photograph = fixturePath(c.photograph).string();
    writeDarkFrame(dark);
    // The map is written with the default threshold; the same dark frame is then given to -k, so
    // both runs start from the same hot pixels.
    ASSERT_EQ(runFleckfix({dark, "-n" + map}).exitCode, 0);

    std::vector<std::string> withMap = {photograph, (folder / "from-map.jpg").string(), "-r" + map};
    std::vector<std::string> withDarkFrame = {photograph, (folder / "from-dark.jpg").string(), "-k" + dark};
    withMap.insert(withMap.end(), c.switches.begin(), c.switches.end());
    withDarkFrame.insert(withDarkFrame.end(), c.switches.begin(), c.switches.end());
    const ProcessResult mapRun = runFleckfix(withMap);
    const ProcessResult darkRun = runFleckfix(withDarkFrame);

    ASSERT_EQ(mapRun.exitCode, 0) << mapRun.standardError;
    ASSERT_EQ(darkRun.exitCode, 0) << darkRun.standardError;
    // Byte-for-byte equality of the two output files, not just close pixel values, is required.
    EXPECT_TRUE(readFileBytes(folder / "from-map.jpg") == readFileBytes(folder / "from-dark.jpg"))
        << "the two output files differ";
    EXPECT_EQ(statisticsOf(mapRun.standardOutput), statisticsOf(darkRun.standardOutput));
    // 13 of 6800 pixels is 0.19%; 15 pixels are found but fewer are replaced, matching the two
    // frame pixels the file's own list calls too near the edge for any repair.
    EXPECT_THAT(statisticsOf(darkRun.standardOutput), HasSubstr("\t13 (0.19%) hot/very hot pixels replaced"));
    EXPECT_THAT(darkRun.standardOutput, HasSubstr("\n15 hot pixels found in 6 clusters in dark frame: " + dark));
}

// The spotted photograph is YCbCr: both runs must grade it by 3 x Y.
INSTANTIATE_TEST_SUITE_P(
    Photographs, MapEqualsDarkFrameTest,
    testing::Values(EquivalenceCase{"SpottedYCbCr", "spotted", {}},
                    EquivalenceCase{"SpottedBorder4Point", "spotted", {"-a4", "-h3", "-x40"}},
                    EquivalenceCase{"CanonWideFixRadius", "Canon_40D.jpg", {"-f6"}},
                    EquivalenceCase{"CanonSobelBorderDetectionRgb", "Canon_40D.jpg", {"-a0", "-g0", "-y"}},
                    EquivalenceCase{"CanonBorderAverageBmp", "Canon_40D.jpg", {"-a2", "-o1"}}),
    [](const testing::TestParamInfo<EquivalenceCase>& info) { return std::string(info.param.name); });

TEST(DarkFrameCommand, MissingOrUndecodableDarkFrame)
{
    TemporaryFolder folder;
    const std::string output = (folder / "out.jpg").string();
    const std::string missing = (folder / "missing.jpg").string();
    const std::string broken = fixturePath("broken/not-a-jpeg.jpg").string();
    const std::string photograph = fixturePath("Canon_40D.jpg").string();

    // Repair (-k alone) and subtraction (-a5 -k) load the dark frame alike.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, std::vector<std::string>{"-a5"}}) {
        std::vector<std::string> arguments = {photograph, output};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        const std::string label = mode.empty() ? "repair" : "subtraction";

        arguments.push_back("-k" + missing);
        const ProcessResult notThere = runFleckfix(arguments);
        EXPECT_EQ(notThere.exitCode, 1) << label;
        EXPECT_THAT(notThere.standardError, HasSubstr("Error - can't open input file " + missing)) << label;

        // The output is removed first so that the existence check below reflects only the run on
        // the undecodable file.
        std::filesystem::remove(output);
        arguments.back() = "-k" + broken;
        const ProcessResult notAJpeg = runFleckfix(arguments);
        // A file that is not a JPEG ends the run with status -1 and writes no output, while a
        // missing file gives status 1.
        EXPECT_EQ(notAJpeg.exitCode, kStatusMinusOne) << label;
        EXPECT_THAT(notAJpeg.standardError, HasSubstr("Not a JPEG file")) << label;
        EXPECT_FALSE(std::filesystem::exists(output)) << label;
    }
}

TEST(DarkFrameCommand, SubtractionTakesTheScaledDarkFrameFromEverySample)
{
    TemporaryFolder folder;
    const std::string dark = (folder / "dark.jpg").string();
    const std::string output = (folder / "out.bmp").string();
    const std::string photograph = fixturePath("Canon_40D.jpg").string();
    ImageRows darkImage = makeImage(100, 68, 0, 0, 0);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 68; ++y)
            setPixel(darkImage, x, y, static_cast<std::uint8_t>(2 * x), static_cast<std::uint8_t>(3 * y), 100);
    writeRgbTestJpeg(dark, darkImage);

    // The output is read back as BMP, which is lossless, so each sample can be compared exactly.
    const ProcessResult result = runFleckfix({photograph, output, "-o1", "-a5", "-u70", "-k" + dark});

    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_THAT(result.standardOutput, HasSubstr("\nLoading dark frame...\nDoing dark frame subtraction...\n"));
    EXPECT_THAT(result.standardOutput, HasSubstr("\nDark frame subtraction complete"));
    const ImageRows input = decodeTestJpeg(photograph);
    const ImageRows darkSamples = decodeTestJpeg(dark);
    const ImageRows written = readBmpPixels(output);
    ASSERT_EQ(written.width(), 100);
    ASSERT_EQ(written.height(), 68);
    // The opacity goes through float: a dark sample of 100 times the float nearest 0.70 is just
    // under 70 and truncates to 69, and the test expects exactly that.
    const double opacity = static_cast<double>(static_cast<float>(70 * 0.01));
    for (int y = 0; y < 68; ++y)
        for (int x = 0; x < 100; ++x)
            for (int c = 0; c < 3; ++c) {
                // Each channel loses the truncated scaled dark sample and is clamped at 0, so a
                // dark sample larger than the photograph's leaves black.
                const int expected = input.pixel(x, y)[c] - static_cast<int>(darkSamples.pixel(x, y)[c] * opacity);
                ASSERT_EQ(written.pixel(x, y)[c], expected < 0 ? 0 : expected) << x << ", " << y << ", " << c;
            }
}

TEST(DarkFrameCommand, SubtractionRefusesADarkFrameOfAnotherSizeButRepairAcceptsIt)
{
    TemporaryFolder folder;
    const std::string dark = (folder / "dark.jpg").string();
    const std::string output = (folder / "out.jpg").string();
    const std::string photograph = fixturePath("Canon_40D.jpg").string();
    // One column wider than the 100 x 68 photograph.
    writeDarkFrame(dark, 101, 68);

    const ProcessResult subtraction = runFleckfix({photograph, output, "-a5", "-k" + dark});
    EXPECT_EQ(subtraction.exitCode, kStatusMinusOne);
    EXPECT_THAT(subtraction.standardError,
                HasSubstr("Error: Cannot perform dark frame correction because the dark frame has different \n"
                          "dimensions (101 x 68) than the input file (100 x 68)"));
    // The refused subtraction must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(output));

    const ProcessResult repair = runFleckfix({photograph, output, "-k" + dark});
    EXPECT_EQ(repair.exitCode, 0) << repair.standardError;
    // Repair accepts the wider frame and replaces the same 13 pixels as with a frame of matching
    // size.
    EXPECT_THAT(repair.standardOutput, HasSubstr("\t13 (0.19%) hot/very hot pixels replaced"));
}

}  // namespace
