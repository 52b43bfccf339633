// Learning a pixel map from photographs through the built fleckfix binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/image_rows.h"
#include "maps_test_helpers.h"
#include "support/test_support.h"

namespace {

using testing::HasSubstr;
using namespace testsupport;

constexpr int kStatusMinusOne = 255;

// The defects that every photograph of the series shares: a white pixel, a red 2 x 2 block and a
// green pixel.
const std::vector<std::pair<int, int>> kDefectPixels = {{20, 12}, {40, 30}, {41, 30}, {40, 31}, {41, 31}, {63, 45}};

// Photograph k of a series: a smooth scene of its own with bright spots of its own, and the
// shared defects.
ImageRows makePhotograph(int k, int width = 80, int height = 60)
{
    ImageRows photo = makeImage(width, height, 0, 0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel(photo, x, y, static_cast<std::uint8_t>(30 + 20 * k + x / 2), static_cast<std::uint8_t>(40 + y),
                     static_cast<std::uint8_t>(90 - 10 * k));
    setPixel(photo, 10 + 9 * k, 40 - 5 * k, 240, 240, 230);
    setPixel(photo, 55 - 7 * k, 8 + 4 * k, 250, 200, 200);
    setPixel(photo, 20, 12, 255, 255, 255);
    for (const auto& [x, y] : {std::pair{40, 30}, {41, 30}, {40, 31}, {41, 31}})
        setPixel(photo, x, y, 255, photo.pixel(x, y)[1], photo.pixel(x, y)[2]);
    setPixel(photo, 63, 45, photo.pixel(63, 45)[0], 250, photo.pixel(63, 45)[2]);
    return photo;
}

std::vector<std::string> writeSeries(const TemporaryFolder& folder, int count)
{
    std::vector<std::string> paths;
    for (int k = 0; k < count; ++k) {
        paths.push_back((folder / ("photo-" + std::to_string(k) + ".jpg")).string());
        writeTestJpeg(paths.back(), makePhotograph(k), {.quality = 95});
    }
    return paths;
}

// The block lines of a map file, without the sixth column.
std::vector<std::string> blocksOf(const std::string& map)
{
    std::vector<std::string> blocks;
    for (std::size_t at = map.find("\n\n") + 2; at < map.size();) {
        const std::size_t end = map.find('\n', at);
        const std::string line = map.substr(at, end - at);
        blocks.push_back(line.substr(0, line.rfind('|')));
        at = end + 1;
    }
    return blocks;
}

TEST(LearnMapCommand, LearnsExactlyTheSharedDefectsAndTheMapRepairsThem)
{
    TemporaryFolder folder;
    const std::vector<std::string> photos = writeSeries(folder, 4);
    const std::string map = (folder / "learned.map").string();
    std::vector<std::string> arguments = {"-l" + map};
    arguments.insert(arguments.end(), photos.begin(), photos.end());

    const ProcessResult result = runFleckfix(arguments);

    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    const std::string contents = readFileBytes(map);
    EXPECT_THAT(contents,
                testing::StartsWith("# Pixel Map File\n#\n# Learned from 4 photographs:\n#   " + photos[0] + "\n#   " +
                                    photos[1] + "\n#   " + photos[2] + "\n#   " + photos[3] + "\n"));
    // Each defect, grown by a pixel on every side.
    EXPECT_THAT(blocksOf(contents), testing::ElementsAre("19|11|21|13|2", "39|29|42|32|3", "62|44|64|46|2"));
    EXPECT_THAT(contents, HasSubstr("\n19|11|21|13|2|4\n")) << "every photograph showed the white pixel";
    EXPECT_THAT(result.standardOutput, HasSubstr("\nLearning a pixel map from 4 photographs"));
    EXPECT_THAT(result.standardOutput, HasSubstr("\n6 hot pixels found in 3 clusters in 4 photographs"));
    EXPECT_THAT(result.standardOutput, HasSubstr("\nMap file (" + map + ") created."));

    // A new photograph of the same camera, repaired with the map, loses its defects.
    const std::string photo = (folder / "new.jpg").string();
    const std::string repaired = (folder / "repaired.bmp").string();
    ImageRows clean = makePhotograph(5);
    writeTestJpeg(photo, clean, {.quality = 95});
    ASSERT_EQ(runFleckfix({"-v0", "-o1", "-r" + map, photo, repaired}).exitCode, 0);
    const ImageRows before = decodeTestJpeg(photo);
    const ImageRows after = mapstest::readBmpPixels(repaired);
    for (const auto& [x, y] : kDefectPixels) {
        const std::uint8_t* left = before.pixel(x - 2, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(std::abs(after.pixel(x, y)[c] - left[c]), 20) << "(" << x << ", " << y << ") channel " << c;
    }
}

struct Spot {
    int x, y;
    std::uint8_t r, g, b;
};

// A map learned from photographs has its repairs fitted to the input's quantisation, so that saving
// with the input's tables does not bring the defects half back; the same blocks in a map of its own
// are encoded plainly, and the two outputs differ only in the coding units of the blocks.
TEST(LearnMapCommand, ALearnedMapsRepairsAreFittedToTheInputsQuantisation)
{
    TemporaryFolder folder;
    // A dim sky with the noise of a sensor, and a blue and a faint white hot pixel.
    const ImageRows clean = makeNoisySky(64, 64);
    const std::vector<Spot> spots = {{19, 21, 40, 38, 200}, {44, 42, 75, 73, 80}};
    ImageRows painted(64, 64);
    copyImageRows(clean, painted);
    for (const Spot& spot : spots)
        setPixel(painted, spot.x, spot.y, spot.r, spot.g, spot.b);
    const TestJpegOptions options{.quality = 92, .subsampledChroma = true};
    writeTestJpeg(folder / "clean.jpg", clean, options);
    writeTestJpeg(folder / "painted.jpg", painted, options);
    const std::string blocks = "18|20|20|22|2\n43|41|45|43|2\n";
    writeFileBytes(folder / "own.map", blocks);
    writeFileBytes(folder / "learned.map", "# Pixel Map File\n#\n# Learned from 3 photographs:\n\n" + blocks);

    std::vector<ImageRows> outputs;
    for (const char* map : {"own", "learned"}) {
        const std::string output = (folder / (std::string(map) + ".jpg")).string();
        // One correction for both, as a learned map's would otherwise be Sobel Edge 2 Point.
        const ProcessResult result = runFleckfix({"-v0", "-a3", "-r" + (folder / (std::string(map) + ".map")).string(),
                                                  (folder / "painted.jpg").string(), output});
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
        outputs.push_back(decodeTestJpeg(output));
    }
    const ImageRows ceiling = decodeTestJpeg(folder / "clean.jpg");
    std::vector<int> ownErrors, learnedErrors;
    for (const Spot& spot : spots) {
        ownErrors.push_back(largestSampleDifference(outputs[0], ceiling, spot.x, spot.y));
        learnedErrors.push_back(largestSampleDifference(outputs[1], ceiling, spot.x, spot.y));
        EXPECT_LE(learnedErrors.back(), ownErrors.back()) << spot.x << "," << spot.y;
    }
    // The faint white one comes back in brightness, which the fit holds down.
    EXPECT_GE(ownErrors[1], 6);
    EXPECT_LE(2 * learnedErrors[1], ownErrors[1]);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (!(x / 16 == 1 && y / 16 == 1) && !(x / 16 == 2 && y / 16 == 2)) {
                ASSERT_EQ(largestSampleDifference(outputs[0], outputs[1], x, y), 0) << x << "," << y;
            }
}

// A learned map is repaired with Sobel Edge 2 Point unless -a names a correction; a map of one's
// own keeps the default.
TEST(LearnMapCommand, ALearnedMapIsCorrectedWithSobelEdge2PointUnlessAskedOtherwise)
{
    TemporaryFolder folder;
    const std::string photo = (folder / "photo.jpg").string();
    writeTestJpeg(photo, makePhotograph(0), {.quality = 95});
    writeFileBytes(folder / "own.map", "19|11|21|13|2\n");
    writeFileBytes(folder / "learned.map", "# Pixel Map File\n#\n# Learned from 4 photographs:\n\n19|11|21|13|2|4\n");
    const struct {
        const char* map;
        std::vector<std::string> switches;
        const char* correction;
    } cases[] = {
        {"learned.map", {}, "Sobel Edge 2 Point"},
        {"learned.map", {"-a3"}, "Neighbor Median"},
        {"own.map", {}, "Neighbor Median"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.map) + (c.switches.empty() ? "" : " " + c.switches[0]));
        std::vector<std::string> arguments = {photo, (folder / "out.jpg").string(), "-r" + (folder / c.map).string()};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        const ProcessResult result = runFleckfix(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
        EXPECT_THAT(result.standardOutput, HasSubstr("Interpolation Algorithm: " + std::string(c.correction) + "\n"));
    }
}

struct FailedLearning {
    std::string what;
    std::vector<std::string> photos;  // names in the folder; "<size>" is a photograph of another size
    int exitCode;
    std::string message;
};

TEST(LearnMapCommand, FailuresWriteNothingAndLeaveAnEarlierMapAlone)
{
    TemporaryFolder folder;
    const std::vector<std::string> series = writeSeries(folder, 3);
    const std::string wide = (folder / "wide.jpg").string();
    writeTestJpeg(wide, makePhotograph(1, 88, 60), {.quality = 95});
    const std::string broken = fixturePath("broken/truncated-header.jpg").string();
    const std::string missing = (folder / "missing.jpg").string();

    const std::vector<FailedLearning> cases = {
        {"no photograph", {}, kStatusMinusOne, "two or more photographs"},
        {"one photograph", {series[0]}, kStatusMinusOne, "two or more photographs"},
        {"another size",
         {series[0], series[1], wide, series[2]},
         kStatusMinusOne,
         "The photograph " + wide + " is 88 x 60, but " + series[0] + " is 80 x 60"},
        {"a photograph that cannot be opened", {series[0], missing}, 1, "can't open input file " + missing},
        {"a photograph that cannot be decoded",
         {series[0], series[1], broken},
         kStatusMinusOne,
         "JPEG datastream contains no image"},
    };
    const std::string map = (folder / "camera.map").string();
    for (const FailedLearning& test : cases) {
        writeFileBytes(map, "1|1|1|1|1\n");
        std::vector<std::string> arguments = {"-l" + map};
        arguments.insert(arguments.end(), test.photos.begin(), test.photos.end());

        const ProcessResult result = runFleckfix(arguments);

        EXPECT_EQ(result.exitCode, test.exitCode) << test.what;
        EXPECT_THAT(result.standardError, HasSubstr(test.message)) << test.what;
        EXPECT_EQ(readFileBytes(map), "1|1|1|1|1\n") << test.what;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
            ++files;
        EXPECT_EQ(files, 5u) << test.what << ": no temporary file is left behind";
    }
}

TEST(LearnMapCommand, RefusesAMapFileThatIsOneOfThePhotographs)
{
    TemporaryFolder folder;
    const std::vector<std::string> series = writeSeries(folder, 3);
    const std::string photo = readFileBytes(series[1]);

    const ProcessResult result = runFleckfix({"-l" + series[1], series[0], series[1], series[2]});

    EXPECT_EQ(result.exitCode, kStatusMinusOne);
    EXPECT_THAT(result.standardError, HasSubstr("is one of the photographs"));
    EXPECT_EQ(readFileBytes(series[1]), photo);
}

}  // namespace
