/*
 * Tests pixel-map reading and block repair. readPixelMapLine is checked on single lines, and
 * readPixelMap on whole files: order, line-length cuts, the line limit, zero bytes and unopenable
 * paths. repairBlocks is driven through the BlockRepair fixture for margins, radius-zero blocks,
 * hot grading and halos, overlapping blocks, empty tables and the refill of a learned block's
 * core. grownBlockCore, repairFromMap with its undo log, and isLearnedMapFile are also covered.
 * Expectations pin both the pixels written to work and the PassCounters of pass 1, and for reading
 * they also pin the message text. Each repair test builds its own options, state and images, so no
 * test depends on another.
 */
#include "maps/pixel_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/pass_statistics.h"
#include "common/pixel_undo_log.h"
#include "maps/map_learning.h"
#include "maps_test_helpers.h"
#include "repair/algorithm_selection.h"
#include "support/test_support.h"

using mapstest::captureMessages;
using mapstest::makeBlock;
using mapstest::samplesOf;
using testing::HasSubstr;

namespace {

// ---- map lines ----

struct MapLineCase {
    std::string line;
    // nullopt for lines that must be rejected; otherwise the entry the line must read as.
    std::optional<PixelMapEntry> expected;
};

// Shows the raw line in quotes, so a failing parameter is named by its text.
void PrintTo(const MapLineCase& c, std::ostream* out)
{
    *out << '"' << c.line << '"';
}

class MapLineReading : public testing::TestWithParam<MapLineCase> {};

TEST_P(MapLineReading, ReadsFiveNumbersOrNothing)
{
    const MapLineCase& c = GetParam();
    const std::optional<PixelMapEntry> entry = readPixelMapLine(c.line);
    // Presence is asserted first, so a wrong rejection or acceptance stops before an empty
    // optional could be dereferenced.
    ASSERT_EQ(entry.has_value(), c.expected.has_value()) << "line: " << c.line;
    if (entry) {
        EXPECT_EQ(*entry, *c.expected) << "line: " << c.line;
    }
}

// Accepted lines show that a sixth field and any text after the fifth number are ignored, that
// leading whitespace and a '+' are allowed, and that spaces may follow a '|' but not precede one.
// They also show -0 reads as 0 and INT_MAX is kept. Rejected lines cover comments, blank lines,
// four numbers, a trailing empty field, other separators, a sign apart from its digits, a leading
// letter, negatives and values beyond int.
INSTANTIATE_TEST_SUITE_P(
    Lines, MapLineReading,
    testing::Values(MapLineCase{"10|20|12|22|3", makeBlock(10, 20, 12, 22, 3)},
                    MapLineCase{"10|20|12|22|3|250", makeBlock(10, 20, 12, 22, 3)},
                    MapLineCase{"10|20|12|22|3\n", makeBlock(10, 20, 12, 22, 3)},
                    MapLineCase{"10|20|12|22|3\r\n", makeBlock(10, 20, 12, 22, 3)},
                    MapLineCase{"10|20|12|22|3 trailing words", makeBlock(10, 20, 12, 22, 3)},
                    MapLineCase{"10| 20| 12| 22| 3", makeBlock(10, 20, 12, 22, 3)},
                    MapLineCase{"  \t10|+20|12|22|+3", makeBlock(10, 20, 12, 22, 3)},
                    MapLineCase{"0|0|0|-0|0", makeBlock(0, 0, 0, 0, 0)},
                    MapLineCase{"2147483647|1|1|1|1", makeBlock(2147483647, 1, 1, 1, 1)},
                    MapLineCase{"# Pixel Map File", std::nullopt}, MapLineCase{"", std::nullopt},
                    MapLineCase{"\n", std::nullopt}, MapLineCase{"10|20|12|22", std::nullopt},
                    MapLineCase{"10|20|12|22|", std::nullopt}, MapLineCase{"10 |20|12|22|3", std::nullopt},
                    MapLineCase{"10|20|12|22 |3", std::nullopt}, MapLineCase{"10,20,12,22,3", std::nullopt},
                    MapLineCase{"- 1|5|5|5|3", std::nullopt}, MapLineCase{"x10|20|12|22|3", std::nullopt},
                    // Negative numbers are never stored.
                    MapLineCase{"-1|5|5|5|3", std::nullopt}, MapLineCase{"5|5|5|5|-3", std::nullopt},
                    // Numbers outside int are unreadable rather than wrapped into some other position.
                    MapLineCase{"2147483648|1|1|1|1", std::nullopt},
                    MapLineCase{"99999999999999999999|1|1|1|1", std::nullopt}));

// ---- map files ----

TEST(ReadPixelMap, KeepsValidLinesInOrderAndGoesOnAfterANegativeLine)
{
    testsupport::TemporaryFolder folder;
    const std::string path = (folder / "map.txt").string();
    // Header lines, the blank line, the negative line and the four-number line are skipped.
    // Reading carries on past the negative line, and the last line still counts without a closing
    // newline.
    testsupport::writeFileBytes(path, "# Pixel Map File\r\n#\r\n\r\n"
                                      "10|20|12|22|3|250\r\n"
                                      "-1|5|5|5|3\n"
                                      "10|20|12|22\n"
                                      "7|8|9|10|2\n"
                                      "30|31|32|33|0");

    PixelMapTable table;
    const std::string output = captureMessages([&] { readPixelMap(path, table); });

    EXPECT_THAT(table.entries, testing::ElementsAre(makeBlock(10, 20, 12, 22, 3), makeBlock(7, 8, 9, 10, 2),
                                                    makeBlock(30, 31, 32, 33, 0)));
    // The exact text pins the layout: blank line, heading, blank line, then the count followed by
    // the path.
    EXPECT_EQ(output, "\nReading map file\n\nFound 3 valid lines in map file: " + path + "\n");
}

TEST(ReadPixelMap, ReadsLinesLongerThan1023CharactersAsSeveralLines)
{
    testsupport::TemporaryFolder folder;
    const std::string path = (folder / "map.txt").string();
    std::string first = "1|2|3|4|5";
    // Exactly 1023 characters, so this piece ends on its own and holds one whole entry.
    first.resize(1023, ' ');
    // The second piece begins where the first one was cut: a whole entry, then a cut-off number.
    std::string second = "6|7|8|9|1";
    // These 1020 characters plus the "123" fill the second 1023-character piece, so 123 is
    // trailing text after a whole entry. The next piece starts "|4|5|6|7" and is rejected, while
    // "11|12|13|14|2" on the next line is read normally.
    second.resize(1023 - 3, ' ');
    testsupport::writeFileBytes(path, first + second + "123|4|5|6|7\r\n" + "11|12|13|14|2\n");

    PixelMapTable table;
    captureMessages([&] { readPixelMap(path, table); });

    EXPECT_THAT(table.entries,
                testing::ElementsAre(makeBlock(1, 2, 3, 4, 5), makeBlock(6, 7, 8, 9, 1), makeBlock(11, 12, 13, 14, 2)));
}

TEST(ReadPixelMap, UsesTheFirst1048576ValidLinesAndWarnsAboutTheRest)
{
    testsupport::TemporaryFolder folder;
    const std::string path = (folder / "map.txt").string();
    std::string contents = "# header\n";
    // 1048578 data lines after a header; only the first 1048576, numbered 0 to 1048575, may be
    // kept.
    for (int line = 0; line < 1048576 + 2; ++line)
        contents += std::to_string(line) + "|1|1|1|1\n";
    testsupport::writeFileBytes(path, contents);

    PixelMapTable table;
    const std::string output = captureMessages([&] { readPixelMap(path, table); });

    ASSERT_EQ(table.entries.size(), 1048576u);
    EXPECT_EQ(table.entries.back(), makeBlock(1048575, 1, 1, 1, 1));
    // Apart from the count line, only these substrings of the warning are checked: the limit
    // itself and the word "smaller".
    EXPECT_THAT(output, HasSubstr("Found 1048576 valid lines in map file: " + path));
    EXPECT_THAT(output, HasSubstr("1048576"));
    EXPECT_THAT(output, HasSubstr("smaller"));
}

TEST(ReadPixelMap, EmptyFileGivesAnEmptyTable)
{
    testsupport::TemporaryFolder folder;
    const std::string path = (folder / "map.txt").string();
    testsupport::writeFileBytes(path, "");

    PixelMapTable table;
    const std::string output = captureMessages([&] { readPixelMap(path, table); });

    EXPECT_TRUE(table.entries.empty());
    // An empty file is not an error: the count message still appears, with 0.
    EXPECT_THAT(output, HasSubstr("Found 0 valid lines in map file: " + path));
}

TEST(ReadPixelMap, ZeroByteEndsItsLine)
{
    testsupport::TemporaryFolder folder;
    const std::string path = (folder / "map.txt").string();
    // The file holds 1|2|3|4|5, a zero byte and 6|7|8|9|1 on one line, then 2|3|4|5|6. The length
    // 11 keeps the zero byte in the second piece, and splitting the literal keeps \0 and 6 from
    // reading as a single octal escape.
    testsupport::writeFileBytes(path, std::string("1|2|3|4|5\0|9\n") +
                                          std::string("\0"
                                                      "6|7|8|9|1\n",
                                                      11) +
                                          "2|3|4|5|6\n");

    PixelMapTable table;
    captureMessages([&] { readPixelMap(path, table); });

    // Everything after the zero byte on its line is dropped, so 6|7|8|9|1 is never read.
    EXPECT_THAT(table.entries, testing::ElementsAre(makeBlock(1, 2, 3, 4, 5), makeBlock(2, 3, 4, 5, 6)));
}

TEST(ReadPixelMap, EndlessStreamStopsAtTheByteLimitWithTheWarning)
{
    if (!std::filesystem::exists("/dev/zero"))
        GTEST_SKIP() << "no /dev/zero on this system";
    PixelMapTable table;
    // /dev/zero never ends and holds only zero bytes, so no valid line appears; the reader has to
    // stop on its limit instead of reading forever.
    const std::string output = captureMessages([&] { readPixelMap("/dev/zero", table); });

    EXPECT_TRUE(table.entries.empty());
    EXPECT_THAT(output, HasSubstr("Found 0 valid lines in map file: /dev/zero"));
    // The warning names the line limit even though not one valid line was found.
    EXPECT_THAT(output, HasSubstr("The maximum number of allowable lines (1048576) was exceeded."));
}

TEST(ReadPixelMap, MissingFileOrFolderEndsTheRun)
{
    testsupport::TemporaryFolder folder;
    // A missing file and a folder must both fail with the same fatal message.
    for (const std::filesystem::path& path : {folder / "missing.txt", folder.path()}) {
        PixelMapTable table;
        EXPECT_EQ(testsupport::fatalErrorOf([&] { readPixelMap(path.string(), table); }),
                  "Map file could not be opened")
            << path;
    }
}

// ---- block repair ----

// A photograph of flat grey 40 with its functions bound for RGB samples.
struct BlockRepair {
    EngineOptions options;
    RunState state;
    PassStatistics statistics;
    ImageRows input;
    // Output image of the same size as input; the tests expect it to equal input wherever no block
    // is repaired.
    ImageRows work;

    BlockRepair(int width, int height) : input(testsupport::makeImage(width, height, 40, 40, 40)), work(width, height)
    {
    }

    void setGrey(int x, int y, std::uint8_t value) { testsupport::setPixel(input, x, y, value, value, value); }

    // `learnedRepairs`, when given, makes `table` a learned map's.
    void repair(const PixelMapTable& table, PixelUndoLog* learnedRepairs = nullptr)
    {
        // Runs on every call, so option changes a test makes after construction are reflected in
        // state.
        selectAlgorithms(options, SampleSpace::Rgb, state);
        state.imageWidth = input.width();
        state.imageHeight = input.height();
        // The pixel count is computed in 64 bits, so width times height cannot overflow int.
        state.pixelCount = static_cast<std::int64_t>(input.width()) * input.height();
        // The repair's messages are captured and discarded to keep the test output quiet at full
        // verbosity.
        captureMessages([&] { repairBlocks(options, state, statistics, table, input, work, learnedRepairs); });
    }

    // Every block repair in these tests is counted under pass 1.
    const PassCounters& counters() const { return statistics.pass(1); }
};

struct PositionCase {
    int detectionRadius;
    int haloFixRadius;
    PixelMapEntry block;
    // Whether the single block must be replaced in full or left untouched.
    bool repaired;
};

void PrintTo(const PositionCase& c, std::ostream* out)
{
    *out << "detection radius " << c.detectionRadius << ", halo fix radius " << c.haloFixRadius << ", block ";
    PrintTo(c.block, out);
}

class BlockPositionTest : public testing::TestWithParam<PositionCase> {};

TEST_P(BlockPositionTest, RepairsOnlyBlocksInsideTheMargin)
{
    const PositionCase& c = GetParam();
    BlockRepair repair(20, 20);
    repair.options.detectionRadius = c.detectionRadius;
    repair.options.haloFixRadius = c.haloFixRadius;
    const std::vector<std::uint8_t> before = samplesOf(repair.input);

    repair.repair(PixelMapTable{{c.block}});

    // Block area, for example (15 - 5 + 1) * (5 - 5 + 1) = 11 for the horizontal run.
    const int blockPixels = (c.block.x2 - c.block.x1 + 1) * (c.block.y2 - c.block.y1 + 1);
    // With radii 2 and 2 and block radius 3, m = 4 on a 20-pixel image, so coordinates 5 to 15
    // pass and 4 or 16 fail. Halo fix radius 5 with block radius 1 gives m = 6, so x2 = 13 passes
    // and 14 fails.
    EXPECT_EQ(repair.counters().replaced, c.repaired ? blockPixels : 0);
    if (!c.repaired) {
        // A rejected block must leave work byte for byte equal to the unrepaired input.
        EXPECT_EQ(samplesOf(repair.work), before);
    }
}

// Margin m = max(detectionRadius, block radius, haloFixRadius) + 1; every coordinate must lie strictly
// between m and size - m.
INSTANTIATE_TEST_SUITE_P(
    Margins, BlockPositionTest,
    testing::Values(
        PositionCase{2, 2, makeBlock(5, 5, 5, 5, 3), true}, PositionCase{2, 2, makeBlock(4, 5, 5, 5, 3), false},
        PositionCase{2, 2, makeBlock(5, 4, 5, 5, 3), false}, PositionCase{2, 2, makeBlock(5, 5, 15, 5, 3), true},
        PositionCase{2, 2, makeBlock(5, 5, 16, 5, 3), false}, PositionCase{2, 2, makeBlock(5, 5, 5, 15, 3), true},
        PositionCase{2, 2, makeBlock(5, 5, 5, 16, 3), false}, PositionCase{5, 2, makeBlock(6, 6, 6, 6, 1), false},
        PositionCase{5, 2, makeBlock(7, 7, 7, 7, 1), true}, PositionCase{2, 5, makeBlock(6, 6, 6, 6, 1), false},
        PositionCase{2, 5, makeBlock(7, 7, 13, 12, 1), true}, PositionCase{2, 5, makeBlock(7, 7, 14, 12, 1), false},
        PositionCase{2, 2, makeBlock(-5, 5, 5, 5, 1), false}, PositionCase{2, 2, makeBlock(5, 5, 40, 5, 1), false}));

struct ZeroRadiusCase {
    int interpolationAlgorithm;
    int blockRadius;
    bool repaired;
};

void PrintTo(const ZeroRadiusCase& c, std::ostream* out)
{
    *out << "algorithm " << c.interpolationAlgorithm << ", block radius " << c.blockRadius;
}

class ZeroFixRadiusTest : public testing::TestWithParam<ZeroRadiusCase> {};

TEST_P(ZeroFixRadiusTest, OnlyNeighborMedianRepairsBlocksOfRadiusZero)
{
    const ZeroRadiusCase& c = GetParam();
    BlockRepair repair(20, 20);
    repair.options.interpolationAlgorithm = c.interpolationAlgorithm;
    // A bright pixel at (8,8) on flat 40 shows whether the block was repaired, since a repair
    // brings it back to 40.
    repair.setGrey(8, 8, 200);

    repair.repair(PixelMapTable{{makeBlock(8, 8, 8, 8, c.blockRadius)}});

    EXPECT_EQ(repair.counters().replaced, c.repaired ? 1 : 0);
    // Of the algorithms tried, only 3 repairs a radius-0 block; 1, 2 and 4 leave 200, while
    // algorithm 2 does repair the same pixel once the block's radius is 1.
    EXPECT_EQ(repair.work.pixel(8, 8)[0], c.repaired ? 40 : 200);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, ZeroFixRadiusTest,
                         testing::Values(ZeroRadiusCase{3, 0, true}, ZeroRadiusCase{2, 0, false},
                                         ZeroRadiusCase{1, 0, false}, ZeroRadiusCase{4, 0, false},
                                         ZeroRadiusCase{2, 1, true}));

TEST(RepairBlocks, GradesEachPixelAndRepairsHalosByGrade)
{
    // Single-pixel blocks on flat 40: Neighbor Detection scores grey v as v - 40.
    BlockRepair repair(60, 14);
    // Algorithm 3 again; the five single-pixel blocks sit 10 pixels apart along row 6.
    repair.options.interpolationAlgorithm = 3;
    const int values[] = {45, 60, 80, 150, 40};  // scores 5, 20, 40 (halo), 110 (very hot), 0
    PixelMapTable table;
    for (int i = 0; i < 5; ++i) {
        repair.setGrey(6 + 10 * i, 6, static_cast<std::uint8_t>(values[i]));
        table.entries.push_back(makeBlock(6 + 10 * i, 6, 6 + 10 * i, 6, 1));
    }
    const std::vector<std::uint8_t> input = samplesOf(repair.input);

    repair.repair(table);

    EXPECT_EQ(repair.counters().hotFound, 2);
    EXPECT_EQ(repair.counters().veryHotFound, 1);
    // replaced counts all five blocks, including the one scoring 0, so every listed block is
    // replaced whatever its grade.
    EXPECT_EQ(repair.counters().replaced, 5);
    // A single pixel is a corner: two directions, ramps of haloFixRadius - 1 (score 40) and
    // haloFixRadius (very hot) pixels.
    EXPECT_EQ(repair.counters().haloReplaced, 1 * 2 + 2 * 2);
    EXPECT_EQ(repair.counters().rejectedBySecondary, 0);
    // Repair and halos together return work to flat 40 everywhere, while input stays unmodified.
    EXPECT_EQ(samplesOf(repair.work), samplesOf(testsupport::makeImage(60, 14, 40, 40, 40)));
    EXPECT_EQ(samplesOf(repair.input), input);
}

TEST(GrownBlockCore, IsTheBareBlockThatLearningGrew)
{
    // A learned map's blocks: single pixels, pairs, 2 x 2 blocks and runs, grown by one pixel.
    for (const PixelMapEntry& bare : {makeBlock(20, 20, 20, 20, 1), makeBlock(20, 20, 20, 21, 2),
                                      makeBlock(20, 20, 21, 21, 2), makeBlock(20, 20, 20, 23, 4)}) {
        // Grows the bare block by kLearnedBlockMargin inside a 60 x 60 image; the assertion checks
        // that it really grew before its core is recovered.
        const PixelMapEntry grown = grownBlock(bare, kLearnedBlockMargin, 60, 60);
        ASSERT_NE(grown.x2 - grown.x1, bare.x2 - bare.x1);
        EXPECT_EQ(grownBlockCore(grown), bare);
    }
    // Near the edge learning leaves a block bare; a bare block of 3 x 3 reaches as far as its side.
    EXPECT_EQ(grownBlockCore(grownBlock(makeBlock(2, 20, 2, 20, 1), kLearnedBlockMargin, 60, 60)), std::nullopt);
    EXPECT_EQ(grownBlockCore(makeBlock(20, 20, 22, 22, 3)), std::nullopt);
}

TEST(RepairBlocks, RefillsTheCoreOfAGrownLearnedBlockFromThePixelsRightAroundIt)
{
    // A hot pixel on the top of a round hill of light, in the 3 x 3 block that learning grows
    // around it. Filled from past the block, two pixels out, the top comes out 20 levels low; from
    // the pixels right around it, 5.
    auto hillAt = [](int x, int y) {
        // A Gaussian hill rising from 50 to 150 at (15,15); the divisor 18 sets how quickly it
        // falls away.
        const double squaredDistance = (x - 15) * (x - 15) + (y - 15) * (y - 15);
        return static_cast<std::uint8_t>(std::lround(50 + 100 * std::exp(-squaredDistance / 18)));
    };
    auto repairHill = [&](bool learned) {
        BlockRepair repair(31, 31);
        repair.options.interpolationAlgorithm = kSobelEdge2PointInterpolation;
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 31; ++x)
                repair.setGrey(x, y, hillAt(x, y));
        // The hot pixel covers the hill's top, so the repair has to estimate a value near 150 from
        // what surrounds it.
        repair.setGrey(15, 15, 255);
        PixelUndoLog log;
        // The 3 x 3 radius-2 block is the grown form of the bare pixel (15,15); passing a log
        // marks the table as a learned map's.
        repair.repair(PixelMapTable{{makeBlock(14, 14, 16, 16, 2)}}, learned ? &log : nullptr);
        std::vector<int> block;  // the 3 x 3 block's grey, row by row
        for (int y = 14; y <= 16; ++y)
            for (int x = 14; x <= 16; ++x)
                block.push_back(repair.work.pixel(x, y)[0]);
        return block;
    };
    const std::vector<int> plain = repairHill(false);
    std::vector<int> learned = repairHill(true);
    // Index 4 is the centre (15,15): the plain repair misses it by more than 12 levels, the
    // learned one by at most 6.
    EXPECT_GT(std::abs(plain[4] - hillAt(15, 15)), 12);
    EXPECT_LE(std::abs(learned[4] - hillAt(15, 15)), 6);
    // Only the core is filled again: the margin keeps its fill from past the block.
    learned[4] = plain[4];
    EXPECT_EQ(learned, plain);
}

TEST(RepairBlocks, HaloModeIsTwoDirectionsAtCornersOneOnTheBorderNoneInside)
{
    // A 3 x 3 block of 250 on 40. Border Detection grades all nine very hot; Border Average with the
    // block's radius 3 reads only background, so the repaired area is flat and every halo call ramps
    // haloFixRadius + 1 - 1 = 2 pixels in each of its directions.
    BlockRepair repair(30, 30);
    repair.options.detectionAlgorithm1 = 0;
    repair.options.interpolationAlgorithm = 2;
    for (int x = 10; x <= 12; ++x)
        for (int y = 10; y <= 12; ++y)
            repair.setGrey(x, y, 250);

    repair.repair(PixelMapTable{{makeBlock(10, 10, 12, 12, 3)}});

    EXPECT_EQ(repair.counters().veryHotFound, 9);
    EXPECT_EQ(repair.counters().hotFound, 0);
    EXPECT_EQ(repair.counters().replaced, 9);
    // The four corners take two directions of 2 pixels each, the four edge middles one direction
    // of 2, and the centre none: 16 + 8 = 24.
    EXPECT_EQ(repair.counters().haloReplaced, 4 * (2 * 2) + 4 * (1 * 2));
    EXPECT_EQ(samplesOf(repair.work), samplesOf(testsupport::makeImage(30, 30, 40, 40, 40)));
}

TEST(RepairBlocks, OverlappingBlocksReadTheInputAndTheLaterBlockWins)
{
    // Hot row (10..12, 10); block A = (10..11) radius 1, block B = (11..12) radius 2. Border Average
    // on the unrepaired input: A gives (10,10) (7*40 + 250) / 8 = 66; B gives (11,10) 40 (its ring
    // misses the hot pixels) and (12,10) (15*40 + 250) / 16 = 53, reading the hot (10,10).
    BlockRepair repair(30, 30);
    repair.options.interpolationAlgorithm = 2;
    repair.options.fixRadius = 7;
    // Thresholds of 255 keep any pixel from taking a halo or grading very hot, so haloReplaced
    // stays 0 and only the Border Average values show.
    repair.options.haloThreshold = 255;
    repair.options.veryHotThreshold = 255;
    for (int x = 10; x <= 12; ++x)
        repair.setGrey(x, 10, 250);

    repair.repair(PixelMapTable{{makeBlock(10, 10, 11, 10, 1), makeBlock(11, 10, 12, 10, 2)}});

    EXPECT_EQ(repair.work.pixel(10, 10)[0], 66);
    EXPECT_EQ(repair.work.pixel(11, 10)[0], 40);
    EXPECT_EQ(repair.work.pixel(12, 10)[0], 53);
    // Two replacements from each block, so (11,10) is counted twice.
    EXPECT_EQ(repair.counters().replaced, 4);
    EXPECT_EQ(repair.counters().haloReplaced, 0);
    EXPECT_EQ(repair.state.fixRadius, 7) << "the options' fix radius is back in force after the blocks";
}

TEST(RepairBlocks, TablesThatRepairNothingLeaveTheInputInWork)
{
    // An empty table, and a block whose x1 is greater than its x2; neither may repair anything.
    for (const PixelMapTable& table : {PixelMapTable{}, PixelMapTable{{makeBlock(12, 10, 10, 10, 1)}}}) {
        BlockRepair repair(20, 20);
        repair.setGrey(10, 10, 250);
        repair.setGrey(11, 10, 250);

        repair.repair(table);

        EXPECT_EQ(samplesOf(repair.work), samplesOf(repair.input));
        const PassCounters& counters = repair.counters();
        // All four counters must be zero.
        EXPECT_EQ(counters.hotFound + counters.veryHotFound + counters.replaced + counters.haloReplaced, 0);
    }
}

// A learned map also logs the pixels its repair changed, for the quantisation fit; a map of any
// other kind logs nothing.
TEST(RepairFromMap, RepairsTheBlocksOfTheMapFileAndLogsALearnedMapsChanges)
{
    for (const bool learned : {false, true}) {
        SCOPED_TRACE(learned);
        testsupport::TemporaryFolder folder;
        BlockRepair repair(20, 20);
        repair.options.pixelMapFile = (folder / "map.txt").string();
        repair.options.pixelMapLearned = learned;
        // 600 is an ignored sixth field and the negative line is skipped, which leaves a single
        // block at (8,8).
        testsupport::writeFileBytes(repair.options.pixelMapFile, "# map\n8|8|8|8|1|600\n-8|8|8|8|1\n");
        repair.setGrey(8, 8, 200);
        selectAlgorithms(repair.options, SampleSpace::Rgb, repair.state);
        // The same log is passed in both cases; only a learned map may write to it.
        PixelUndoLog learnedRepairs(true);

        captureMessages([&] {
            repairFromMap(repair.options, repair.state, repair.statistics, repair.input, repair.work, learnedRepairs);
        });

        EXPECT_EQ(repair.counters().replaced, 1);
        EXPECT_EQ(repair.work.pixel(8, 8)[0], 40);
        std::set<std::pair<int, int>> logged;
        learnedRepairs.forEachPixel([&](int x, int y) { logged.insert({x, y}); });
        if (!learned) {
            EXPECT_TRUE(logged.empty());
            continue;
        }
        // For a learned map, the log must hold exactly the pixels whose three samples differ
        // between work and input.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool changed =
                    !std::equal(repair.work.pixel(x, y), repair.work.pixel(x, y) + 3, repair.input.pixel(x, y));
                EXPECT_EQ(logged.count({x, y}), changed ? 1u : 0u) << x << "," << y;
            }
    }
}

struct LearnedMapCase {
    const char* what;
    std::string contents;  // empty: no file
    bool learned;
};

TEST(IsLearnedMapFile, AHeaderLineBeforeTheFirstBlockNamesTheLearningPhotographs)
{
    // A learned map is recognised by a "# Learned from" header line before the first block. CR LF
    // endings still count, a header after the first block does not, and a missing file reads as
    // not learned instead of failing.
    const std::vector<LearnedMapCase> cases = {
        {"written by -l", "# Pixel Map File\n#\n# Learned from 4 photographs:\n#   a.jpg\n#\n\n1|2|3|4|2|3\n", true},
        {"CR LF lines", "# Pixel Map File\r\n# Learned from 2 photographs:\r\n1|2|3|4|2\r\n", true},
        {"a map of one's own", "# my camera\n1|2|3|4|2\n", false},
        {"the line after the first block", "1|2|3|4|2\n# Learned from 4 photographs:\n", false},
        {"no such file", "", false},
    };
    for (const LearnedMapCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TemporaryFolder folder;
        const std::string path = (folder / "map.txt").string();
        // An empty contents string leaves the path without a file.
        if (!c.contents.empty())
            testsupport::writeFileBytes(path, c.contents);
        EXPECT_EQ(isLearnedMapFile(path), c.learned);
    }
}

}  // namespace
