// Decoding the input photograph: a second reading from the kept coefficients.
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

}  // namespace
