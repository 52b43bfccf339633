// The dark-frame scan and the subtraction share their work among threads and reorder it; these
// tests hold them to the plain definitions on one and on several threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/engine_options.h"
#include "common/image_rows.h"
#include "common/parallel.h"
#include "maps/dark_frame.h"
#include "maps/map_creation.h"
#include "maps_test_helpers.h"
#include "repair/detection.h"
#include "support/test_support.h"

using mapstest::captureMessages;
using mapstest::samplesOf;

namespace {

class ThreadedMaps : public testing::Test {
protected:
    void TearDown() override { setSweepThreadCount(0); }
};

// The scan as written: columns outer, each vertical run handed on as soon as it ends.
void scanPlainly(const ImageRows& darkFrame, int threshold, PixelMapTable& table)
{
    for (int x = 0; x < darkFrame.width(); ++x) {
        for (int y = 0; y < darkFrame.height(); ++y) {
            const int intensity = pixelIntensityRgb(darkFrame, x, y);
            if (intensity <= threshold)
                continue;
            PixelMapEntry run{x, y, x, y, 1, intensity};
            while (y + 1 < darkFrame.height() && pixelIntensityRgb(darkFrame, x, y + 1) > threshold) {
                ++y;
                run.y2 = y;
                run.peakIntensity = std::max(run.peakIntensity, pixelIntensityRgb(darkFrame, x, y));
            }
            addScannedBlock(table, run);
        }
    }
}

// Noise below and around the threshold, scattered hot pixels, clusters and lines that cross the
// scan's strips of columns, runs that reach the last row, and a few fully hot columns.
ImageRows makeScanTestFrame(int width, int height, unsigned seed)
{
    std::uint32_t state = seed * 2654435761u + 7;
    auto next = [&state](int limit) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % static_cast<std::uint32_t>(limit));
    };
    ImageRows frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t noise = static_cast<std::uint8_t>(next(5));
            testsupport::setPixel(frame, x, y, noise, noise, static_cast<std::uint8_t>(next(4)));
        }
    auto hot = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            testsupport::setPixel(frame, x, y, static_cast<std::uint8_t>(20 + next(236)), 9, 9);
    };
    for (int n = 0; n < width * height / 40; ++n) {
        const int x = next(width);
        const int y = next(height);
        switch (next(6)) {
        case 0:
            for (int d = 0; d < 6; ++d)
                hot(x + d, y + d / 2);  // a slanting line
            break;
        case 1:
            for (int dx = 0; dx < 3; ++dx)
                for (int dy = 0; dy < 3; ++dy)
                    hot(x + dx, y + dy);
            break;
        default: hot(x, y);
        }
    }
    for (int x : {0, 127, 128, width - 1})
        for (int y = 0; y < height; ++y)
            if (x < width)
                hot(x, y);
    for (int x = 120; x < 140 && x < width; ++x)
        hot(x, height - 1);
    return frame;
}

TEST_F(ThreadedMaps, TheScanFindsThePlainScansBlocksAndMessagesOnAnyNumberOfThreads)
{
    for (const auto& [width, height] : {std::pair{300, 70}, std::pair{129, 40}, std::pair{520, 9}, std::pair{5, 5}}) {
        const ImageRows frame = makeScanTestFrame(width, height, static_cast<unsigned>(width));
        for (int threshold : {-1, 0, 10, 40}) {
            const std::string label =
                std::to_string(width) + " x " + std::to_string(height) + ", threshold " + std::to_string(threshold);
            PixelMapTable plain;
            const std::string plainMessages = captureMessages([&] { scanPlainly(frame, threshold, plain); });
            for (int threads : {1, 2, 3}) {
                setSweepThreadCount(threads);
                PixelMapTable scanned;
                const std::string messages = captureMessages([&] { scanHotPixels(frame, threshold, scanned); });
                EXPECT_EQ(scanned.entries, plain.entries) << label << ", " << threads << " threads";
                EXPECT_EQ(messages, plainMessages) << label << ", " << threads << " threads";
            }
        }
    }
}

TEST_F(ThreadedMaps, SubtractionMatchesTheTableForEveryOpacityAndEveryPairOfSamples)
{
    // Row y of `dark` holds sample value y everywhere; column x of `input` holds x. So every pair of
    // (photograph sample, dark sample) occurs, in each of the three channels.
    ImageRows input(256, 256);
    ImageRows dark(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const auto v = static_cast<std::uint8_t>(x);
            const auto d = static_cast<std::uint8_t>(y);
            testsupport::setPixel(input, x, y, v, static_cast<std::uint8_t>(255 - x), v);
            testsupport::setPixel(dark, x, y, d, d, static_cast<std::uint8_t>(255 - y));
        }
    std::vector<float> opacities;
    for (int percent = 0; percent <= 100; ++percent)
        opacities.push_back(static_cast<float>(percent * 0.01));
    for (float odd : {0.3333333f, 0.123457f, 0.999999f, 0.5000001f, 1e-6f, 0.0039f})
        opacities.push_back(odd);

    for (float opacity : opacities) {
        const SubtractionTable table = makeSubtractionTable(opacity);
        std::vector<std::uint8_t> expected = samplesOf(input);
        const std::vector<std::uint8_t> darkSamples = samplesOf(dark);
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = static_cast<std::uint8_t>(std::clamp(expected[i] - table[darkSamples[i]], 0, 255));
        for (int threads : {1, 2}) {
            setSweepThreadCount(threads);
            ImageRows work(256, 256);
            subtractImages(input, dark, table, work);
            ASSERT_EQ(samplesOf(work), expected) << "opacity " << opacity << ", " << threads << " threads";
            ImageRows inPlace(256, 256);
            copyImageRows(input, inPlace);
            subtractImages(inPlace, dark, table, inPlace);
            ASSERT_EQ(samplesOf(inPlace), expected) << "in place, opacity " << opacity;
        }
    }
}

TEST_F(ThreadedMaps, SubtractingTheDarkFrameLeavesWorksOwnMemoryUntouched)
{
    // The result is made in the photograph's buffer and handed to `work`, so a run holds two images
    // in memory, not three.
    testsupport::TemporaryFolder folder;
    EngineOptions options;
    options.darkFrameImage = (folder / "dark.jpg").string();
    testsupport::writeRgbTestJpeg(options.darkFrameImage, testsupport::makeImage(16, 8, 30, 30, 30));
    ImageRows input = testsupport::makeImage(16, 8, 100, 100, 100);
    ImageRows work(16, 8);
    const std::uint8_t* photographMemory = input.row(0);
    const std::uint8_t* workMemory = work.row(0);
    RunState state;
    captureMessages([&] { subtractDarkFrame(options, state, input, work); });
    EXPECT_EQ(work.row(0), photographMemory);
    EXPECT_EQ(input.row(0), workMemory);
    const ImageRows decodedDark = testsupport::decodeTestJpeg(options.darkFrameImage);
    EXPECT_EQ(work.pixel(5, 5)[0], 100 - decodedDark.pixel(5, 5)[0]);
}

}  // namespace
