// Decoding the input photograph: a second reading from the kept coefficients; a second image.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagefiles/jpeg_input.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

struct Decoding {
    std::string photo;
    bool keepColorSpace;
    bool fancyUpsampling;
};

// The block-exact save compares the repair with a second reading, so it must give exactly the
// first reading's rows, whatever the coding, sampling, colour conversion and upsampling.
TEST(InputJpeg, ReadingAgainFromTheKeptCoefficientsGivesTheSameRows)
{
    const std::vector<Decoding> decodings = {
        {"Canon_40D.jpg", true, false},           // 4:4:4
        {"exif-org_canon-ixus.jpg", true, true},  // 4:2:2
        {"exif-org_sony-d700.jpg", true, false},  // 4:2:0
        {"exif-org_sony-d700.jpg", false, true},  // 4:2:0 converted to RGB
        {"coding/progressive.jpg", true, true},  {"coding/arithmetic.jpg", false, false},
    };
    for (const Decoding& decoding : decodings) {
        SCOPED_TRACE(decoding.photo + (decoding.keepColorSpace ? "" : " as RGB") +
                     (decoding.fancyUpsampling ? ", fancy upsampling" : ""));
        InputJpeg input;
        ASSERT_TRUE(input.open(fixturePath(decoding.photo).string()));
        InputDecodeSettings settings;
        settings.keepColorSpace = decoding.keepColorSpace;
        settings.fancyUpsampling = decoding.fancyUpsampling;
        settings.keepCoefficients = true;
        ASSERT_TRUE(input.start(settings));
        ImageRows first(input.info().width, input.info().height);
        ASSERT_EQ(input.readAllRows(first), first.height());
        // Rows that differ from the first reading everywhere, so that a row left unwritten shows.
        ImageRows again(first.width(), first.height());
        for (int y = 0; y < first.height(); ++y)
            for (std::size_t i = 0; i < first.rowSize(); ++i)
                again.row(y)[i] = static_cast<std::uint8_t>(~first.row(y)[i]);
        ASSERT_EQ(input.readAllRowsAgain(again), first.height());
        EXPECT_TRUE(input.finish());
        for (int y = 0; y < first.height(); ++y)
            ASSERT_TRUE(std::equal(first.row(y), first.row(y) + first.rowSize(), again.row(y))) << "row " << y;
    }
}

// A series read one photograph after another into the same rows keeps their memory while the
// size stays, and must still give every photograph its own rows, as a reading into fresh rows does.
TEST(SecondImage, ReadIntoTheRowsOfAnotherGivesItsOwnRows)
{
    ImageRows rows;
    // 672 x 512, then two of 640 x 480, then 800 x 600.
    for (const char* photo :
         {"exif-org_sony-d700.jpg", "exif-org_canon-ixus.jpg", "gps_DSCN0010.jpg", "exif-org_nikon-e950.jpg"}) {
        SCOPED_TRACE(photo);
        const std::string path = fixturePath(photo).string();
        const SecondImage fresh = loadSecondImage(path, true);
        const bool sameSize = rows.width() == fresh.rows.width() && rows.height() == fresh.rows.height();
        const std::uint8_t* memory = rows.height() > 0 ? rows.row(0) : nullptr;
        int sizedWidth = 0;
        SecondImageReading reading;
        reading.sized = [&](const ImageRows& sized, const ImageInfo&) { sizedWidth = sized.width(); };
        readSecondImage(path, true, rows, reading);
        ASSERT_EQ(rows.width(), fresh.rows.width());
        ASSERT_EQ(rows.height(), fresh.rows.height());
        EXPECT_EQ(sizedWidth, rows.width());
        if (sameSize) {
            EXPECT_EQ(rows.row(0), memory) << "the rows of the same size were allocated anew";
        }
        for (int y = 0; y < rows.height(); ++y)
            ASSERT_TRUE(std::equal(rows.row(y), rows.row(y) + rows.rowSize(), fresh.rows.row(y))) << "row " << y;
    }
}

}  // namespace
