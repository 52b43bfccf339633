// What the engine's JPEG output keeps of its input, checked on real camera files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/jpeg_segments.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// The colour camera files each virtually lossless save is checked on; the name generator below
// turns each file name into its test name.
const std::vector<std::string> kColourPhotos = {
    "Canon_40D.jpg",
    "Nikon_D70.jpg",
    "PaintTool_sample.jpg",
    "long_description.jpg",
    "exif-org_canon-ixus.jpg",
    "exif-org_fujifilm-dx10.jpg",
    "exif-org_nikon-e950.jpg",
    "exif-org_sony-d700.jpg",
    "gps_DSCN0010.jpg",
    "hdr_canon_hdr_NO.jpg",
    "invalid_image00971.jpg",
    "tests_35-empty.jpg",
    "tests_36-memory_error.jpg",
    "mobile_jolla.jpg",
};

std::vector<JpegSegment> segmentsOf(const std::filesystem::path& path)
{
    return readJpegSegments(readFileBytes(path));
}

// Runs fleckfix quietly with the given switches on a fixture, writing into a fresh temporary
// folder. It returns the output's segments; a non-zero exit is recorded as a failure with the
// standard error, but the output is still read.
std::vector<JpegSegment> repairedSegments(const std::string& photo, const std::vector<std::string>& switches)
{
    TemporaryFolder folder;
    std::vector<std::string> arguments = switches;
    arguments.insert(arguments.end(), {"-v0", fixturePath(photo).string(), (folder / "out.jpg").string()});
    const ProcessResult result = runFleckfix(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    return segmentsOf(folder / "out.jpg");
}

// The markers a "virtually lossless" YCbCr save must write: the library's JFIF header unless the
// input starts with Exif, then the input's markers in order without a second JFIF header.
std::vector<JpegSegment> expectedMarkers(const std::vector<JpegSegment>& inputMarkers)
{
    const bool exifFirst = !inputMarkers.empty() && isExifSegment(inputMarkers.front());
    std::vector<JpegSegment> expected;
    if (!exifFirst)
        expected.push_back({0xE0, "JFIF"});
    // With Exif first every input marker is kept, even a later JFIF header; otherwise input JFIF
    // headers are dropped, so JFIF, Exif, comment is expected as the new JFIF, Exif, comment.
    for (const JpegSegment& marker : inputMarkers)
        if (exifFirst || !isJfifSegment(marker))
            expected.push_back(marker);
    return expected;
}

class VirtuallyLosslessSave : public testing::TestWithParam<std::string> {};

TEST_P(VirtuallyLosslessSave, KeepsTablesSamplingJfifDataAndMarkers)
{
    const std::vector<JpegSegment> input = segmentsOf(fixturePath(GetParam()));
    const std::vector<JpegSegment> output = repairedSegments(GetParam(), {});

    // Only the tables the frame's components use are compared, so an unused input table may
    // differ; at() throws if a used table is missing from either file.
    const std::vector<FrameComponent> components = frameComponents(input);
    EXPECT_EQ(frameComponents(output), components);
    const auto inputTables = quantisationTables(input);
    const auto outputTables = quantisationTables(output);
    for (const FrameComponent& component : components)
        EXPECT_EQ(outputTables.at(component.quantTable), inputTables.at(component.quantTable))
            << "table " << component.quantTable;

    const JfifHeader inputJfif = jfifHeader(input);
    // An input without JFIF gets the library's own header, which has nothing of the input's to
    // match.
    if (inputJfif.present) {
        EXPECT_EQ(jfifHeader(output), inputJfif);
    }

    const std::vector<JpegSegment> expected = expectedMarkers(markerSegments(input));
    const std::vector<JpegSegment> written = markerSegments(output);
    // Asserted rather than expected, so the loop below never indexes past either list.
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].marker, expected[i].marker) << "marker " << i;
        // A leading JFIF header is matched by code only, because expectedMarkers holds just "JFIF"
        // as its payload where the library writes its own; each later marker must match byte for
        // byte.
        if (i > 0 || !isJfifSegment(written[i])) {
            EXPECT_EQ(written[i].payload, expected[i].payload) << "marker " << i;
        }
    }
}

// A test name is the file name up to its first dot, with each character that isn't a letter or
// digit made an underscore, so "exif-org_canon-ixus.jpg" runs as "exif_org_canon_ixus".
INSTANTIATE_TEST_SUITE_P(CameraFiles, VirtuallyLosslessSave, testing::ValuesIn(kColourPhotos), [](const auto& info) {
    std::string name = info.param.substr(0, info.param.find('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(JpegMarkers, CopyMarkersChoosesWhatIsCarriedOver)
{
    // Nikon_D70: JFIF, Exif, a comment, XMP and ICC.
    const std::vector<JpegSegment> none = markerSegments(repairedSegments("Nikon_D70.jpg", {"-c0"}));
    // With -c0 nothing of the input's markers is carried over, leaving only the JFIF header.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(isJfifSegment(none[0]));

    const std::vector<JpegSegment> comments = markerSegments(repairedSegments("Nikon_D70.jpg", {"-c1"}));
    // With -c1 only the comment (0xFE) follows the JFIF header.
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_TRUE(isJfifSegment(comments[0]));
    EXPECT_EQ(comments[1].marker, 0xFE);

    // An Exif-first camera file keeps no JFIF header of its own even with comments only.
    const std::vector<JpegSegment> exifFirst = markerSegments(repairedSegments("exif-org_canon-ixus.jpg", {"-c1"}));
    // Guards the index; the first marker must still be a JFIF header although the input starts
    // with Exif.
    ASSERT_FALSE(exifFirst.empty());
    EXPECT_TRUE(isJfifSegment(exifFirst[0]));
}

TEST(JpegQuality, QualitySaveUsesTheLibraryTablesAndSampling)
{
    const std::vector<JpegSegment> output = repairedSegments("Canon_40D.jpg", {"-q75"});
    const std::vector<FrameComponent> components = frameComponents(output);
    // Luma 2 x 2 and chroma 1 across is the library's 4:2:0 sampling, not the input's 4:4:4.
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0].horizontalSampling, 2);
    EXPECT_EQ(components[0].verticalSampling, 2);
    EXPECT_EQ(components[1].horizontalSampling, 1);
    // The standard luminance table's first entry, 16, scaled to quality 75 (factor 50 %).
    EXPECT_EQ(quantisationTables(output)[0].at(0), 8);
    // Density unit 0 means the densities give only an aspect ratio, here 1.
    const JfifHeader jfif = jfifHeader(output);
    EXPECT_TRUE(jfif.present);
    EXPECT_EQ(jfif.densityUnit, 0);
    EXPECT_EQ(jfif.xDensity, 1);
}

TEST(JpegQuality, GrayscaleFileCannotBeSavedVirtuallyLosslessButCanAtAQuality)
{
    TemporaryFolder folder;
    TestJpegOptions gray;
    gray.grayscale = true;
    writeTestJpeg(folder / "gray.jpg", makeImage(16, 16, 90, 90, 90), gray);

    // Without -q the save is virtually lossless, which rejects the one-component input: exit 255,
    // the library's error message, and no output file.
    const ProcessResult lossless = runFleckfix({"-v0", (folder / "gray.jpg").string(), (folder / "a.jpg").string()});
    EXPECT_EQ(lossless.exitCode, 255);
    EXPECT_THAT(lossless.standardError, testing::HasSubstr("Bogus input colorspace"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a.jpg"));

    const ProcessResult quality =
        runFleckfix({"-v0", "-q90", (folder / "gray.jpg").string(), (folder / "b.jpg").string()});
    EXPECT_EQ(quality.exitCode, 0);
    // A quality save writes the grey input as a three-component file.
    EXPECT_EQ(frameComponents(segmentsOf(folder / "b.jpg")).size(), 3u);
}

}  // namespace
