// The engine's 24-bit BMP output.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace testsupport;

// Reads `size` bytes from `offset`, least significant first, so 36 00 00 00 gives 54.
// std::string::at throws when the file is too short.
std::uint32_t littleEndianAt(const std::string& bytes, std::size_t offset, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(offset + static_cast<std::size_t>(i)));
    return value;
}

// Runs the engine without repairing anything (an empty pixel map) and returns the BMP bytes.
std::string unrepairedBmp(const std::filesystem::path& photo, const TemporaryFolder& folder)
{
    // An empty map file passed with -r, so no pixel is repaired; the run must end with exit code
    // 0.
    writeFileBytes(folder / "empty.map", "");
    const ProcessResult result = runFleckfix(
        {"-o1", "-v0", "-r" + (folder / "empty.map").string(), photo.string(), (folder / "out.bmp").string()});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    return readFileBytes(folder / "out.bmp");
}

TEST(BmpOutput, EqualsDjpegByteForByteOnCameraFiles)
{
    for (const char* photo : {"Canon_40D.jpg", "Nikon_D70.jpg", "PaintTool_sample.jpg", "exif-org_canon-ixus.jpg",
                              "exif-org_nikon-e950.jpg", "exif-org_sony-d700.jpg", "gps_DSCN0010.jpg",
                              "invalid_image00971.jpg", "long_description.jpg"}) {
        TemporaryFolder folder;
        const std::string ours = unrepairedBmp(fixturePath(photo), folder);
        // djpeg runs under sh so its output can be redirected; the paths travel as $0 and $1
        // rather than inside the command text. -dct int selects the integer inverse DCT.
        const ProcessResult djpeg = runProcess("/bin/sh", {"-c", "djpeg -dct int -bmp \"$0\" > \"$1\"",
                                                           fixturePath(photo).string(), (folder / "ref.bmp").string()});
        // ASSERT ends the test at once when djpeg cannot run, rather than failing each file.
        ASSERT_EQ(djpeg.exitCode, 0) << "djpeg (libjpeg-turbo-progs) is needed: " << djpeg.standardError;
        EXPECT_TRUE(ours == readFileBytes(folder / "ref.bmp")) << photo;
    }
}

TEST(BmpOutput, HeaderSizesAndPaddingFollowTheWidth)
{
    struct Case {
        int width;
        std::uint32_t rowSize;
    };
    // A row holds 3 bytes a pixel, padded up to a multiple of 4: widths 1, 4, 5 and 7 give 3, 12,
    // 15 and 21 bytes, stored as 4, 12, 16 and 24.
    for (const Case& c : {Case{1, 4}, Case{4, 12}, Case{5, 16}, Case{7, 24}}) {
        TemporaryFolder folder;
        writeTestJpeg(folder / "in.jpg", makeImage(c.width, 2, 10, 20, 30));
        const std::string bmp = unrepairedBmp(folder / "in.jpg", folder);
        // 54 header bytes followed by two rows.
        ASSERT_EQ(bmp.size(), 54 + 2 * c.rowSize) << "width " << c.width;
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        // The BMP fields in order: file size, pixel data at 54, a 40-byte info header, the width,
        // a positive height of 2 (rows stored bottom-up), 1 plane, 24 bits a pixel and no
        // compression.
        EXPECT_EQ(littleEndianAt(bmp, 2, 4), bmp.size());
        EXPECT_EQ(littleEndianAt(bmp, 10, 4), 54u);
        EXPECT_EQ(littleEndianAt(bmp, 14, 4), 40u);
        EXPECT_EQ(littleEndianAt(bmp, 18, 4), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(littleEndianAt(bmp, 22, 4), 2u);
        EXPECT_EQ(littleEndianAt(bmp, 26, 2), 1u);
        EXPECT_EQ(littleEndianAt(bmp, 28, 2), 24u);
        EXPECT_EQ(littleEndianAt(bmp, 30, 4), 0u);
        // The padding after the first stored row must be zero bytes.
        for (std::uint32_t pad = static_cast<std::uint32_t>(3 * c.width); pad < c.rowSize; ++pad)
            EXPECT_EQ(bmp.at(54 + pad), '\0');
    }
}

TEST(BmpOutput, RowsRunFromTheBottomInBlueGreenRedOrder)
{
    TemporaryFolder folder;
    ImageRows image = makeImage(4, 2, 0, 0, 0);
    for (int x = 0; x < 4; ++x)
        setPixel(image, x, 1, 200, 100, 0);  // bottom row: orange
    writeRgbTestJpeg(folder / "in.jpg", image);
    const ImageRows decoded = decodeTestJpeg(folder / "in.jpg");
    const std::string bmp = unrepairedBmp(folder / "in.jpg", folder);
    // Compared with the decoded JPEG rather than 200, 100, 0, because saving as JPEG shifts the
    // colours.
    const std::uint8_t* bottomLeft = decoded.pixel(0, 1);
    EXPECT_EQ(static_cast<unsigned char>(bmp.at(54)), bottomLeft[2]);
    EXPECT_EQ(static_cast<unsigned char>(bmp.at(55)), bottomLeft[1]);
    EXPECT_EQ(static_cast<unsigned char>(bmp.at(56)), bottomLeft[0]);
    // Red above 190 shows that the first stored row is the orange bottom row, not the black top
    // one.
    EXPECT_GT(static_cast<unsigned char>(bmp.at(56)), 190);
}

TEST(BmpOutput, DensityIsCarriedOverOnlyInDotsPerCentimetre)
{
    // JFIF density unit 0 has no unit, 1 is dots per inch and 2 is dots per centimetre.
    for (int unit : {0, 1, 2}) {
        TemporaryFolder folder;
        TestJpegOptions options;
        options.densityUnit = unit;
        options.xDensity = 72;
        options.yDensity = 36;
        writeTestJpeg(folder / "in.jpg", makeImage(8, 8, 1, 2, 3), options);
        const std::string bmp = unrepairedBmp(folder / "in.jpg", folder);
        // Offsets 38 and 42 hold pixels per metre: 72 and 36 dots per centimetre give 7200 and
        // 3600, and the other units give 0.
        EXPECT_EQ(littleEndianAt(bmp, 38, 4), unit == 2 ? 7200u : 0u) << "unit " << unit;
        EXPECT_EQ(littleEndianAt(bmp, 42, 4), unit == 2 ? 3600u : 0u) << "unit " << unit;
    }
}

}  // namespace
