// Faults that damaged input once caused, each through the built engine: the run ends normally and
// writes what a sound file would have given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "robustness/jpeg_patching.h"
#include "support/jpeg_segments.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// A quantisation table with zero steps decodes, but the encoder divides by every step: the
// "virtually lossless" save used to die of a division by zero. Zero steps are written as 1.
TEST(DamagedInput, ZeroQuantisationStepsAreSavedAsOne)
{
    TemporaryFolder folder;
    std::string photo = readFileBytes(fixturePath("Canon_40D.jpg"));
    const std::size_t table = robustness::findSegment(photo, [](int marker) { return marker == 0xDB; });
    const std::size_t lastSteps = table + 5 + 64 - 11;  // the eleven highest frequencies of the first table
    photo.replace(lastSteps, 11, std::string(11, '\0'));
    writeFileBytes(folder / "zero-steps.jpg", photo);

    std::array<std::vector<int>, 4> expected = quantisationTables(readJpegSegments(photo));
    ASSERT_EQ(std::count(expected[0].begin(), expected[0].end(), 0), 11);
    std::replace(expected[0].begin(), expected[0].end(), 0, 1);

    const ProcessResult result =
        runFleckfix({"-v0", (folder / "zero-steps.jpg").string(), (folder / "out.jpg").string()});
    ASSERT_EQ(result.signal, 0);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(quantisationTables(readJpegSegments(readFileBytes(folder / "out.jpg")))[0], expected[0]);
    EXPECT_NO_THROW(decodeTestJpeg(folder / "out.jpg"));
}

// The margin of a block is its fix radius plus one, which overflowed int for a radius of INT_MAX.
// Such a block lies too near every edge and is skipped like any other.
TEST(DamagedInput, MapBlockWithTheLargestFixRadiusIsSkipped)
{
    TemporaryFolder folder;
    writeFileBytes(folder / "empty.map", "");
    writeFileBytes(folder / "huge-radius.map", "20|20|22|22|2147483647\n40|30|40|30|2147483646\n");
    const std::string photo = fixturePath("Canon_40D.jpg").string();
    ASSERT_EQ(
        runFleckfix({"-v0", "-o1", "-r" + (folder / "empty.map").string(), photo, (folder / "plain.bmp").string()})
            .exitCode,
        0);
    const ProcessResult result =
        runFleckfix({"-v1", "-o1", "-r" + (folder / "huge-radius.map").string(), photo, (folder / "map.bmp").string()});
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_THAT(result.standardOutput, testing::HasSubstr("Found 2 valid lines in map file"));
    EXPECT_TRUE(readFileBytes(folder / "plain.bmp") == readFileBytes(folder / "map.bmp"));
}

}  // namespace
