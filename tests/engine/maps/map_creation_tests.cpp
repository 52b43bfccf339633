/*
 * Tests how a pixel map is made from a dark frame. `scanHotPixels` walks the frame column by
 * column and groups hot pixels, whose r+g+b exceeds the threshold, into rectangular blocks through
 * `addScannedBlock`. `writePixelMap` saves a commented header and one line per block, which
 * `readPixelMap` reads back. `createPixelMap` chains decoding, scanning and writing. The tests
 * trace how blocks merge, the limit on the number of blocks, and that a failed write leaves an
 * earlier file, a symbolic link and a device untouched.
 */
#include "maps/map_creation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "maps_test_helpers.h"
#include "support/test_support.h"

using mapstest::captureMessages;
using mapstest::makeBlock;
using testing::HasSubstr;

namespace {

// ---- scanning ----

struct HotPixel {
    int x;
    int y;
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

struct ScanCase {
    const char* name;
    int width;
    int height;
    std::vector<HotPixel> hotPixels;
    // The blocks in the order the scan appends them, as `makeBlock(x1, y1, x2, y2, radius, peak)`.
    std::vector<PixelMapEntry> expected;
};

// The frame is black, so only the listed pixels can exceed a threshold of 0 or more.
ImageRows makeDarkFrame(int width, int height, const std::vector<HotPixel>& hotPixels)
{
    ImageRows frame = testsupport::makeImage(width, height, 0, 0, 0);
    for (const HotPixel& pixel : hotPixels)
        testsupport::setPixel(frame, pixel.x, pixel.y, pixel.r, pixel.g, pixel.b);
    return frame;
}

void PrintTo(const ScanCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScanHotPixelsTest : public testing::TestWithParam<ScanCase> {};

// Each column's runs of vertically touching hot pixels become a block, or join an earlier block
// found by searching backward through the table. The order of `entries` is therefore column-major.
TEST_P(ScanHotPixelsTest, GroupsHotPixelsIntoBlocks)
{
    const ScanCase& c = GetParam();
    PixelMapTable table;
    // With threshold 10 a pixel is hot only when r+g+b is greater than 10: 3+3+4 = 10 is skipped,
    // and 4+4+3 = 11 is kept.
    scanHotPixels(makeDarkFrame(c.width, c.height, c.hotPixels), 10, table);
    EXPECT_EQ(table.entries, c.expected);
}

// The peak is the largest r+g+b in the block. 255+255+190 gives 700, merging 300 with 600 keeps
// 600 in either order, and 297 is 3 x 99. In SearchStopsAtABlockTwoColumnsBack, column 10 adds the
// blocks at rows 5 and 20, and column 11 joins the row-5 block. For column 12 the search meets the
// (10,20) block first, which ends at column 10, and stops, so (12,5) becomes a block of its own.
INSTANTIATE_TEST_SUITE_P(
    DarkFrames, ScanHotPixelsTest,
    testing::Values(
        ScanCase{"NothingAboveTheThreshold", 120, 60, {{20, 10, 3, 3, 4}}, {}},
        ScanCase{"SumAboveTheThresholdIsHot",
                 120,
                 60,
                 {{10, 10, 4, 4, 3}, {20, 10, 3, 3, 4}},
                 {makeBlock(10, 10, 10, 10, 1, 11)}},
        ScanCase{"SinglePixel", 120, 60, {{100, 50, 200, 200, 200}}, {makeBlock(100, 50, 100, 50, 1, 600)}},
        ScanCase{"VerticalRunKeepsItsHottestPixel",
                 120,
                 60,
                 {{100, 50, 100, 100, 100}, {100, 51, 255, 255, 190}, {100, 52, 150, 150, 150}},
                 {makeBlock(100, 50, 100, 52, 1, 700)}},
        ScanCase{"HorizontalNeighboursMerge",
                 120,
                 60,
                 {{100, 50, 100, 100, 100}, {101, 50, 200, 200, 200}},
                 {makeBlock(100, 50, 101, 50, 1, 600)}},
        ScanCase{"MergeKeepsTheEarlierPeak",
                 120,
                 60,
                 {{100, 50, 200, 200, 200}, {101, 50, 100, 100, 100}},
                 {makeBlock(100, 50, 101, 50, 1, 600)}},
        ScanCase{"DiagonalNeighboursStaySeparate",
                 120,
                 60,
                 {{100, 50, 99, 99, 99}, {101, 51, 99, 99, 99}},
                 {makeBlock(100, 50, 100, 50, 1, 297), makeBlock(101, 51, 101, 51, 1, 297)}},
        ScanCase{"ClusterGrowsToItsBoundingRectangle",
                 120,
                 60,
                 {{100, 50, 99, 99, 99}, {100, 51, 99, 99, 99}, {101, 51, 99, 99, 99}},
                 {makeBlock(100, 50, 101, 51, 1, 297)}},
        ScanCase{"RunsOfOneColumnStaySeparate",
                 120,
                 60,
                 {{5, 10, 99, 99, 99}, {5, 11, 99, 99, 99}, {5, 13, 99, 99, 99}},
                 {makeBlock(5, 10, 5, 11, 1, 297), makeBlock(5, 13, 5, 13, 1, 297)}},
        // The backward search stops at the block of (10, 20), which ends two columns before 12.
        ScanCase{"SearchStopsAtABlockTwoColumnsBack",
                 120,
                 60,
                 {{10, 5, 99, 99, 99}, {11, 5, 99, 99, 99}, {12, 5, 99, 99, 99}, {10, 20, 99, 99, 99}},
                 {makeBlock(10, 5, 11, 5, 1, 297), makeBlock(10, 20, 10, 20, 1, 297), makeBlock(12, 5, 12, 5, 1, 297)}},
        // A run touching two clusters joins the latest one only.
        ScanCase{
            "RunJoinsOneClusterOnly",
            120,
            60,
            {{10, 5, 99, 99, 99}, {10, 7, 99, 99, 99}, {11, 5, 99, 99, 99}, {11, 6, 99, 99, 99}, {11, 7, 99, 99, 99}},
            {makeBlock(10, 5, 10, 5, 1, 297), makeBlock(10, 5, 11, 7, 1, 297)}},
        ScanCase{"EdgesAndLastRowBelongToRuns",
                 40,
                 30,
                 {{0, 0, 99, 99, 99},
                  {20, 28, 99, 99, 99},
                  {20, 29, 99, 99, 99},
                  {30, 29, 99, 99, 99},
                  {39, 29, 99, 99, 99}},
                 {makeBlock(0, 0, 0, 0, 1, 297), makeBlock(20, 28, 20, 29, 1, 297), makeBlock(30, 29, 30, 29, 1, 297),
                  makeBlock(39, 29, 39, 29, 1, 297)}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(ScanHotPixels, NegativeThresholdMakesABlackFrameOneCluster)
{
    PixelMapTable table;
    // Every black pixel has intensity 0, which is greater than -1, so the whole 4 x 3 frame
    // becomes one block with a peak of 0.
    scanHotPixels(makeDarkFrame(4, 3, {}), -1, table);
    EXPECT_EQ(table.entries, std::vector<PixelMapEntry>{makeBlock(0, 0, 3, 2, 1, 0)});
}

TEST(ScanHotPixels, ReportsEveryClusterExpansionAtTheProgressLevel)
{
    const ImageRows frame = makeDarkFrame(120, 60, {{100, 50, 99, 99, 99}, {101, 50, 99, 99, 99}});
    PixelMapTable table;
    // The merge of (101,50) into the (100,50) block is reported once, and only at the progress
    // level.
    const std::string progress = captureMessages([&] { scanHotPixels(frame, 10, table); }, kProgressMessages);
    EXPECT_EQ(progress, "\nExpanding hot pixel cluster to [100,50] - [101,50]");

    PixelMapTable again;
    // The same scan at the report and step levels prints nothing.
    EXPECT_EQ(captureMessages([&] { scanHotPixels(frame, 10, again); }, kReportMessages | kStepMessages), "");
}

TEST(AddScannedBlock, StoresEveryBlockWithFixRadiusOne)
{
    PixelMapTable table;
    // The second block starts in column 4, next to column 3, and its rows 6-8 touch rows 4-6. It
    // merges into 3,4-4,8 with the larger peak, 450. Column 6 is not next to column 4, so it
    // starts a new block. Each stored radius becomes 1, whatever was passed (7, 5 or 0).
    addScannedBlock(table, makeBlock(3, 4, 3, 6, 7, 300));
    addScannedBlock(table, makeBlock(4, 6, 4, 8, 5, 450));
    addScannedBlock(table, makeBlock(6, 1, 6, 1, 0, 20));
    EXPECT_EQ(table.entries, (std::vector<PixelMapEntry>{makeBlock(3, 4, 4, 8, 1, 450), makeBlock(6, 1, 6, 1, 1, 20)}));
}

// Two rows with hot pixels alternating between them: every pixel is a cluster of its own.
ImageRows makeAlternatingFrame(int width)
{
    // The hot pixel moves between the rows at each column, so neighbours touch only diagonally and
    // each column makes one block.
    ImageRows frame = testsupport::makeImage(width, 2, 0, 0, 0);
    for (int x = 0; x < width; ++x)
        testsupport::setPixel(frame, x, x % 2, 255, 255, 255);
    return frame;
}

TEST(ScanHotPixels, StoresUpTo1048574Blocks)
{
    PixelMapTable table;
    // The last column, 1048573, is odd, so its hot pixel is in row 1. Its peak is 3 x 255 = 765.
    scanHotPixels(makeAlternatingFrame(1048574), 10, table);
    ASSERT_EQ(table.entries.size(), 1048574u);
    EXPECT_EQ(table.entries.back(), makeBlock(1048573, 1, 1048573, 1, 1, 765));
}

TEST(ScanHotPixels, OneBlockMoreEndsTheRun)
{
    const ImageRows frame = makeAlternatingFrame(1048575);
    PixelMapTable table;
    // One more column, and so one more block, ends the run with this message.
    EXPECT_EQ(testsupport::fatalErrorOf([&] { scanHotPixels(frame, 10, table); }),
              "There are at least 1048576 hot pixels in this file...This is either not a dark "
              "frame image and/or the detection threshold is too low. Try a higher threshold.\n");
}

// ---- writing ----

const char* const kMapHeader = "# Pixel Map File\n"
                               "#\n"
                               "# Dark-Frame image: dark frame.jpg\n"
                               "# Detection threshold: 12\n"
                               "#\n"
                               "# Column descriptions:\n"
                               "#   1: Hot pixel block (top left coordinate)\n"
                               "#   2: Hot pixel block (top right coordinate)\n"
                               "#   3: Hot pixel block (bottom left coordinate)\n"
                               "#   4: Hot pixel block (bottom right coordinate)\n"
                               "#   5: Hot pixel fix radius\n"
                               "#   6: Intensity of hottest pixel within block\n"
                               "#\n"
                               "\n";

TEST(WritePixelMap, WritesTheHeaderThenOneLinePerBlockThatReadsBack)
{
    testsupport::TemporaryFolder folder;
    const std::string path = (folder / "map.txt").string();
    EngineOptions options;
    options.inputFile = "dark frame.jpg";
    options.hotThreshold = 12;
    // The second block holds the smallest hot intensity above the default threshold, 11.
    const PixelMapTable table{{makeBlock(100, 50, 101, 51, 1, 700), makeBlock(3, 4, 3, 4, 1, 11)}};

    const std::string output = captureMessages([&] { writePixelMap(options, path, table); });

    // Each block line is x1|y1|x2|y2|radius|peak, following the header in table order.
    EXPECT_EQ(testsupport::readFileBytes(path), std::string(kMapHeader) + "100|50|101|51|1|700\n3|4|3|4|1|11\n");
    EXPECT_EQ(output, "\nMap file (" + path + ") created.");

    PixelMapTable readBack;
    captureMessages([&] { readPixelMap(path, readBack); });
    // Reading the map back gives the five geometry fields only, and the peak column is dropped.
    EXPECT_EQ(readBack.entries, (std::vector<PixelMapEntry>{makeBlock(100, 50, 101, 51, 1), makeBlock(3, 4, 3, 4, 1)}));
}

TEST(WritePixelMap, EmptyTableWritesTheHeaderOnly)
{
    testsupport::TemporaryFolder folder;
    const std::string path = (folder / "map.txt").string();
    // An existing file is fully replaced, even when the table is empty.
    testsupport::writeFileBytes(path, "old contents that must go\n");
    EngineOptions options;
    options.inputFile = "dark frame.jpg";
    options.hotThreshold = 12;

    captureMessages([&] { writePixelMap(options, path, PixelMapTable{}); });

    EXPECT_EQ(testsupport::readFileBytes(path), kMapHeader);
}

TEST(WritePixelMap, UncreatableFileEndsTheRun)
{
    testsupport::TemporaryFolder folder;
    // The parent folder does not exist, so the file cannot be created.
    const std::string path = (folder / "no such folder" / "map.txt").string();
    EXPECT_EQ(testsupport::fatalErrorOf([&] { writePixelMap(EngineOptions{}, path, PixelMapTable{}); }),
              "Could not create pixel map file\n");
}

TEST(WritePixelMapDeathTest, FailedWriteKeepsTheEarlierMapAndNeverReplacesADevice)
{
    // A map too large for the limit on file size (a full disk), written over an earlier map; and a
    // map path that links to a device refusing every write (a device of our own where we may make
    // one, so that a fault replaces no device of the system).
    testsupport::TemporaryFolder folder;
    const std::filesystem::path earlier = folder / "earlier.txt";
    testsupport::writeFileBytes(earlier, "1|2|3|4|5\n");
    std::filesystem::path full = folder / "full";
    // A device node is made in the test folder where permitted. Otherwise the test uses the
    // system's `/dev/full`.
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        full = "/dev/full";
    const std::filesystem::path linkToDevice = folder / "map.txt";
    std::filesystem::create_symlink(full, linkToDevice);
    // There are 10000 lines of 20 bytes each, far past the 4096-byte limit set in the child.
    const PixelMapTable table{std::vector<PixelMapEntry>(10000, makeBlock(100, 50, 101, 51, 1, 700))};

    // Each path runs in a child process. The child exits 0 only if `writePixelMap` ends with the
    // expected message.
    for (const std::filesystem::path& path : {earlier, linkToDevice}) {
        // In a child, so that the limit stays there.
        EXPECT_EXIT(
            {
                testsupport::limitFileSize(4096);
                const std::string error =
                    testsupport::fatalErrorOf([&] { writePixelMap(EngineOptions{}, path.string(), table); });
                std::exit(error == "Could not create pixel map file\n" ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << path;
    }
    // The failed write must leave the earlier map's bytes unchanged.
    EXPECT_EQ(testsupport::readFileBytes(earlier), "1|2|3|4|5\n");
    // The link stays a link, not replaced by a regular file, and the device node still exists.
    EXPECT_TRUE(std::filesystem::is_symlink(linkToDevice));
    EXPECT_TRUE(std::filesystem::is_character_file(full));
    // Any entry whose name starts with a dot would be a leftover temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path() << " left behind";
}

TEST(WritePixelMap, NoDarkFrameNameCanAddABlockLine)
{
    // Control characters in the name (line breaks among them); a name that would run past the 1023
    // bytes of one piece, which the reader would take as a line of its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dark\n1|1|1|1|1.jpg", "# Dark-Frame image: dark?1|1|1|1|1.jpg\n"},
        {"dark\r\n2|2|2|2|2\t", "# Dark-Frame image: dark??2|2|2|2|2?\n"},
        {std::string(1003, 'd') + "3|3|3|3|3.jpg",
         "# Dark-Frame image: ..." + std::string(986, 'd') + "3|3|3|3|3.jpg\n"},
    };
    // Control characters become '?'. The long name keeps its tail behind "...": 20 bytes of prefix
    // + 3 + 986 + 13 = 1022, and the newline makes 1023.
    for (const auto& [name, headerLine] : cases) {
        testsupport::TemporaryFolder folder;
        const std::string path = (folder / "map.txt").string();
        EngineOptions options;
        options.inputFile = name;
        captureMessages([&] { writePixelMap(options, path, PixelMapTable{}); });

        const std::string contents = testsupport::readFileBytes(path);
        // The threshold line follows the name line directly, so the name added no line. 10 is the
        // threshold written when `hotThreshold` is left unset.
        EXPECT_THAT(contents, HasSubstr("\n" + headerLine + "# Detection threshold: 10\n")) << name;
        PixelMapTable readBack;
        captureMessages([&] { readPixelMap(path, readBack); });
        // A header line that contains pipes must yield no block when read back.
        EXPECT_TRUE(readBack.entries.empty()) << name;
    }
}

// ---- from a dark-frame file ----

TEST(CreatePixelMap, ScansTheDarkFrameFileAndWritesItsBlocks)
{
    testsupport::TemporaryFolder folder;
    // (10,5) and (11,5) are neighbours in the same row and form one cluster, and (20,20) forms
    // another: 3 hot pixels in 2 clusters.
    ImageRows dark = makeDarkFrame(40, 30, {{10, 5, 200, 180, 160}, {11, 5, 90, 90, 90}, {20, 20, 255, 255, 255}});
    EngineOptions options;
    options.inputFile = (folder / "dark.jpg").string();
    options.pixelMapFile = (folder / "hot.map").string();
    options.outputFile = options.pixelMapFile;
    options.createMap = true;
    // The options ask for radius 6, but scanned blocks are written with radius 1.
    options.fixRadius = 6;
    testsupport::writeRgbTestJpeg(options.inputFile, dark);
    // The expected intensities are those of the decoded file, which may differ by 1 from `dark`.
    const ImageRows decoded = testsupport::decodeTestJpeg(options.inputFile);
    auto intensity = [&](int x, int y) {
        const std::uint8_t* pixel = decoded.pixel(x, y);
        return pixel[0] + pixel[1] + pixel[2];
    };
    // The merged block keeps the larger of its two decoded intensities.
    const int clusterPeak = std::max(intensity(10, 5), intensity(11, 5));

    const std::string output = captureMessages([&] { createPixelMap(options); });

    std::string header = kMapHeader;
    // 14 and 13 are the lengths of the replaced texts. The threshold becomes 10 because
    // `hotThreshold` is not set here.
    header.replace(header.find("dark frame.jpg"), 14, options.inputFile);
    header.replace(header.find("threshold: 12"), 13, "threshold: 10");
    EXPECT_EQ(testsupport::readFileBytes(options.pixelMapFile), header + "10|5|11|5|1|" + std::to_string(clusterPeak) +
                                                                    "\n20|20|20|20|1|" +
                                                                    std::to_string(intensity(20, 20)) + "\n");
    EXPECT_THAT(output, HasSubstr("\nLoading dark frame: " + options.inputFile + "\n"));
    EXPECT_THAT(output, HasSubstr("Width x Height: 40 x 30"));
    EXPECT_THAT(output, HasSubstr("\nScanning for hot pixels...\n"));
    EXPECT_THAT(output, HasSubstr("\nExpanding hot pixel cluster to [10,5] - [11,5]"));
    EXPECT_THAT(output, HasSubstr("\n3 hot pixels found in 2 clusters in dark frame: " + options.inputFile));
    EXPECT_THAT(output, testing::EndsWith("\nMap file (" + options.pixelMapFile + ") created."));
}

}  // namespace
