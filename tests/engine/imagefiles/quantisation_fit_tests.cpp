// The quantisation fit: a repair re-encoded with the input's own tables must come out as repaired,
// not half put back by the rounding of the coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagefiles/jpeg_input.h"
#include "imagefiles/jpeg_output.h"
#include "imagefiles/quantisation_fit.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

struct Defect {
    int x, y;
    std::uint8_t r, g, b;
};

// A dim, slightly noisy sky or, with `texture`, strong fine texture over it.
ImageRows makeScene(bool texture)
{
    ImageRows scene = makeNoisySky(64, 64);
    if (!texture)
        return scene;
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x) {
            // Coloured texture: each channel has a pattern of its own.
            const auto textured = [&](int channel, int across, int down) {
                const int level = scene.pixel(x, y)[channel] + ((x * across + y * down) % 11) * 9;
                return static_cast<std::uint8_t>(std::clamp(level, 0, 255));
            };
            setPixel(scene, x, y, textured(0, 7, 13), textured(1, 5, 3), textured(2, 3, 7));
        }
    return scene;
}

ImageRows decodeKeepingColorSpace(const fs::path& path, InputJpeg& input)
{
    EXPECT_TRUE(input.open(path.string()));
    EXPECT_TRUE(input.start(InputDecodeSettings{}));
    ImageRows rows(input.info().width, input.info().height);
    EXPECT_EQ(input.readAllRows(rows), rows.height());
    return rows;
}

struct Repaired {
    ImageRows decoded;  // the painted file as decoded
    ImageRows work;     // repaired
    ImageRows ceiling;  // the clean scene through the same encoder
    PixelUndoLog changes{true};
};

// Paints the defects into `clean`, encodes both at quality 92 in 4:2:0, and repairs the painted file
// perfectly and no further: the defect pixel gets the ceiling's samples, and the 2 x 2 chroma cell
// around it the ceiling's chroma.
Repaired repairPerfectly(const TemporaryFolder& folder, const ImageRows& clean, const std::vector<Defect>& defects,
                         InputJpeg& input)
{
    TestJpegOptions options;
    options.quality = 92;
    options.subsampledChroma = true;
    ImageRows painted(clean.width(), clean.height());
    copyImageRows(clean, painted);
    for (const Defect& defect : defects)
        setPixel(painted, defect.x, defect.y, defect.r, defect.g, defect.b);
    writeTestJpeg(folder / "clean.jpg", clean, options);
    writeTestJpeg(folder / "painted.jpg", painted, options);

    Repaired repaired;
    InputJpeg cleanInput;
    repaired.ceiling = decodeKeepingColorSpace(folder / "clean.jpg", cleanInput);
    repaired.decoded = decodeKeepingColorSpace(folder / "painted.jpg", input);
    repaired.work = ImageRows(clean.width(), clean.height());
    copyImageRows(repaired.decoded, repaired.work);
    for (const Defect& defect : defects)
        for (int y = defect.y & ~1; y <= (defect.y | 1); ++y)
            for (int x = defect.x & ~1; x <= (defect.x | 1); ++x) {
                repaired.changes.record(repaired.work, x, y);
                const int first = x == defect.x && y == defect.y ? 0 : 1;
                std::copy(repaired.ceiling.pixel(x, y) + first, repaired.ceiling.pixel(x, y) + 3,
                          repaired.work.pixel(x, y) + first);
            }
    return repaired;
}

ImageRows saveAndDecode(InputJpeg& input, const ImageRows& work, const fs::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(writeJpegOutput(input, work, 0, file));
    std::fclose(file);
    InputJpeg output;
    return decodeKeepingColorSpace(path, output);
}

const std::vector<Defect> kDefects = {
    {19, 21, 40, 38, 200},  // blue: mostly chroma, which 4:2:0 shares over a 2 x 2 cell
    {44, 42, 75, 73, 80}    // white and faint: luma
};

TEST(QuantisationFit, RepairSurvivesTheInputsQuantisation)
{
    TemporaryFolder folder;
    InputJpeg input;
    Repaired repaired = repairPerfectly(folder, makeScene(false), kDefects, input);
    const ImageRows plain = saveAndDecode(input, repaired.work, folder / "plain.jpg");

    std::vector<int> rowsDone;
    QuantisationFit(input, repaired.decoded, repaired.work, repaired.changes).fitRows([&](int rows) {
        rowsDone.push_back(rows);
    });
    const ImageRows fitted = saveAndDecode(input, repaired.work, folder / "fitted.jpg");

    for (const Defect& defect : kDefects) {
        // A plain encoding puts much of the defect back; the fit at least halves what comes back.
        const int plainError = largestSampleDifference(plain, repaired.ceiling, defect.x, defect.y);
        EXPECT_GE(plainError, 6) << defect.x;
        EXPECT_LE(2 * largestSampleDifference(fitted, repaired.ceiling, defect.x, defect.y), plainError) << defect.x;
    }
    // Away from the repaired blocks (16 x 16 pixels per chroma block) the output is the plain one.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (!(x / 16 == 1 && y / 16 == 1) && !(x / 16 == 2 && y / 16 == 2)) {
                ASSERT_EQ(largestSampleDifference(fitted, plain, x, y), 0) << x << "," << y;
            }
    EXPECT_TRUE(std::is_sorted(rowsDone.begin(), rowsDone.end()));
    EXPECT_EQ(rowsDone.back(), 64);
}

TEST(QuantisationFit, LeavesRepairsInTextureToAPlainEncoding)
{
    TemporaryFolder folder;
    InputJpeg input;
    Repaired repaired = repairPerfectly(folder, makeScene(true), kDefects, input);
    ImageRows before(64, 64);
    copyImageRows(repaired.work, before);

    QuantisationFit(input, repaired.decoded, repaired.work, repaired.changes).fitRows();

    for (int y = 0; y < 64; ++y)
        ASSERT_TRUE(std::equal(before.row(y), before.row(y) + before.rowSize(), repaired.work.row(y))) << y;
}

// Nine white or one-channel spots of levels 160-255 in the sky, at one of six offsets.
std::vector<Defect> spotsInTheSky(int offset)
{
    std::vector<Defect> defects;
    for (int n = 0; n < 9; ++n) {
        const auto level = static_cast<std::uint8_t>(160 + (n * 37 + offset * 53) % 96);
        const int raised = (n + offset) % 4;  // red, green, blue or all three
        defects.push_back({5 + (n % 3) * 21 + offset % 3, 5 + (n / 3) * 21 + offset / 3,
                           raised == 0 || raised == 3 ? level : std::uint8_t{40},
                           raised == 1 || raised == 3 ? level : std::uint8_t{38},
                           raised == 2 || raised == 3 ? level : std::uint8_t{45}});
    }
    return defects;
}

// Spots a plain encoding brings back by more than 10 levels come out within 10 levels, and at half
// the error or less all told, even where the best step for a spot moves another sample of its block
// a little too far; the pixels away from the spots stay near the plain encoding.
TEST(QuantisationFit, SpotsAPlainEncodingBringsBackComeOutWithinTenLevels)
{
    int spotsBroughtBack = 0, plainErrors = 0, fittedErrors = 0;
    for (int offset = 0; offset < 6; ++offset) {
        SCOPED_TRACE(offset);
        const std::vector<Defect> defects = spotsInTheSky(offset);
        TemporaryFolder folder;
        InputJpeg input;
        Repaired repaired = repairPerfectly(folder, makeScene(false), defects, input);
        const ImageRows plain = saveAndDecode(input, repaired.work, folder / "plain.jpg");
        QuantisationFit(input, repaired.decoded, repaired.work, repaired.changes).fitRows();
        const ImageRows fitted = saveAndDecode(input, repaired.work, folder / "fitted.jpg");

        for (const Defect& defect : defects) {
            const int plainError = largestSampleDifference(plain, repaired.ceiling, defect.x, defect.y);
            if (plainError <= 10)
                continue;
            const int fittedError = largestSampleDifference(fitted, repaired.ceiling, defect.x, defect.y);
            EXPECT_LE(fittedError, 10) << defect.x << "," << defect.y;
            ++spotsBroughtBack;
            plainErrors += plainError;
            fittedErrors += fittedError;
        }
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool nearASpot = std::any_of(defects.begin(), defects.end(), [&](const Defect& defect) {
                    return std::max(std::abs(x - defect.x), std::abs(y - defect.y)) < 3;
                });
                if (!nearASpot) {
                    ASSERT_LE(largestSampleDifference(fitted, plain, x, y), 12) << x << "," << y;
                }
            }
    }
    EXPECT_GE(spotsBroughtBack, 4);  // the layouts still test what they are for
    EXPECT_LE(2 * fittedErrors, plainErrors);
}

}  // namespace
