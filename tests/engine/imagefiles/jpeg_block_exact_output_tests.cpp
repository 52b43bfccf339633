// The block-exact JPEG save: the input's coefficients stay in every block the repair did not
// touch, and the touched blocks get exactly the coefficients of the "virtually lossless" save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "imagefiles/jpeg_block_exact_output.h"
#include "imagefiles/jpeg_input.h"
#include "imagefiles/jpeg_output.h"
#include "support/jpeg_coefficients.h"
#include "support/jpeg_segments.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Thresholds no pixel of the fixtures reaches.
const std::vector<std::string> kNothingRepaired = {"-o2", "-t255", "-s255", "-x255"};

// Builds a parameter name from the file's stem alone, since GoogleTest takes only letters, digits
// and underscores: "coding/progressive.jpg" gives "progressive", "tests_35-empty.jpg" gives
// "tests_35_empty".
std::string testName(const std::string& file)
{
    std::string name = fs::path(file).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

ProcessResult repair(const fs::path& input, const fs::path& output, std::vector<std::string> switches)
{
    // The caller's switches come first, then -v0, input and output; the vector is taken by value
    // so the caller's list is left as it was.
    switches.insert(switches.end(), {"-v0", input.string(), output.string()});
    return runFleckfix(switches);
}

// djpeg decodes the file without an error or a warning.
void expectDecodesCleanly(const fs::path& path)
{
    // Runs through sh so the decoded picture can go to /dev/null; the path is passed as $0.
    const ProcessResult djpeg = runProcess("/bin/sh", {"-c", "djpeg -outfile /dev/null \"$0\"", path.string()});
    EXPECT_EQ(djpeg.exitCode, 0) << "djpeg (libjpeg-turbo-progs) is needed";
    // djpeg prints its warnings on standard error, so an empty error output means the file decoded
    // without any.
    EXPECT_EQ(djpeg.standardError, "") << path;
}

// The blocks of each component that hold pixel (x, y), by the sampling factors.
std::set<std::tuple<int, int, int>> blocksHolding(const JpegCoefficients& layout, int x, int y)
{
    std::set<std::tuple<int, int, int>> blocks;
    // The largest sampling factors; an MCU is 8 pixels per factor in each direction.
    const int widest = layout.mcuWidth() / 8;
    const int tallest = layout.mcuHeight() / 8;
    for (int c = 0; c < static_cast<int>(layout.components.size()); ++c) {
        const JpegComponentCoefficients& component = layout.components[static_cast<std::size_t>(c)];
        // For a component sampled 2 in a 4:2:0 layout (widest 2), x = 21 gives block 21 * 2 / 2 /
        // 8 = 2; for one sampled 1 it gives 21 * 1 / 2 / 8 = 1, dividing left to right.
        blocks.insert({c, x * component.horizontalSampling / widest / 8, y * component.verticalSampling / tallest / 8});
    }
    // The set orders by component first, so its first element is the component 0 block.
    return blocks;
}

// --- Saving decoded pixels directly, as the repair run does -------------------------------------

enum class Save { BlockExact, VirtuallyLossless };

struct Photo {
    fs::path path;
    bool keepColorSpace = true;  // false: decoded to RGB, as with -y
};

// Decodes `photo` as a repair run does for a JPEG save, lets `paint` change a copy of the pixels and
// saves that copy at `output`. Returns the block counts of a block-exact save.
BlockExactSaveCounts saveRepaired(const Photo& photo, const std::function<void(ImageRows&)>& paint,
                                  const fs::path& output, Save save, const PixelUndoLog* onlyDifferences = nullptr)
{
    // The input stays open through the save, since both writers take it along with the pixels;
    // finish is checked only after the write.
    InputJpeg input;
    EXPECT_TRUE(input.open(photo.path.string()));
    InputDecodeSettings settings;
    settings.keepColorSpace = photo.keepColorSpace;
    // Only the block-exact save asks the decoder to keep the input's coefficients, which it writes
    // back into untouched blocks.
    settings.keepCoefficients = save == Save::BlockExact;
    EXPECT_TRUE(input.start(settings));
    ImageRows decoded(input.info().width, input.info().height);
    EXPECT_EQ(input.readAllRows(decoded), decoded.height());
    // The decoded pixels stay as the picture before the repair; only this copy is painted.
    ImageRows work(decoded.width(), decoded.height());
    copyImageRows(decoded, work);
    paint(work);

    std::FILE* file = std::fopen(output.c_str(), "wb");
    BlockExactSaveCounts counts;
    // The block-exact writer takes the unpainted pixels to compare with work, looking only at the
    // listed pixels when onlyDifferences is given. The other save writes work alone and leaves
    // counts as constructed.
    const bool written = save == Save::BlockExact
                             ? writeBlockExactJpeg(input, std::move(decoded), work, file, counts, onlyDifferences)
                             : writeJpegOutput(input, work, 0, file);
    EXPECT_TRUE(written);
    EXPECT_TRUE(input.finish());
    std::fclose(file);
    return counts;
}

// Small photographs of every sampling layout, with sizes that are not whole MCUs.
std::vector<Photo> savedPhotos(const TemporaryFolder& folder)
{
    // 53 x 37 is not a multiple of 8 or 16, so the last MCU column and row are padded under every
    // sampling.
    ImageRows gradient(53, 37);
    // Channel values stay in 0 to 255: 4 * 52 = 208, 6 * 36 = 216, and the product is taken mod
    // 256.
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            setPixel(gradient, x, y, static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(6 * y),
                     static_cast<std::uint8_t>((x * y) % 256));
    TestJpegOptions subsampled;
    subsampled.quality = 85;
    subsampled.subsampledChroma = true;
    writeTestJpeg(folder / "420-53x37.jpg", gradient, subsampled);
    writeRgbTestJpeg(folder / "rgb-coded.jpg", gradient);
    // The D700 photograph appears twice; the second copy is decoded to RGB.
    return {
        {fixturePath("Canon_40D.jpg")},            // 4:4:4, 100 x 68
        {fixturePath("exif-org_canon-ixus.jpg")},  // 4:2:2
        {fixturePath("exif-org_sony-d700.jpg")},   // 4:2:0
        {fixturePath("exif-org_sony-d700.jpg"), false},
        {fixturePath("coding/progressive.jpg")},
        {folder / "420-53x37.jpg"},
        {folder / "rgb-coded.jpg"},
    };
}

void invertAll(ImageRows& image)
{
    // Every byte of every row changes, so each block of each component holds a changed pixel.
    for (int y = 0; y < image.height(); ++y)
        for (std::size_t i = 0; i < image.rowSize(); ++i)
            image.row(y)[i] = static_cast<std::uint8_t>(255 - image.row(y)[i]);
}

TEST(BlockExactSave, EveryBlockChangedGivesTheCoefficientsOfTheVirtuallyLosslessSave)
{
    TemporaryFolder folder;
    for (const Photo& photo : savedPhotos(folder)) {
        SCOPED_TRACE(photo.path.filename().string() + (photo.keepColorSpace ? "" : " as RGB"));
        const BlockExactSaveCounts counts = saveRepaired(photo, invertAll, folder / "exact.jpg", Save::BlockExact);
        saveRepaired(photo, invertAll, folder / "lossless.jpg", Save::VirtuallyLossless);

        // Each block the save counted was encoded anew.
        EXPECT_EQ(counts.reencodedBlocks, counts.blocks);
        const JpegCoefficients exact = readJpegCoefficients(folder / "exact.jpg");
        // A block encoded anew gets exactly the coefficients of the whole-image save, for every
        // layout in savedPhotos.
        EXPECT_THAT(differingBlocks(exact, readJpegCoefficients(folder / "lossless.jpg")), testing::IsEmpty());
    }
}

TEST(BlockExactSave, OnlyTheBlocksThatHoldAPaintedPixelAreEncodedAnew)
{
    TemporaryFolder folder;
    for (const Photo& photo : savedPhotos(folder)) {
        SCOPED_TRACE(photo.path.filename().string() + (photo.keepColorSpace ? "" : " as RGB"));
        const JpegCoefficients input = readJpegCoefficients(photo.path);
        const int right = input.width - 1;
        const int bottom = input.height - 1;
        // Corners and edges, where the last MCU is padded, and one pixel inside.
        const std::vector<std::pair<int, int>> painted = {
            {0, 0}, {right, bottom}, {right, 9}, {21, bottom}, {input.width / 2, input.height / 2}};
        auto paint = [&](ImageRows& work) {
            for (const auto& [x, y] : painted)
                setPixel(work, x, y, 255, 255, 255);
        };
        const BlockExactSaveCounts counts = saveRepaired(photo, paint, folder / "exact.jpg", Save::BlockExact);
        saveRepaired(photo, paint, folder / "lossless.jpg", Save::VirtuallyLossless);

        // Told which pixels alone can differ, the save compares just those and writes the same file;
        // a listed pixel that kept its value changes nothing.
        PixelUndoLog listed(true);
        // A black picture of the input's size, given to each record call. The log lists the
        // painted pixels plus one at (width / 4, height / 2) that paint leaves alone.
        const ImageRows sized = makeImage(input.width, input.height, 0, 0, 0);
        for (const auto& [x, y] : painted)
            listed.record(sized, x, y);
        listed.record(sized, input.width / 4, input.height / 2);
        const BlockExactSaveCounts listedCounts =
            saveRepaired(photo, paint, folder / "listed.jpg", Save::BlockExact, &listed);
        // Same block count and same file bytes as the save that compares every pixel.
        EXPECT_EQ(listedCounts.reencodedBlocks, counts.reencodedBlocks);
        EXPECT_EQ(readFileBytes(folder / "listed.jpg"), readFileBytes(folder / "exact.jpg"));

        std::set<std::tuple<int, int, int>> holding;
        // Blocks shared by several painted pixels count once, since the set keeps each tuple only
        // once.
        for (const auto& [x, y] : painted)
            holding.merge(blocksHolding(input, x, y));
        // Only the blocks holding a painted pixel were encoded anew.
        EXPECT_EQ(counts.reencodedBlocks, static_cast<std::int64_t>(holding.size()));

        const JpegCoefficients exact = readJpegCoefficients(folder / "exact.jpg");
        const JpegCoefficients lossless = readJpegCoefficients(folder / "lossless.jpg");
        std::set<std::tuple<int, int, int>> changed;
        // The blocks whose coefficients differ from the input's, as (component, x, y).
        for (const BlockPosition& block : differingBlocks(input, exact))
            changed.insert({block.component, block.x, block.y});
        // A block outside `holding` must keep the input's coefficients exactly.
        for (const auto& block : changed)
            EXPECT_TRUE(holding.count(block)) << "block " << std::get<0>(block) << " " << std::get<1>(block) << ","
                                              << std::get<2>(block) << " holds no painted pixel";
        // White pixels on a photograph change every luminance block that holds one.
        for (const auto& [x, y] : painted)
            EXPECT_TRUE(changed.count(*blocksHolding(input, x, y).begin())) << x << "," << y;
        // The blocks encoded anew are those of a whole-image save, also where the image is padded.
        for (const auto& [component, x, y] : holding) {
            const auto& exactComponent = exact.components[static_cast<std::size_t>(component)];
            const auto& losslessComponent = lossless.components[static_cast<std::size_t>(component)];
            // All 64 coefficients of the block must match.
            EXPECT_TRUE(
                std::equal(exactComponent.block(x, y), exactComponent.block(x, y) + 64, losslessComponent.block(x, y)))
                << "block " << component << " " << x << "," << y;
        }
    }
}

// --- The engine with -o2 ---------------------------------------------------------------------------

class NothingRepaired : public testing::TestWithParam<std::string> {};

TEST_P(NothingRepaired, KeepsTheCoefficientsOfEveryBlockAndDecodes)
{
    TemporaryFolder folder;
    // kNothingRepaired combines -o2 with thresholds of 255, so no pixel should change.
    const ProcessResult result = repair(fixturePath(GetParam()), folder / "out.jpg", kNothingRepaired);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    const JpegCoefficients input = readJpegCoefficients(fixturePath(GetParam()));
    // Every block of every component keeps its input coefficients.
    EXPECT_THAT(differingBlocks(input, readJpegCoefficients(folder / "out.jpg")), testing::IsEmpty());
    // The output must also decode without a djpeg warning, including for the input whose scan data
    // ends early.
    expectDecodesCleanly(folder / "out.jpg");
}

// Every layout the fixtures have: 4:4:4, 4:2:2, 4:2:0, restart markers, Exif first, progressive,
// arithmetic coding, and scan data that ends early.
INSTANTIATE_TEST_SUITE_P(CameraFiles, NothingRepaired,
                         testing::Values("Canon_40D.jpg", "Nikon_D70.jpg", "PaintTool_sample.jpg",
                                         "long_description.jpg", "exif-org_canon-ixus.jpg",
                                         "exif-org_fujifilm-dx10.jpg", "exif-org_nikon-e950.jpg",
                                         "exif-org_sony-d700.jpg", "gps_DSCN0010.jpg", "hdr_canon_hdr_NO.jpg",
                                         "invalid_image00971.jpg", "tests_35-empty.jpg", "tests_36-memory_error.jpg",
                                         "mobile_jolla.jpg", "corrupted.jpg", "coding/progressive.jpg",
                                         "coding/arithmetic.jpg"),
                         [](const auto& info) { return testName(info.param); });

TEST(BlockExactEngine, SwitchesThatChangeNoPixelKeepEveryBlock)
{
    TemporaryFolder folder;
    const fs::path photo = fixturePath("exif-org_sony-d700.jpg");
    const JpegCoefficients input = readJpegCoefficients(photo);
    for (const std::vector<std::string>& switches :
         std::vector<std::vector<std::string>>{{"-y"}, {"-i"}, {"-p3"}, {"-c0"}, {"-q0"}}) {
        // Each extra switch is added after the thresholds in its own run; every run writes over
        // out.jpg.
        std::vector<std::string> arguments = kNothingRepaired;
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        const ProcessResult result = repair(photo, folder / "out.jpg", arguments);
        ASSERT_EQ(result.exitCode, 0) << switches[0] << result.standardError;
        EXPECT_THAT(differingBlocks(input, readJpegCoefficients(folder / "out.jpg")), testing::IsEmpty())
            << switches[0];
    }
}

TEST(BlockExactEngine, HeadersAndMarkersAreThoseOfTheVirtuallyLosslessSave)
{
    // 0xDD is the JPEG DRI marker, which sets the restart interval.
    constexpr int kRestartInterval = 0xDD;
    for (const char* name : {"Nikon_D70.jpg", "exif-org_canon-ixus.jpg", "exif-org_nikon-e950.jpg",
                             "coding/progressive.jpg", "coding/arithmetic.jpg"}) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        // Default switches against -o2 alone, so the two files differ only in how they are saved.
        ASSERT_EQ(repair(fixturePath(name), folder / "lossless.jpg", {}).exitCode, 0);
        ASSERT_EQ(repair(fixturePath(name), folder / "exact.jpg", {"-o2"}).exitCode, 0);
        const std::vector<JpegSegment> input = readJpegSegments(readFileBytes(fixturePath(name)));
        const std::vector<JpegSegment> lossless = readJpegSegments(readFileBytes(folder / "lossless.jpg"));
        const std::vector<JpegSegment> exact = readJpegSegments(readFileBytes(folder / "exact.jpg"));

        const std::vector<JpegSegment> losslessMarkers = markerSegments(lossless);
        const std::vector<JpegSegment> exactMarkers = markerSegments(exact);
        // The counts must match before the segments are paired by index.
        ASSERT_EQ(exactMarkers.size(), losslessMarkers.size());
        for (std::size_t i = 0; i < exactMarkers.size(); ++i) {
            EXPECT_EQ(exactMarkers[i].marker, losslessMarkers[i].marker) << "marker " << i;
            EXPECT_EQ(exactMarkers[i].payload, losslessMarkers[i].payload) << "marker " << i;
        }
        EXPECT_EQ(frameComponents(exact), frameComponents(lossless));
        EXPECT_EQ(quantisationTables(exact), quantisationTables(lossless));

        // One sequential Huffman frame (baseline or extended), whatever the input's coding.
        std::vector<int> frames;
        std::vector<std::string> restarts[2];
        // 0xC0 to 0xCF, less DHT (0xC4) and DAC (0xCC), are start-of-frame markers. Progressive
        // (0xC2) and arithmetic-coded inputs must still come out as 0xC0 or 0xC1.
        for (const JpegSegment& segment : exact)
            if (segment.marker >= 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4 && segment.marker != 0xCC)
                frames.push_back(segment.marker);
        EXPECT_THAT(frames, testing::AnyOf(testing::ElementsAre(0xC0), testing::ElementsAre(0xC1)));
        // The DRI payloads in file order; the output must have the same list, so an input without
        // DRI yields an output without one.
        for (const JpegSegment& segment : input)
            if (segment.marker == kRestartInterval)
                restarts[0].push_back(segment.payload);
        for (const JpegSegment& segment : exact)
            if (segment.marker == kRestartInterval)
                restarts[1].push_back(segment.payload);
        EXPECT_EQ(restarts[1], restarts[0]) << "the restart interval is kept";
    }
}

TEST(BlockExactEngine, RepairedPhotoChangesOnlyTheRepairedMcusAndRepairsAsWellAsTheLosslessSave)
{
    TemporaryFolder folder;
    // A smooth photograph with nothing to repair, and the same with hot pixels painted in.
    ImageRows clean(160, 120);
    // The colours rise slowly with x and y, leaving nothing to repair; every channel of `clean`
    // stays below 125.
    for (int y = 0; y < clean.height(); ++y)
        for (int x = 0; x < clean.width(); ++x)
            setPixel(clean, x, y, static_cast<std::uint8_t>(40 + x / 2), static_cast<std::uint8_t>(60 + y / 3),
                     static_cast<std::uint8_t>(90 + (x + y) / 8));
    const std::vector<std::pair<int, int>> hotPixels = {{20, 20}, {81, 47}, {130, 100}, {150, 12}, {33, 90}};
    ImageRows painted(clean.width(), clean.height());
    copyImageRows(clean, painted);
    // Near-white pixels, more than 400 apart in total from the clean values around them.
    for (const auto& [x, y] : hotPixels)
        setPixel(painted, x, y, 255, 250, 245);
    TestJpegOptions options;
    options.quality = 90;
    options.subsampledChroma = true;
    // Quality 90 with subsampled chroma, so an MCU covers more than one block.
    writeTestJpeg(folder / "painted.jpg", painted, options);

    // The automatic repair, and a repair from a map of the hot pixels, after which the save decodes
    // the photograph a second time to compare.
    std::string map = "# Pixel Map File\n\n";
    // One map line per hot pixel, its coordinates written twice and then 2, such as
    // "20|20|20|20|2".
    for (const auto& [x, y] : hotPixels)
        map += std::to_string(x) + "|" + std::to_string(y) + "|" + std::to_string(x) + "|" + std::to_string(y) + "|2\n";
    writeFileBytes(folder / "hot.map", map);
    // The empty switch list is the automatic repair.
    const std::vector<std::vector<std::string>> repairs = {{}, {"-r" + (folder / "hot.map").string()}};
    for (const std::vector<std::string>& switches : repairs) {
        SCOPED_TRACE(switches.empty() ? "automatic" : "from a map");
        // Each repair runs twice on the same input, without and with -o2, into separate files.
        ASSERT_EQ(repair(folder / "painted.jpg", folder / "lossless.jpg", switches).exitCode, 0);
        std::vector<std::string> exactSwitches = switches;
        exactSwitches.push_back("-o2");
        const ProcessResult result = repair(folder / "painted.jpg", folder / "exact.jpg", exactSwitches);
        ASSERT_EQ(result.exitCode, 0) << result.standardError;

        // Every block that changed lies in an MCU within reach of a hot pixel's repair and halo.
        const JpegCoefficients input = readJpegCoefficients(folder / "painted.jpg");
        const std::vector<BlockPosition> changed = differingBlocks(input, readJpegCoefficients(folder / "exact.jpg"));
        EXPECT_FALSE(changed.empty());
        // If MCUs are 16 pixels wide, the hot pixel at x = 20 reaches columns 14 to 26, that is
        // MCU columns 0 and 1. A changed block passes when its MCU lies within such a range in
        // both directions for some hot pixel.
        constexpr int kReach = 6;
        for (const BlockPosition& block : changed) {
            const McuPosition mcu = mcuOf(input, block);
            bool nearHotPixel = false;
            for (const auto& [x, y] : hotPixels)
                nearHotPixel = nearHotPixel ||
                               ((x + kReach) / input.mcuWidth() >= mcu.x && (x - kReach) / input.mcuWidth() <= mcu.x &&
                                (y + kReach) / input.mcuHeight() >= mcu.y && (y - kReach) / input.mcuHeight() <= mcu.y);
            EXPECT_TRUE(nearHotPixel) << "component " << block.component << " block " << block.x << "," << block.y;
        }

        // Against the clean photograph: the hot pixels are gone, and the whole picture is no further
        // from it than after the lossless save, which encodes every block anew.
        auto distance = [&](const ImageRows& image, int x, int y) {
            // The sum of the three channel differences from the clean photograph.
            int sum = 0;
            for (int c = 0; c < 3; ++c)
                sum += std::abs(image.pixel(x, y)[c] - clean.pixel(x, y)[c]);
            return sum;
        };
        const ImageRows exact = decodeTestJpeg(folder / "exact.jpg");
        const ImageRows lossless = decodeTestJpeg(folder / "lossless.jpg");
        // Below 30 over all three channels, where the painted pixel was more than 400 away, means
        // the hot pixel is gone.
        for (const auto& [x, y] : hotPixels)
            EXPECT_LT(distance(exact, x, y), 30) << x << "," << y;
        long long exactError = 0;
        long long losslessError = 0;
        for (int y = 0; y < clean.height(); ++y)
            for (int x = 0; x < clean.width(); ++x) {
                exactError += distance(exact, x, y);
                losslessError += distance(lossless, x, y);
            }
        // Untouched blocks keep the input's coefficients, and the total error of the block-exact
        // save must not exceed that of encoding every block anew.
        EXPECT_LE(exactError, losslessError);
    }
}

TEST(BlockExactEngine, GrayscalePhotoIsSavedInItsOwnComponent)
{
    TemporaryFolder folder;
    TestJpegOptions gray;
    gray.grayscale = true;
    // A flat gray picture with one bright pixel at (20, 12).
    ImageRows image = makeImage(40, 24, 90, 90, 90);
    setPixel(image, 20, 12, 250, 250, 250);
    writeTestJpeg(folder / "gray.jpg", image, gray);

    // -o2 with the default thresholds, so the bright pixel is repaired.
    const ProcessResult result = repair(folder / "gray.jpg", folder / "out.jpg", {"-o2"});
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    const JpegCoefficients input = readJpegCoefficients(folder / "gray.jpg");
    const JpegCoefficients output = readJpegCoefficients(folder / "out.jpg");
    // A grayscale input stays one component rather than being written as colour.
    ASSERT_EQ(output.components.size(), 1u);
    const std::vector<BlockPosition> changed = differingBlocks(input, output);
    // Pixel (20, 12) lies in block 20 / 8 = 2, 12 / 8 = 1 of component 0, the only block allowed
    // to change.
    EXPECT_THAT(changed, testing::ElementsAre(BlockPosition{0, 2, 1}));
    // From 250 to below 110, near the background value of 90.
    EXPECT_LT(decodeTestJpeg(folder / "out.jpg").pixel(20, 12)[0], 110);
}

TEST(BlockExactEngine, UnreadableInputFailsAsTheLosslessSaveDoesAndLeavesTheOutputAlone)
{
    for (const char* name : {"broken/empty.jpg", "broken/not-a-jpeg.jpg", "broken/truncated-header.jpg"}) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const ProcessResult lossless = repair(fixturePath(name), folder / "lossless.jpg", {});
        // Fills the output beforehand, so the failing run can be seen to leave it untouched.
        writeFileBytes(folder / "exact.jpg", "earlier output");
        const ProcessResult exact = repair(fixturePath(name), folder / "exact.jpg", {"-o2"});
        // The same exit code and the same error text as the default save.
        EXPECT_EQ(exact.exitCode, lossless.exitCode);
        EXPECT_EQ(exact.standardError, lossless.standardError);
        EXPECT_EQ(readFileBytes(folder / "exact.jpg"), "earlier output");
    }
}

}  // namespace
